#include "MixerRig.h"
#include "WarningGuard.h"

#include "audio/AudioFormat.h"
#include "audio/AudioMixer.h"
#include "audio/AudioTiming.h"
#include "audio/LowCutFilter.h"

#include <QtTest>

#include <cmath>

namespace {
constexpr int kTick = 1200; // frames in 25 ms
constexpr float kGain08 = 0.25118864f;
constexpr int64_t kMs = MixerRig::kMs;

double sineAt(double hz, int64_t frame)
{
    return std::sin(2.0 * M_PI * hz * double(frame) / AudioFormat::kSampleRate);
}

double rmsOf(const std::vector<float> &v, size_t first, size_t step = 1)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = first; i < v.size(); i += step, ++n)
        sum += double(v[i]) * double(v[i]);
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

double dbOf(double ratio)
{
    return 20.0 * std::log10(ratio);
}

float maxAbs(const std::vector<float> &v, size_t start = 0, size_t step = 1)
{
    float m = 0.0f;
    for (size_t i = start; i < v.size(); i += step)
        m = std::max(m, std::fabs(v[i]));
    return m;
}
} // namespace

class TestAudioMixer : public QObject
{
    Q_OBJECT

private slots:
    void faderCurve_data()
    {
        QTest::addColumn<float>("volume");
        QTest::addColumn<float>("storedFader");
        QTest::addColumn<float>("gain");
        QTest::newRow("default 0.8 is -12 dB") << 0.8f << 0.8f << 0.2512f;
        QTest::newRow("0.0005 is silence") << 0.0005f << 0.0005f << 0.0f;
        QTest::newRow("0.001 is silence") << 0.001f << 0.001f << 0.0f;
        QTest::newRow("0.9995 is unity") << 0.9995f << 0.9995f << 1.0f;
        QTest::newRow("0.5 is -30 dB") << 0.5f << 0.5f << 0.031623f;
        QTest::newRow("1.7 stored as 1") << 1.7f << 1.0f << 1.0f;
        QTest::newRow("-0.3 stored as 0") << -0.3f << 0.0f << 0.0f;
    }
    void faderCurve()
    {
        QFETCH(float, volume);
        QFETCH(float, storedFader);
        QFETCH(float, gain);
        AudioMixer mixer;
        mixer.setChannelFader(2, volume);
        mixer.setMasterFader(volume);
        QCOMPARE(mixer.channelFader(2), storedFader);
        QCOMPARE(mixer.masterFader(), storedFader);
        QVERIFY2(std::fabs(mixer.channelGain(2) - gain) < 1e-4f, qPrintable(QString::number(mixer.channelGain(2))));
        QVERIFY(std::fabs(mixer.masterGain() - gain) < 1e-4f);
        if (gain == 0.0f || gain == 1.0f)
            QCOMPARE(mixer.channelGain(2), gain); // exact at both ends
    }

    void gettersOfUnknownStripsDoNotCreateThem()
    {
        AudioMixer mixer;
        QCOMPARE(mixer.channelFader(9), 0.8f);
        QCOMPARE(mixer.isChannelMuted(9), false);
        QCOMPARE(mixer.isChannelSolo(9), false);
        QCOMPARE(mixer.hasChannelInput(9), false);
        mixer.setChannelMute(9, true);
        QCOMPARE(mixer.isChannelMuted(9), true);
        QCOMPARE(mixer.channelFader(9), 0.8f);
    }

