// The mix as a jitter buffer: sources that deliver in bursts, late, not at
// all for a while, or lose audio on the way. Every delivered sample is
// mixed once, at its place; the mix waits up to 3 s for a late source and
// then counts its silence.
#include "MixerRig.h"
#include "WarningGuard.h"

#include "audio/AudioTiming.h"

#include <QtTest>

#include <cmath>

namespace {
constexpr int64_t kMs = MixerRig::kMs;

// Sample values carry the frame index (and are never 0), so a gap, a
// repeat or a misplaced sample shows.
float indexValue(int64_t frame, int)
{
    return float(frame % 40000 + 1) * 1e-5f;
}
int64_t indexOf(float value)
{
    return std::lround(value * 1e5f) - 1;
}

int64_t lateness(int64_t block, int64_t maxNs)
{
    if (block % 5 == 0)
        return 0;
    return int64_t(uint64_t(block) * 2654435761u % 1000u) * maxNs / 1000;
}

// One channel's own block, collected over a run (left side).
struct Track
{
    std::vector<float> left;
    void add(const AudioMixer::ChannelBlocks &blocks, int id, int64_t frames)
    {
        const auto it = blocks.find(id);
        for (int64_t i = 0; i < frames; ++i)
            left.push_back(it == blocks.end() ? 0.0f : it->second[size_t(2 * i)]);
    }
    // The stretches of sound as [first, end) mix frames.
    std::vector<std::pair<int64_t, int64_t>> stretches() const
    {
        std::vector<std::pair<int64_t, int64_t>> out;
        for (int64_t i = 0; i < int64_t(left.size()); ++i) {
            if (left[size_t(i)] == 0.0f)
                continue;
            if (out.empty() || out.back().second != i)
                out.emplace_back(i, i + 1);
            else
                out.back().second = i + 1;
        }
        return out;
    }
};

// Fails unless the frames [from, to) hold consecutive frame indices from `first` on.
bool consecutive(const Track &t, int64_t from, int64_t to, int64_t first, QString *why)
{
    for (int64_t i = from; i < to; ++i) {
        const int64_t expected = (first + (i - from)) % 40000;
        const int64_t got = indexOf(t.left[size_t(i)]);
        if (got != expected) {
            *why = QStringLiteral("mix frame %1 holds source frame %2, not %3").arg(i).arg(got).arg(expected);
            return false;
        }
    }
    return true;
}
// Frames [from, to) read the source one frame per mix frame from `first`
// on, where the source is read at a fractional rate (a drift measured from
// late arrivals, or steering back toward the capture times): no frame
// skipped, none repeated. The interpolated ramp rings where it wraps; those
// frames are left out.
bool advancesByOne(const Track &t, int64_t from, int64_t to, int64_t first, QString *why)
{
    if (indexOf(t.left[size_t(from)]) != first % 40000) {
        *why = QStringLiteral("mix frame %1 holds source frame %2, not %3").arg(from).arg(indexOf(t.left[size_t(from)])).arg(first % 40000);
        return false;
    }
    double previous = double(t.left[size_t(from)]) * 1e5 - 1.0;
    for (int64_t i = from + 1; i < to; ++i) {
        const double position = double(t.left[size_t(i)]) * 1e5 - 1.0;
        const bool nearWrap = previous < 20.0 || previous > 39979.0 || position < 20.0 || position > 39979.0;
        if (!nearWrap && std::fabs(position - previous - 1.0) > 0.05) {
            *why = QStringLiteral("mix frame %1: source position %2 after %3").arg(i).arg(position).arg(previous);
            return false;
        }
        previous = position;
    }
    return true;
}
} // namespace