    void soloSilencesTheOthers_data()
    {
        QTest::addColumn<int>("soloChannel");
        QTest::addColumn<float>("expectedMaster");
        // Channels 1..3 carry 0.1, 0.2 and 0.3 at unity faders.
        QTest::newRow("channel 2 soloed") << 2 << 0.2f;
        QTest::newRow("solo without capture silences nobody") << 4 << 0.6f;
        QTest::newRow("no solo") << 0 << 0.6f;
    }
    void soloSilencesTheOthers()
    {
        QFETCH(int, soloChannel);
        QFETCH(float, expectedMaster);
        MixerRig rig;
        rig.mixer.setMasterFader(1.0f);
        for (int id = 1; id <= 3; ++id) {
            rig.mixer.setChannelInput(id, &rig.addSource(2, constantSignal(0.1f * float(id))).capture);
            rig.mixer.setChannelFader(id, 1.0f);
        }
        // Meters start high so that the silenced ones are seen to fall.
        rig.run(200);
        if (soloChannel)
            rig.mixer.setChannelSolo(soloChannel, true);
        rig.tick();

        QCOMPARE(rig.span.frames, int64_t(kTick));
        QCOMPARE(rig.master.size(), size_t(2 * kTick));
        QVERIFY2(std::fabs(rig.master[0] - expectedMaster) < 1e-6f, qPrintable(QString::number(rig.master[0])));
        QVERIFY(std::fabs(rig.master[2 * kTick - 1] - expectedMaster) < 1e-6f);
        if (soloChannel == 2) {
            QVERIFY(std::fabs(rig.mixer.channelLevels(2).left - 0.2f) < 1e-6f);
            QVERIFY(std::fabs(rig.mixer.channelLevels(1).left - 0.1f * 0.88f) < 1e-6f);
            QVERIFY(std::fabs(rig.mixer.channelLevels(3).right - 0.3f * 0.88f) < 1e-6f);
            QCOMPARE(maxAbs(rig.blocks.at(1)), 0.0f);
            QCOMPARE(maxAbs(rig.blocks.at(3)), 0.0f);
        } else {
            QVERIFY(std::fabs(rig.mixer.channelLevels(3).left - 0.3f) < 1e-6f);
        }
    }

    // Trim acts on the input before the fader: the channel's block (its
    // own file), its meter and the master carry input x trim x fader.
    void trimScalesTheChannelBeforeTheFader_data()
    {
        QTest::addColumn<float>("trimDb");
        QTest::addColumn<float>("storedDb");
        QTest::addColumn<float>("fader");
        QTest::addColumn<float>("trimGain");
        QTest::newRow("0 dB is unity") << 0.0f << 0.0f << 1.0f << 1.0f;
        QTest::newRow("-6 dB") << -6.0f << -6.0f << 1.0f << 0.50119f;
        QTest::newRow("+6 dB") << 6.0f << 6.0f << 1.0f << 1.99526f;
        QTest::newRow("-20 dB") << -20.0f << -20.0f << 1.0f << 0.1f;
        QTest::newRow("+20 dB") << 20.0f << 20.0f << 1.0f << 10.0f;
        QTest::newRow("+30 dB stops at +20") << 30.0f << 20.0f << 1.0f << 10.0f;
        QTest::newRow("-45 dB stops at -20") << -45.0f << -20.0f << 1.0f << 0.1f;
        QTest::newRow("NaN is 0 dB") << std::nanf("") << 0.0f << 1.0f << 1.0f;
        QTest::newRow("+12 dB undoes the -12 dB fader") << 12.0f << 12.0f << 0.8f << 3.98107f;
    }
    void trimScalesTheChannelBeforeTheFader()
    {
        QFETCH(float, trimDb);
        QFETCH(float, storedDb);
        QFETCH(float, fader);
        QFETCH(float, trimGain);
        MixerRig rig;
        rig.mixer.setMasterFader(1.0f);
        rig.mixer.setChannelFader(1, fader);
        rig.mixer.setChannelTrim(1, trimDb);
        QCOMPARE(rig.mixer.channelTrimDb(1), storedDb);
        rig.mixer.setChannelInput(1, &rig.addSource(2, constantSignal(0.05f)).capture);
        rig.run(300);
        const float expected = 0.05f * trimGain * AudioFormat::faderToGain(fader);
        const std::vector<float> &block = rig.blocks.at(1);
        QVERIFY(!block.empty());
        for (float v : block)
            QVERIFY2(std::fabs(v - expected) < 1e-5f, qPrintable(QStringLiteral("%1, not %2").arg(v).arg(expected)));
        QVERIFY(std::fabs(rig.master.front() - expected) < 1e-5f);
        QVERIFY(std::fabs(rig.mixer.channelLevels(1).left - expected) < 1e-5f);
        QVERIFY(std::fabs(rig.mixer.channelLevels(1).right - expected) < 1e-5f);
    }

    // The 80 Hz low-cut on a sine through the mixer's 25 ms blocks, measured
    // once the filter has settled: lows fall away, the voice band passes.
    void lowCutResponse_data()
    {
        QTest::addColumn<double>("hz");
        QTest::addColumn<bool>("lowCut");
        QTest::addColumn<double>("minDb");
        QTest::addColumn<double>("maxDb");
        QTest::newRow("20 Hz") << 20.0 << true << -100.0 << -20.0;
        QTest::newRow("40 Hz") << 40.0 << true << -100.0 << -10.0;
        QTest::newRow("80 Hz, the corner") << 80.0 << true << -3.3 << -2.7;
        QTest::newRow("1 kHz") << 1000.0 << true << -0.5 << 0.05;
        QTest::newRow("10 kHz") << 10000.0 << true << -0.05 << 0.05;
        QTest::newRow("40 Hz, filter off") << 40.0 << false << -0.01 << 0.01;
    }
    void lowCutResponse()
    {
        QFETCH(double, hz);
        QFETCH(bool, lowCut);
        QFETCH(double, minDb);
        QFETCH(double, maxDb);
        MixerRig rig;
        rig.mixer.setChannelFader(1, 1.0f);
        rig.mixer.setChannelLowCut(1, lowCut);
        QCOMPARE(rig.mixer.isChannelLowCut(1), lowCut);
        rig.mixer.setChannelInput(1, &rig.addSource(2, [hz](int64_t frame, int) { return float(0.5 * sineAt(hz, frame)); }).capture);
        // Collect the channel's output from 1 s after its first sample for 1 s
        // (a whole number of periods of every frequency above).
        std::vector<float> left;
        rig.run(4000, [&](const AudioMixer::MixSpan &span, const AudioMixer::ChannelBlocks &blocks, const std::vector<float> &) {
            const auto it = blocks.find(1);
            if (it == blocks.end())
                return;
            for (int64_t i = 0; i < span.frames; ++i) {
                const int64_t frame = span.firstFrame + i;
                if (frame >= 48000 && frame < 96000)
                    left.push_back(it->second[size_t(2 * i)]);
            }
        });
        QCOMPARE(left.size(), size_t(48000));
        const double db = dbOf(rmsOf(left, 0) / (0.5 / std::sqrt(2.0)));
        QVERIFY2(db >= minDb && db <= maxDb, qPrintable(QStringLiteral("%1 dB").arg(db)));
    }

    // The filter's state carries over block edges: any split of the signal
    // gives the same output, sample for sample, on each side of the input.
    void lowCutIsSeamlessAcrossBlocks()
    {
        constexpr int kFrames = 9600;
        std::vector<float> input(2 * kFrames);
        for (int64_t i = 0; i < kFrames; ++i) {
            input[size_t(2 * i)] = float(0.4 * sineAt(40.0, i) + 0.3 * sineAt(1000.0, i));
            input[size_t(2 * i + 1)] = float(0.6 * sineAt(60.0, i));
        }
        std::vector<float> whole = input;
        LowCutFilter oneGo;
        oneGo.process(whole.data(), kFrames, 2);

        std::vector<float> pieces = input;
        LowCutFilter split;
        const int sizes[] = {1, 7, 1024, 1200, 333, 2048};
        size_t at = 0;
        for (int i = 0; at < size_t(kFrames); ++i) {
            const size_t n = std::min(size_t(sizes[i % 6]), size_t(kFrames) - at);
            split.process(pieces.data() + 2 * at, n, 2);
            at += n;
        }
        QCOMPARE(pieces, whole);
        QVERIFY(whole != input);

        // After reset() it starts from silence again, like a new filter.
        std::vector<float> again = input;
        split.reset();
        split.process(again.data(), kFrames, 2);
        QCOMPARE(again, whole);
    }