class TestAudioJitter : public QObject
{
    Q_OBJECT

private slots:
    // A source that hands over its audio in bursts (PulseAudio's sine
    // source every 2 s, a network source in late packets) beside one that
    // delivers every 21 ms: the mix waits for each burst, so both come
    // through whole, each sample at the moment it was captured, and the mix
    // trails the clock by no more than the burst needs.
    void burstySourcesAreMixedWhole_data()
    {
        QTest::addColumn<int>("blockFrames");
        QTest::addColumn<int>("maxLatenessMs");
        QTest::newRow("PulseAudio's sine source: 2 s bursts") << 96000 << 30;
        QTest::newRow("bursts 2.8 s apart") << 134400 << 20;
        QTest::newRow("100 ms packets up to 200 ms late") << 4800 << 200;
    }
    void burstySourcesAreMixedWhole()
    {
        QFETCH(int, blockFrames);
        QFETCH(int, maxLatenessMs);
        MixerRig rig;
        SimulatedSource &bursty = rig.addSource(2, indexValue);
        bursty.blockFrames = blockFrames;
        bursty.jitterNs = [=](int64_t block) { return lateness(block, maxLatenessMs * kMs); };
        SimulatedSource &steady = rig.addSource(2, indexValue);
        steady.jitterNs = [](int64_t block) { return lateness(block, 5 * kMs); };
        rig.mixer.setChannelInput(1, &bursty.capture);
        rig.mixer.setChannelInput(2, &steady.capture);
        rig.mixer.setChannelFader(1, 1.0f);
        rig.mixer.setChannelFader(2, 1.0f);

        Track burstyOut, steadyOut;
        int64_t worstLag = 0;
        rig.run(40'000, [&](const AudioMixer::MixSpan &span, const AudioMixer::ChannelBlocks &blocks, const std::vector<float> &) {
            burstyOut.add(blocks, 1, span.frames);
            steadyOut.add(blocks, 2, span.frames);
            worstLag = std::max(worstLag, AudioTiming::framesInNs(rig.nowNs - MixerRig::kStartNs) - rig.mixer.framesMixed());
        });
        const int64_t mixed = rig.mixer.framesMixed();
        QCOMPARE(int64_t(burstyOut.left.size()), mixed);
        QVERIFY(mixed > 36 * 48000);
        QString why;
        QVERIFY2(advancesByOne(burstyOut, 0, mixed, 0, &why), qPrintable(why));
        QVERIFY2(advancesByOne(steadyOut, 0, mixed, 0, &why), qPrintable(why));
        // Held back by one burst interval and its lateness at most (plus the
        // mix delay, a tick and the other source's buffer).
        const int64_t allowed = blockFrames + maxLatenessMs * 48 + AudioTiming::kMixDelayFrames + 1200 + 1024;
        QVERIFY2(worstLag <= allowed, qPrintable(QStringLiteral("lag %1 frames, allowed %2").arg(worstLag).arg(allowed)));
        for (SimulatedSource *s : {&bursty, &steady}) {
            const SourceHealth health = rig.mixer.sourceHealth(&s->capture);
            QCOMPARE(health.stalls, 0);
            QCOMPARE(health.lateSilenceFrames, uint64_t(0));
            QCOMPARE(health.droppedSamples, uint64_t(0));
        }
    }

    // A source that stops delivering for 5 s: the mix waits 3 s for it,
    // then goes on with it silent (counted, and said in the log). When it
    // delivers again its samples continue from the current position; none
    // it delivered is dropped. A frozen device lost the audio of its pause,
    // a network source hands the whole pause over late at once.
    void lateSourceIsGivenUpAfterTheWait_data()
    {
        QTest::addColumn<bool>("losesPausedAudio");
        QTest::newRow("device frozen for 5 s, its audio lost") << true;
        QTest::newRow("network source hands over 5 s late") << false;
    }
    void lateSourceIsGivenUpAfterTheWait()
    {
        QFETCH(bool, losesPausedAudio);
        MixerRig rig;
        SimulatedSource &steady = rig.addSource(2, indexValue);
        SimulatedSource &paused = rig.addSource(2, indexValue);
        paused.capture.open("Network mic", 2);
        paused.pauseFromNs = MixerRig::kStartNs + 5000 * kMs;
        paused.pauseToNs = MixerRig::kStartNs + 10'000 * kMs;
        paused.losesPausedFrames = losesPausedAudio;
        rig.mixer.setChannelInput(1, &steady.capture);
        rig.mixer.setChannelInput(2, &paused.capture);
        rig.mixer.setChannelFader(1, 1.0f);
        rig.mixer.setChannelFader(2, 1.0f);

        WarningGuard guard;
        Track steadyOut, pausedOut;
        int64_t worstLag = 0;
        rig.run(20'000, [&](const AudioMixer::MixSpan &span, const AudioMixer::ChannelBlocks &blocks, const std::vector<float> &) {
            steadyOut.add(blocks, 1, span.frames);
            pausedOut.add(blocks, 2, span.frames);
            worstLag = std::max(worstLag, AudioTiming::framesInNs(rig.nowNs - MixerRig::kStartNs) - rig.mixer.framesMixed());
        });
        const int64_t mixed = rig.mixer.framesMixed();
        QString why;
        QVERIFY2(consecutive(steadyOut, 0, mixed, 0, &why), qPrintable(why));
        // Held back for the wait, not longer.
        QVERIFY2(worstLag >= AudioMixer::kWaitFrames && worstLag <= AudioMixer::kWaitFrames + AudioTiming::kMixDelayFrames + 1200 + 1024,
                 qPrintable(QString::number(worstLag)));
        QCOMPARE(guard.warnings().size(), 1);
        QCOMPARE(guard.warnings().first(), QStringLiteral("[ApplicationManager] Audio input \"Network mic\" is late by more than 3000 ms; it is silent until it delivers again"));

        const SourceHealth health = rig.mixer.sourceHealth(&paused.capture);
        QCOMPARE(health.stalls, 1);
        QCOMPARE(health.droppedSamples, uint64_t(0));
        const auto stretches = pausedOut.stretches();
        QCOMPARE(stretches.size(), size_t(2));
        QCOMPARE(stretches[0].first, int64_t(0));
        const int64_t beforePause = stretches[0].second;
        QCOMPARE(uint64_t(stretches[1].first - beforePause), health.lateSilenceFrames); // the silence, counted
        QVERIFY2(consecutive(pausedOut, 0, beforePause, 0, &why), qPrintable(why));
        const int64_t resumedFrame = indexOf(pausedOut.left[size_t(stretches[1].first)]);
        if (losesPausedAudio) {
            // Its next frame after the freeze, at the moment it was captured.
            QCOMPARE(resumedFrame, (beforePause + paused.framesLost) % 40000);
            QVERIFY2(consecutive(pausedOut, stretches[1].first, mixed, resumedFrame, &why), qPrintable(why));
            const int64_t capturedAt = AudioTiming::framesInNs(paused.captureTimeNs(double(beforePause + paused.framesLost)) - MixerRig::kStartNs);
            QVERIFY2(std::llabs(stretches[1].first - capturedAt) <= 1, qPrintable(QString::number(stretches[1].first - capturedAt)));
            QCOMPARE(stretches[1].second, mixed);
        } else {
            // The frame after the last one played, at the position the mix had
            // reached when it came (read a little faster from then on to
            // return toward its capture times: no frame skipped or repeated).
            QCOMPARE(resumedFrame, beforePause % 40000);
            QVERIFY(stretches[1].first >= AudioTiming::framesInNs(10'000 * kMs) - AudioTiming::kMixDelayFrames - 1200);
            QVERIFY(stretches[1].first <= AudioTiming::framesInNs(10'000 * kMs));
            QVERIFY2(advancesByOne(pausedOut, stretches[1].first, mixed, beforePause, &why), qPrintable(why));
            QVERIFY(rig.mixer.sourceHealth(&paused.capture).readPpm > 400.0);
        }
    }

    // A source attached while the mix runs is waited for and heard from its
    // first sample, at the moment that sample was captured. One that never
    // delivers holds the mix once, for the wait, and then nobody.
    void joiningSourcesAreWaitedForOnce()
    {
        MixerRig rig;
        Track steadyOut, joiningOut;
        bool deadAttached = false;
        int64_t lagWhileWaiting = 0, lagAfterGivingUp = 0;
        auto collect = [&](const AudioMixer::MixSpan &span, const AudioMixer::ChannelBlocks &blocks, const std::vector<float> &) {
            steadyOut.add(blocks, 1, span.frames);
            joiningOut.add(blocks, 2, span.frames);
            const int64_t lag = AudioTiming::framesInNs(rig.nowNs - MixerRig::kStartNs) - rig.mixer.framesMixed();
            if (deadAttached && span.frames > 0) {
                QVERIFY(blocks.count(3) == 1);
                QVERIFY(std::count(blocks.at(3).begin(), blocks.at(3).end(), 0.0f) == std::ptrdiff_t(blocks.at(3).size()));
            }
            if (deadAttached && rig.nowNs < MixerRig::kStartNs + 4500 * kMs)
                lagWhileWaiting = std::max(lagWhileWaiting, lag);
            if (rig.nowNs > MixerRig::kStartNs + 6000 * kMs)
                lagAfterGivingUp = std::max(lagAfterGivingUp, lag);
        };
        SimulatedSource &steady = rig.addSource(2, indexValue);
        rig.mixer.setChannelInput(1, &steady.capture);
        rig.mixer.setChannelFader(1, 1.0f);
        rig.run(1000, collect);

        SimulatedSource &joining = rig.addSource(2, indexValue);
        joining.startNs = rig.nowNs + 5 * kMs;
        joining.blockFrames = 4800; // its first 100 ms arrive at once
        rig.mixer.setChannelInput(2, &joining.capture);
        rig.mixer.setChannelFader(2, 1.0f);
        rig.run(500, collect);

        SimulatedSource &dead = rig.addSource(2, indexValue);
        dead.startNs = MixerRig::kStartNs + 3600'000 * kMs; // delivers nothing for an hour
        dead.capture.open("Dead mic", 2);
        WarningGuard guard;
        rig.mixer.setChannelInput(3, &dead.capture);
        deadAttached = true;
        rig.run(8000, collect);

        QString why;
        QVERIFY2(consecutive(steadyOut, 0, rig.mixer.framesMixed(), 0, &why), qPrintable(why));
        const int64_t joinedAt = AudioTiming::framesInNs(joining.startNs - MixerRig::kStartNs);
        QCOMPARE(joiningOut.stretches().size(), size_t(1));
        QCOMPARE(joiningOut.stretches().front().first, joinedAt);
        QVERIFY2(consecutive(joiningOut, joinedAt, rig.mixer.framesMixed(), 0, &why), qPrintable(why));
        QCOMPARE(guard.warnings(), QStringList{QStringLiteral("[ApplicationManager] Audio input \"Dead mic\" is late by more than 3000 ms; it is silent until it delivers again")});
        QCOMPARE(rig.mixer.sourceHealth(&dead.capture).stalls, 1);
        QVERIFY(!rig.mixer.sourceHealth(&dead.capture).playing);
        QVERIFY2(lagWhileWaiting >= AudioMixer::kWaitFrames, qPrintable(QString::number(lagWhileWaiting)));
        QVERIFY2(lagAfterGivingUp <= AudioTiming::kMixDelayFrames + 1200 + 4800, qPrintable(QString::number(lagAfterGivingUp)));
    }

    // A source that loses half a second on the way (an overrun in its
    // driver) is waited for, so nothing plays out of order; 10 s later the
    // loss is clear from its timing, a half-second silence takes the lost
    // audio's place, and its later samples are back at their capture times.
    void lostAudioBecomesASilentGap()
    {
        MixerRig rig;
        SimulatedSource &lossy = rig.addSource(2, indexValue);
        lossy.capture.open("USB mic", 2);
        lossy.jitterNs = [](int64_t block) { return lateness(block, 3 * kMs); };
        lossy.pauseFromNs = MixerRig::kStartNs + 20'000 * kMs;
        lossy.pauseToNs = MixerRig::kStartNs + 20'500 * kMs;
        lossy.losesPausedFrames = true;
        rig.mixer.setChannelInput(1, &lossy.capture);
        rig.mixer.setChannelFader(1, 1.0f);
        WarningGuard guard;
        Track out;
        rig.run(45'000, [&](const AudioMixer::MixSpan &span, const AudioMixer::ChannelBlocks &blocks, const std::vector<float> &) {
            out.add(blocks, 1, span.frames);
        });
        const auto stretches = out.stretches();
        QCOMPARE(stretches.size(), size_t(2));
        const SourceHealth health = rig.mixer.sourceHealth(&lossy.capture);
        QCOMPARE(health.stalls, 0);
        QCOMPARE(uint64_t(stretches[1].first - stretches[0].second), health.lateSilenceFrames);
        QVERIFY2(std::llabs(int64_t(health.lateSilenceFrames) - lossy.framesLost) <= 1,
                 qPrintable(QStringLiteral("%1 silent, %2 lost").arg(health.lateSilenceFrames).arg(lossy.framesLost)));
        QVERIFY(stretches[0].second > 29 * 48000); // the loss shows 10 s after it
        QString why;
        const int64_t resumed = indexOf(out.left[size_t(stretches[1].first)]);
        QCOMPARE(resumed, (stretches[0].second + lossy.framesLost) % 40000); // no delivered frame skipped
        QVERIFY2(consecutive(out, stretches[1].first, int64_t(out.left.size()), resumed, &why), qPrintable(why));
        // Its latest frames play where they were captured.
        const int64_t lastDeviceFrame = stretches[1].second - 1 - stretches[1].first + stretches[0].second + lossy.framesLost;
        const int64_t capturedAt = AudioTiming::framesInNs(lossy.captureTimeNs(double(lastDeviceFrame)) - MixerRig::kStartNs);
        QVERIFY2(std::llabs(stretches[1].second - 1 - capturedAt) <= 48, qPrintable(QString::number(stretches[1].second - 1 - capturedAt)));
        QCOMPARE(guard.warnings().size(), 1);
        QVERIFY2(guard.warnings().first().startsWith(QStringLiteral("[ApplicationManager] Audio input \"USB mic\" lost")),
                 qPrintable(guard.warnings().first()));
    }
};

QTEST_GUILESS_MAIN(TestAudioJitter)
#include "tst_audio_jitter.moc"