    void mutedChannelRecordsSilenceAndItsMeterFalls()
    {
        MixerRig rig;
        rig.mixer.setChannelInput(1, &rig.addSource(2, constantSignal(0.5f)).capture);
        rig.run(200);
        QVERIFY(std::fabs(rig.mixer.channelLevels(1).left - 0.5f * kGain08) < 1e-6f);

        rig.mixer.setChannelMute(1, true);
        for (int tick = 0; tick < 60; ++tick) {
            rig.tick();
            QCOMPARE(rig.blocks.at(1).size(), size_t(2 * kTick));
            QCOMPARE(maxAbs(rig.blocks.at(1)), 0.0f);
            QCOMPARE(maxAbs(rig.master), 0.0f);
        }
        QVERIFY(rig.mixer.channelLevels(1).left < 0.5f * kGain08 * std::pow(0.88f, 59.0f));
        QVERIFY(rig.mixer.channelLevels(1).left < 1e-4f);
    }

    void monoIsHeardOnBothSides()
    {
        MixerRig rig;
        rig.mixer.setMasterFader(1.0f);
        rig.mixer.setChannelFader(1, 1.0f);
        auto ramp = [](int64_t frame, int) { return float(frame % 100) / 200.0f; };
        rig.mixer.setChannelInput(1, &rig.addSource(1, ramp).capture);
        rig.run(200);
        QCOMPARE(rig.master.size(), size_t(2 * kTick));
        QCOMPARE(rig.blocks.at(1).size(), size_t(kTick));
        // The source started with the timeline: its frame k plays at mix frame k.
        for (int i = 0; i < kTick; ++i) {
            const float expected = ramp(rig.span.firstFrame + i, 0);
            QCOMPARE(rig.master[2 * i], expected);
            QCOMPARE(rig.master[2 * i + 1], expected);
        }
        QCOMPARE(rig.mixer.channelLevels(1).left, rig.mixer.channelLevels(1).right);
        QCOMPARE(rig.mixer.masterLevels().left, rig.mixer.masterLevels().right);
        QCOMPARE(rig.mixer.masterLevels().left, 0.495f);
    }

    void masterClipsTheFileButMetersTheSum()
    {
        MixerRig rig;
        rig.mixer.setMasterFader(1.0f);
        rig.mixer.setChannelFader(1, 1.0f);
        rig.mixer.setChannelFader(2, 1.0f);
        auto leftOnly = [](int64_t, int channel) { return channel == 0 ? 0.8f : 0.0f; };
        rig.mixer.setChannelInput(1, &rig.addSource(2, leftOnly).capture);
        rig.mixer.setChannelInput(2, &rig.addSource(2, leftOnly).capture);
        rig.run(100);
        QCOMPARE(rig.master[0], 1.0f);
        QCOMPARE(rig.master[1], 0.0f);
        QVERIFY(std::fabs(rig.mixer.masterLevels().left - 1.6f) < 1e-6f);
        QCOMPARE(rig.mixer.masterLevels().right, 0.0f);
        QCOMPARE(maxAbs(rig.blocks.at(1)), 0.8f); // a channel's own block is not clipped by the master
    }

    void metersDecayWithoutInputAndNothingIsMixed()
    {
        MixerRig rig;
        rig.mixer.setMasterFader(1.0f);
        SimulatedSource &source = rig.addSource(2, constantSignal(0.5f));
        rig.mixer.addMasterInput(&source.capture);
        rig.mixer.addMasterInput(&source.capture); // no duplicates: not summed twice
        rig.run(100);
        QCOMPARE(rig.mixer.masterLevels().left, 0.5f);
        QCOMPARE(rig.master[0], 0.5f);

        rig.mixer.removeMasterInput(&source.capture);
        float expected = 0.5f;
        for (int tick = 0; tick < 5; ++tick) {
            rig.tick();
            expected *= 0.88f;
            QVERIFY(rig.master.empty());
            QVERIFY(rig.blocks.empty());
            // The timeline goes on: the span is silence.
            QVERIFY(rig.span.silent);
            QCOMPARE(rig.span.frames, int64_t(kTick));
            QVERIFY(std::fabs(rig.mixer.masterLevels().left - expected) < 1e-6f);
        }
    }

    // A take's start zeroes the meters but keeps every queued sample: the
    // take's files start at its start instant instead.
    void resetLevelsKeepsTheQueuedAudio()
    {
        MixerRig rig;
        SimulatedSource &c1 = rig.addSource(2, constantSignal(0.4f));
        SimulatedSource &master = rig.addSource(2, constantSignal(0.4f));
        rig.mixer.setChannelInput(1, &c1.capture);
        rig.mixer.addMasterInput(&master.capture);
        rig.run(100);
        c1.deliverUntil(rig.nowNs + 500 * kMs);
        master.deliverUntil(rig.nowNs + 500 * kMs);
        const uint64_t queued = c1.capture.availableSamples();
        QVERIFY(queued > uint64_t(2 * 24000));
        rig.mixer.resetLevels();
        QCOMPARE(rig.mixer.channelLevels(1).left, 0.0f);
        QCOMPARE(rig.mixer.masterLevels().left, 0.0f);
        QCOMPARE(c1.capture.availableSamples(), queued);
        QCOMPARE(master.capture.availableSamples(), queued);
    }

    // SDL delivers 1024-frame buffers, another device 441-frame ones or
    // 100 ms bursts, out of phase with each other and with a jittery 25 ms
    // tick. Every tick mixes the frames due (42.7 ms behind the clock) as far
    // as both sources delivered, so the mix keeps up with time, and every
    // source comes through from its first sample without a gap or repeat.
    void mixKeepsTimeWithSourcesOutOfPhase_data()
    {
        QTest::addColumn<int>("masterBuffer");
        QTest::addColumn<int>("micBuffer");
        QTest::addColumn<double>("micPhaseMs");
        QTest::newRow("SDL buffers of 1024 and 441 frames") << 1024 << 441 << 7.3;
        QTest::newRow("equal buffers in opposite phase") << 1024 << 1024 << 10.6;
        QTest::newRow("a device sending 100 ms bursts") << 1024 << 4800 << 3.0;
    }
    void mixKeepsTimeWithSourcesOutOfPhase()
    {
        QFETCH(int, masterBuffer);
        QFETCH(int, micBuffer);
        QFETCH(double, micPhaseMs);
        // Sample values carry the running frame index, so a gap shows.
        auto valueOf = [](int64_t frame, int) { return float(frame % 40000) * 1e-5f; };
        MixerRig rig;
        rig.mixer.setMasterFader(1.0f);
        rig.mixer.setChannelFader(1, 1.0f);
        SimulatedSource &masterInput = rig.addSource(2, valueOf);
        SimulatedSource &mic = rig.addSource(2, valueOf);
        masterInput.blockFrames = masterBuffer;
        mic.blockFrames = micBuffer;
        mic.startNs += int64_t(micPhaseMs * 1e6);
        rig.mixer.setChannelInput(1, &mic.capture);
        rig.mixer.addMasterInput(&masterInput.capture);

        std::vector<float> micOut, masterOut;
        const int64_t durationMs = 60'000;
        int tickIndex = 0;
        int64_t lastFrameEnd = 0;
        while (rig.nowNs < MixerRig::kStartNs + durationMs * kMs) {
            // Ticks arrive late by 0 .. 4 ms, as a busy GUI thread does.
            rig.tickNs = (25 + (tickIndex++ * 7) % 5) * kMs;
            rig.tick([&](const AudioMixer::MixSpan &span, const AudioMixer::ChannelBlocks &blocks,
                         const std::vector<float> &master) {
                QCOMPARE(span.firstFrame, lastFrameEnd); // spans follow each other
                lastFrameEnd = span.firstFrame + span.frames;
                if (blocks.count(1))
                    micOut.insert(micOut.end(), blocks.at(1).begin(), blocks.at(1).end());
                masterOut.insert(masterOut.end(), master.begin(), master.end());
            });
            // Never further behind than the mix delay plus the longest delivery interval and a tick.
            const int64_t due = AudioTiming::framesInNs(rig.nowNs - MixerRig::kStartNs);
            QVERIFY2(due - rig.mixer.framesMixed() <= AudioTiming::kMixDelayFrames + micBuffer + 1024 + 1400,
                     qPrintable(QString::number(due - rig.mixer.framesMixed())));
        }
        QCOMPARE(int64_t(masterOut.size() / 2), rig.mixer.framesMixed());
        QCOMPARE(rig.mixer.sourceHealth(&mic.capture).stalls, 0);
        QCOMPARE(rig.mixer.sourceHealth(&mic.capture).lateSilenceFrames, uint64_t(0));

        // Each source's samples, from its first to the end, continuous; the
        // mic's first sample plays at the moment it was captured.
        auto checkContinuous = [&](const std::vector<float> &out, int64_t firstFrame, const char *what) {
            for (int64_t i = 0; i < firstFrame; ++i)
                QVERIFY2(out[size_t(2 * i)] == 0.0f, what);
            for (size_t i = size_t(firstFrame) * 2; i < out.size(); i += 2) {
                const int64_t expected = (int64_t(i / 2) - firstFrame) % 40000;
                const int64_t got = std::lround(out[i] * 1e5f);
                if (got != expected)
                    QFAIL(qPrintable(QStringLiteral("%1: frame %2 holds %3, not %4").arg(what).arg(i / 2).arg(got).arg(expected)));
            }
        };
        const int64_t micStart = AudioTiming::framesInNs(int64_t(micPhaseMs * 1e6));
        checkContinuous(micOut, micStart, "mic");
        QCOMPARE(micOut.size(), masterOut.size());
        // The master is the master input plus the mic: take the mic away again.
        std::vector<float> masterOnly(masterOut.size());
        for (size_t i = 0; i < masterOut.size(); ++i)
            masterOnly[i] = std::round((masterOut[i] - micOut[i]) * 1e5f) / 1e5f;
        checkContinuous(masterOnly, 0, "master input");
    }

    // The timeline is the steady clock: frame n lies n / 48000 s after the
    // origin, and the mix makes the frames that fell due since the last
    // call (42.7 ms behind), whatever the ticks' spacing.
    void timelineFollowsTheClock_data()
    {
        QTest::addColumn<QList<int>>("tickMicroseconds");
        QTest::addColumn<QList<int>>("expectedFrames");
        const int d = AudioTiming::kMixDelayFrames;
        QTest::newRow("regular ticks") << QList<int>{50000, 75000, 100000} << QList<int>{2400 - d, 1200, 1200};
        QTest::newRow("uneven ticks sum up") << QList<int>{60000, 60010, 85000} << QList<int>{2880 - d, 0, 1200};
        QTest::newRow("a tick that comes early") << QList<int>{75000, 74000} << QList<int>{3600 - d, 0};
        QTest::newRow("fractions carry over") << QList<int>{42667, 42688, 42709} << QList<int>{0, 1, 1};
    }
    void timelineFollowsTheClock()
    {
        QFETCH(QList<int>, tickMicroseconds);
        QFETCH(QList<int>, expectedFrames);
        AudioMixer mixer;
        mixer.startClock(MixerRig::kStartNs);
        AudioMixer::ChannelBlocks blocks;
        std::vector<float> master;
        for (int i = 0; i < tickMicroseconds.size(); ++i) {
            const auto span = mixer.mix(MixerRig::kStartNs + int64_t(tickMicroseconds[i]) * 1000, blocks, master);
            QCOMPARE(span.frames, int64_t(expectedFrames[i]));
            QVERIFY(span.silent);
        }
        QCOMPARE(mixer.frameAt(MixerRig::kStartNs + 1'000'000'000), int64_t(48000));
        QCOMPARE(mixer.timeOfFrame(48000), MixerRig::kStartNs + 1'000'000'000);
        QCOMPARE(mixer.frameAt(MixerRig::kStartNs + 10'417), int64_t(1)); // 0.50002 frames rounds up
    }

    // After a long stall of the GUI thread nothing is skipped: the missed
    // span is mixed in pieces of at most 10 s, one after the other. The
    // capture queue kept its newest 6 s; what it dropped before them is
    // counted, reported, and silent in its place, and every kept frame
    // plays where it belongs.
    void aLongStallIsMixedInPieces()
    {
        MixerRig rig;
        auto ramp = [](int64_t frame, int) { return float(frame % 1000 + 1) * 1e-3f; }; // never 0
        SimulatedSource &source = rig.addSource(2, ramp);
        source.capture.open("Stalled mic", 2);
        rig.mixer.addMasterInput(&source.capture);
        rig.mixer.setMasterFader(1.0f);
        rig.run(1000);
        const int64_t before = rig.mixer.framesMixed();
        std::vector<AudioMixer::MixSpan> spans;
        std::vector<float> out;
        auto collect = [&](const AudioMixer::MixSpan &span, const AudioMixer::ChannelBlocks &, const std::vector<float> &master) {
            spans.push_back(span);
            out.insert(out.end(), master.begin(), master.end());
        };
        WarningGuard guard;
        rig.tickNs = 15'000 * kMs;
        rig.tick(collect);
        rig.tickNs = 0;
        rig.tick(collect);
        rig.tick(collect);
        QCOMPARE(spans[0].firstFrame, before);
        QCOMPARE(spans[0].frames, AudioMixer::kMaxFramesPerMix);
        QCOMPARE(spans[1].firstFrame, before + AudioMixer::kMaxFramesPerMix);
        QCOMPARE(rig.mixer.framesMixed(),
                 AudioTiming::framesInNs(rig.nowNs - MixerRig::kStartNs) - AudioTiming::kMixDelayFrames);

        const uint64_t dropped = rig.mixer.sourceHealth(&source.capture).droppedSamples;
        QVERIFY2(dropped > 2 * 8 * 48000u, qPrintable(QString::number(dropped)));
        QCOMPARE(rig.mixer.sourceHealth(&source.capture).stalls, 0);
        QCOMPARE(guard.warnings().size(), 1);
        QVERIFY2(guard.warnings().first().startsWith(QStringLiteral("[AudioCapture] Capture queue of \"Stalled mic\" was full:")),
                 qPrintable(guard.warnings().first()));
        int64_t silent = 0, firstSilent = -1, lastSilent = -1;
        for (size_t i = 0; i < out.size() / 2; ++i) {
            const int64_t frame = before + int64_t(i);
            if (out[2 * i] == 0.0f) {
                ++silent;
                lastSilent = frame;
                if (firstSilent < 0)
                    firstSilent = frame;
            } else if (out[2 * i] != ramp(frame, 0)) {
                QFAIL(qPrintable(QStringLiteral("frame %1 holds %2").arg(frame).arg(out[2 * i])));
            }
        }
        QCOMPARE(uint64_t(silent) * 2, dropped);
        QCOMPARE(lastSilent - firstSilent + 1, silent); // one stretch
        QCOMPARE(lastSilent + 1, int64_t(source.framesDelivered) - 6 * 48000); // the newest 6 s were kept

        // Without input the timeline runs on too: the span is silence.
        rig.mixer.removeMasterInput(&source.capture);
        rig.tickNs = 60'000 * kMs;
        rig.tick();
        QVERIFY(rig.span.silent);
        QCOMPARE(rig.span.frames, AudioTiming::framesInNs(60'000 * kMs));
    }

    void pcm16Conversion_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<int>("pcm");
        QTest::newRow("0.5") << 0.5f << 16383;
        QTest::newRow("-1") << -1.0f << -32767;
        QTest::newRow("1") << 1.0f << 32767;
        QTest::newRow("-2") << -2.0f << -32768;
        QTest::newRow("3") << 3.0f << 32767;
        QTest::newRow("tiny negative truncates to 0") << -0.00001f << 0;
        QTest::newRow("NaN") << std::nanf("") << 32767;
    }
    void pcm16Conversion()
    {
        QFETCH(float, x);
        QFETCH(int, pcm);
        QCOMPARE(int(AudioFormat::toPcm16(x)), pcm);
    }
};

QTEST_GUILESS_MAIN(TestAudioMixer)
#include "tst_audio_mixer.moc"
