// Sources whose clocks run off the steady clock: how the capture times and
// the drift are learnt from arrival times (SourceClock), how a source is
// read at a fractional rate (DriftResampler), and the mix keeping a source
// that delivers 48005 frames per steady-clock second in step for two hours.
#include "MixerRig.h"

#include "audio/AudioTiming.h"
#include "audio/DriftResampler.h"
#include "audio/SourceClock.h"

#include <QtTest>

#include <array>
#include <cmath>
#include <deque>
#include <limits>

namespace {
constexpr double kNsPerFrame = 1e9 / 48000.0;
constexpr int64_t kMs = MixerRig::kMs;

// How late a block arrives beyond the device's latency: up to maxNs,
// spread over the blocks without a pattern, and not at all for every fifth.
int64_t lateness(int64_t block, int64_t maxNs)
{
    if (block % 5 == 0)
        return 0;
    return int64_t(uint64_t(block) * 2654435761u % 1000u) * maxNs / 1000;
}

// Feeds a SourceClock the deliveries of a device: blocks of blockFrames from
// a clock at `rate`, each arriving latency + lateness after its last frame.
struct ClockFeed
{
    SourceClock clock;
    double rate = 48000.0;
    int blockFrames = 1024;
    int64_t startNs = MixerRig::kStartNs;
    int64_t latencyNs = 0;
    int64_t maxLatenessNs = 0;
    int64_t lostFrom = -1, lostFrames = 0; // device frames that never arrive (whole blocks)
    int64_t deviceFrame = 0;               // next frame the device captures
    int64_t delivered = 0;                 // frames handed over
    int64_t lost = 0;                      // frames lost so far
    int64_t deliveredAtLoss = -1;          // frames handed over before the loss
    int64_t block = 0;

    int64_t captureNs(double deviceFrameIndex) const { return startNs + std::llround(deviceFrameIndex * 1e9 / rate); }

    void runUntil(int64_t ns)
    {
        for (;;) {
            const int64_t end = deviceFrame + blockFrames;
            const int64_t arrival = captureNs(double(end)) + latencyNs + lateness(block, maxLatenessNs);
            if (arrival > ns)
                return;
            deviceFrame = end;
            ++block;
            if (lostFrom >= 0 && end > lostFrom && end <= lostFrom + lostFrames) {
                if (deliveredAtLoss < 0)
                    deliveredAtLoss = delivered;
                lost += blockFrames; // lost on the way
                continue;
            }
            delivered += blockFrames;
            clock.addDelivery(arrival, uint64_t(delivered));
        }
    }
    // The device frame behind a delivered frame index.
    double deviceFrameOf(double frame) const
    {
        return deliveredAtLoss >= 0 && frame >= double(deliveredAtLoss) ? frame + double(lost) : frame;
    }
};

double frequencyOf(const std::vector<float> &samples, int channels, double sampleRate)
{
    // Rising zero crossings, placed between samples by linear interpolation.
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < samples.size() / size_t(channels); ++i) {
        const float a = samples[(i - 1) * size_t(channels)];
        const float b = samples[i * size_t(channels)];
        if (a < 0.0f && b >= 0.0f) {
            const double at = double(i - 1) + double(-a) / double(b - a);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}
// Follows a mix of a sine (amplitude 0.25) with a marker impulse of 0.6
// where it crosses zero now and then, frame by frame: where each marker peaks, and between the markers
// (40 frames clear of them) the sine's frequency, peak and cleanliness. The
// cleanliness is the residual of x(n+1) + x(n-1) - 2 cos(w) x(n), which is 0
// for a pure sine and about 0.03 where a frame is skipped or repeated.
class SineWatch
{
public:
    SineWatch(double w, int64_t fromFrame)
        : m_twoCos(2.0 * std::cos(w))
        , m_from(fromFrame)
    {
    }

    std::vector<int64_t> markers;
    std::vector<double> windowHz;
    std::vector<double> windowPeaks;
    double worstResidual = 0.0;

    void add(int64_t frame, float x)
    {
        m_recent.emplace_back(frame, x);
        if (x > 0.26f) { // above the sine: a marker (0.38 and more, at any phase)
            if (!m_inMarker) {
                m_inMarker = true;
                m_peak = 0.0f;
                m_clearFrom = std::numeric_limits<int64_t>::max();
                closeWindow();
            }
            if (x > m_peak) {
                m_peak = x;
                m_peakAt = frame;
            }
        } else if (m_inMarker) {
            m_inMarker = false;
            markers.push_back(m_peakAt);
            m_clearFrom = frame + kZone;
        }
        // Frames kZone + 1 back are judged: a marker would have shown by now.
        while (m_recent.size() > size_t(kZone + 2)) {
            judge();
            m_recent.pop_front();
        }
    }

private:
    static constexpr int kZone = 40;

    void judge()
    {
        const auto &[frame, x] = m_recent[1];
        if (frame < m_from || m_inMarker || frame - 1 < m_clearFrom)
            return;
        const float before = m_recent[0].second;
        const float after = m_recent[2].second;
        worstResidual = std::max(worstResidual, std::fabs(double(after) + double(before) - m_twoCos * double(x)));
        m_windowPeak = std::max(m_windowPeak, double(std::fabs(x)));
        if (before < 0.0f && x >= 0.0f) {
            const double at = double(frame - 1) + double(-before) / double(x - before);
            if (m_crossings == 0)
                m_firstCrossing = at;
            m_lastCrossing = at;
            ++m_crossings;
        }
    }

    void closeWindow()
    {
        if (m_crossings > 1) {
            windowHz.push_back((m_crossings - 1) * 48000.0 / (m_lastCrossing - m_firstCrossing));
            windowPeaks.push_back(m_windowPeak);
        }
        m_crossings = 0;
        m_windowPeak = 0.0;
    }

    double m_twoCos;
    int64_t m_from;
    std::deque<std::pair<int64_t, float>> m_recent;
    bool m_inMarker = false;
    float m_peak = 0.0f;
    int64_t m_peakAt = 0;
    int64_t m_clearFrom = 0;
    int m_crossings = 0;
    double m_firstCrossing = 0.0, m_lastCrossing = 0.0, m_windowPeak = 0.0;
};
} // namespace

class TestAudioDrift : public QObject
{
    Q_OBJECT

private slots:
    // The lower envelope of the arrivals gives each frame's capture time
    // (plus the device's own fixed latency, which no arrival can show), and
    // its slope the drift: exactly, however late most blocks arrive.
    void captureTimesComeFromTheEarliestArrivals_data()
    {
        QTest::addColumn<int>("blockFrames");
        QTest::addColumn<int>("latencyMs");
        QTest::addColumn<int>("maxLatenessMs");
        QTest::addColumn<double>("rate");
        QTest::newRow("SDL buffers, up to 5 ms late") << 1024 << 2 << 5 << 48000.0;
        QTest::newRow("441-frame buffers, up to 20 ms late") << 441 << 0 << 20 << 48000.0;
        QTest::newRow("2 s bursts, up to 40 ms late") << 96000 << 1 << 40 << 48000.0;
        QTest::newRow("SDL buffers from a clock 104 ppm fast") << 1024 << 2 << 5 << 48005.0;
        QTest::newRow("2 s bursts from a clock 200 ppm slow") << 96000 << 1 << 40 << 47990.4;
    }
    void captureTimesComeFromTheEarliestArrivals()
    {
        QFETCH(int, blockFrames);
        QFETCH(int, latencyMs);
        QFETCH(int, maxLatenessMs);
        QFETCH(double, rate);
        ClockFeed feed;
        feed.rate = rate;
        feed.blockFrames = blockFrames;
        feed.latencyNs = latencyMs * kMs;
        feed.maxLatenessNs = maxLatenessMs * kMs;
        feed.runUntil(feed.startNs + 10'000 * kMs);
        QVERIFY(feed.clock.hasAnchor());
        QCOMPARE(feed.clock.driftPpm(), 0.0); // too soon to tell: nominal

        feed.runUntil(feed.startNs + 90'000 * kMs);
        QCOMPARE(feed.clock.framesDelivered(), uint64_t(feed.delivered));
        const double expectedPpm = (rate / 48000.0 - 1.0) * 1e6;
        QVERIFY2(std::fabs(feed.clock.driftPpm() - expectedPpm) < 1.0,
                 qPrintable(QStringLiteral("%1 ppm, not %2").arg(feed.clock.driftPpm()).arg(expectedPpm)));
        for (const double frame : {double(feed.delivered), double(feed.delivered - 48000), double(feed.delivered) - 0.5}) {
            const int64_t expected = feed.captureNs(frame) + feed.latencyNs;
            const int64_t error = feed.clock.captureTimeNs(frame) - expected;
            QVERIFY2(std::llabs(error) < 21'000, qPrintable(QStringLiteral("frame %1 off by %2 ns").arg(frame).arg(error)));
        }
    }

    // A device that loses half a second (an overrun in its driver) delivers
    // everything after it half a second "late" for good. Once that has held
    // for 10 s the anchor moves, once, and the later frames get their true
    // capture times.
    void lostSamplesMoveTheAnchorOnce()
    {
        ClockFeed feed;
        feed.latencyNs = 2 * kMs;
        feed.maxLatenessNs = 5 * kMs;
        feed.lostFrom = 20 * 48000;
        feed.lostFrames = 24000;
        feed.runUntil(feed.startNs + 29'000 * kMs);
        QVERIFY(!feed.clock.takeStep());
        feed.runUntil(feed.startNs + 31'000 * kMs);
        QVERIFY(feed.clock.takeStep());
        QVERIFY(!feed.clock.takeStep()); // reported once
        const double frame = double(feed.delivered);
        const int64_t expected = feed.captureNs(feed.deviceFrameOf(frame)) + feed.latencyNs;
        QVERIFY2(std::llabs(feed.clock.captureTimeNs(frame) - expected) < 21'000,
                 qPrintable(QString::number(feed.clock.captureTimeNs(frame) - expected)));
        feed.runUntil(feed.startNs + 90'000 * kMs);
        QVERIFY(!feed.clock.takeStep());
    }

    void restartKeepsTheDrift()
    {
        ClockFeed feed;
        feed.rate = 48005.0;
        feed.runUntil(feed.startNs + 60'000 * kMs);
        const double ppm = feed.clock.driftPpm();
        QVERIFY(std::fabs(ppm - 104.17) < 0.1);
        feed.clock.restart();
        QVERIFY(!feed.clock.hasAnchor());
        QCOMPARE(feed.clock.driftPpm(), ppm);
        // The device resumes 5 s later: the new anchor is its new timing.
        feed.startNs += 5000 * kMs;
        feed.runUntil(feed.startNs + 61'000 * kMs);
        QVERIFY(feed.clock.hasAnchor());
        const double frame = double(feed.delivered);
        QVERIFY(std::llabs(feed.clock.captureTimeNs(frame) - feed.captureNs(frame)) < 21'000);
    }

    // At exactly 1 from a whole frame the input comes through bit for bit.
    void wholeFramesPassThroughUnchanged()
    {
        DriftResampler r(2);
        r.reset(100);
        std::vector<float> input(5000 * 2);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = std::sin(float(i) * 0.7f) * 0.3f + float(i % 7) * 0.01f;
        r.append(input.data(), 5000);
        const int64_t one = DriftResampler::fixedRatio(1.0);
        QCOMPARE(r.framesPossible(r.inputEnd(), one), int64_t(5000 - DriftResampler::kHalfTaps));
        std::vector<float> out(4000 * 2);
        r.produce(4000, one, out.data());
        QCOMPARE(out, std::vector<float>(input.begin(), input.begin() + 8000));
        QCOMPARE(r.position(), 4100.0);
        QCOMPARE(r.inputEnd(), uint64_t(5100)); // nothing was made up
    }

    // What framesPossible promises, inputNeeded confirms: the frames it
    // allows need no input beyond what is there, one more would.
    void framesPossibleMatchesTheInputNeeded_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::newRow("500 ppm slow") << 0.9995;
        QTest::newRow("exactly 1") << 1.0;
        QTest::newRow("700 ppm fast") << 1.0007;
    }
    void framesPossibleMatchesTheInputNeeded()
    {
        QFETCH(double, ratio);
        const int64_t fixed = DriftResampler::fixedRatio(ratio);
        DriftResampler r(1);
        r.reset(0);
        const std::vector<float> input(100000, 0.25f);
        r.append(input.data(), 3000);
        std::vector<float> out(3000);
        r.produce(777, DriftResampler::fixedRatio(1.000321), out.data()); // a fractional position
        for (uint64_t end = r.inputEnd(); end < r.inputEnd() + 300; end += 7) {
            const int64_t possible = r.framesPossible(end, fixed);
            QVERIFY(r.inputNeeded(possible, fixed) <= end);
            QVERIFY(r.inputNeeded(possible + 1, fixed) > end);
        }
    }

    // A sine read at a fractional rate keeps its level and its (shifted)
    // frequency and stays a clean sine: no click, no step, at every phase.
    void sineStaysClean_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("hz");
        QTest::newRow("1 kHz, 100 ppm fast") << 1.0001 << 1000.0;
        QTest::newRow("1 kHz, 100 ppm slow") << 0.9999 << 1000.0;
        QTest::newRow("1 kHz, 1500 ppm fast") << 1.0015 << 1000.0;
        QTest::newRow("15 kHz, 100 ppm fast") << 1.0001 << 15000.0;
        QTest::newRow("19 kHz, 300 ppm slow") << 0.9997 << 19000.0;
    }
    void sineStaysClean()
    {
        QFETCH(double, ratio);
        QFETCH(double, hz);
        const int frames = 240000; // 5 s: the position passes every phase
        std::vector<float> input(size_t(frames) * 2);
        for (int i = 0; i < frames; ++i)
            input[size_t(2 * i)] = input[size_t(2 * i + 1)] = float(0.5 * std::sin(2.0 * M_PI * hz * i / 48000.0));
        DriftResampler r(2);
        r.reset(0);
        r.append(input.data(), frames);
        const int64_t fixed = DriftResampler::fixedRatio(ratio);
        const int64_t n = r.framesPossible(r.inputEnd(), fixed);
        std::vector<float> out(size_t(n) * 2);
        r.produce(n, fixed, out.data());

        const double outHz = hz * ratio;
        const double w = 2.0 * M_PI * outHz / 48000.0;
        double worst = 0.0, sumSquares = 0.0;
        const int64_t from = DriftResampler::kHalfTaps + 1; // after the silence before the input
        for (int64_t i = from; i + 1 < n; ++i) {
            const double residual = double(out[size_t(2 * (i + 1))]) + double(out[size_t(2 * (i - 1))])
                                    - 2.0 * std::cos(w) * double(out[size_t(2 * i)]);
            worst = std::max(worst, std::fabs(residual));
            sumSquares += double(out[size_t(2 * i)]) * double(out[size_t(2 * i)]);
            QCOMPARE(out[size_t(2 * i)], out[size_t(2 * i + 1)]);
        }
        // A skipped or repeated frame would leave a residual of 0.06 at 1 kHz.
        QVERIFY2(worst < 5e-4, qPrintable(QStringLiteral("residual %1").arg(worst)));
        const double rms = std::sqrt(sumSquares / double(n - 1 - from));
        QVERIFY2(std::fabs(rms / (0.5 / std::sqrt(2.0)) - 1.0) < 1e-3, qPrintable(QString::number(rms)));
        const std::vector<float> settled(out.begin() + 2 * from, out.end());
        const double measured = frequencyOf(settled, 2, 48000.0);
        QVERIFY2(std::fabs(measured - outHz) < outHz * 2e-6, qPrintable(QStringLiteral("%1 Hz, not %2").arg(measured, 0, 'f', 4).arg(outHz, 0, 'f', 4)));
    }

    // A device that delivers 48005 frames per second of steady-clock time
    // (104 ppm fast, 0.75 s gained in two hours), up to 5 ms late: a 1 kHz
    // sine of its own clock with a marker every minute of it. Over two
    // simulated hours every marker lands within a millisecond of the moment
    // it was captured, the last as the first, and between the markers the
    // sine stays clean (no click anywhere), at its level and its true
    // frequency. (Sanitizer builds simulate 20 minutes: the drift is the
    // same, the instrumented reads would take most of an hour.)
    void driftingSourceStaysInStepForTwoHours()
    {
        const double rate = 48005.0;
#ifdef KORVEX_SANITIZED_BUILD
        const int64_t minutes = 20;
#else
        const int64_t minutes = 120;
#endif
        // A marker about every minute of the device's clock, always where
        // its sine crosses zero (a whole number of sine periods apart).
        const int64_t markerEvery = 48 * 60006;
        std::array<float, 48> sine{};
        for (size_t k = 0; k < sine.size(); ++k)
            sine[k] = float(0.25 * std::sin(2.0 * M_PI * double(k) / 48.0));
        MixerRig rig;
        rig.mixer.setMasterFader(1.0f);
        SimulatedSource &device = rig.addSource(1, [&](int64_t frame, int) {
            return sine[size_t(frame % 48)] + (frame % markerEvery == markerEvery / 2 ? 0.6f : 0.0f);
        });
        device.rate = rate;
        device.latencyNs = 3 * kMs;
        device.jitterNs = [](int64_t block) { return lateness(block, 5 * kMs); };
        rig.mixer.addMasterInput(&device.capture);

        SineWatch watch(2.0 * M_PI * (rate / 48.0) / 48000.0, 48000);
        rig.run(minutes * 60'000 + 31'000, [&](const AudioMixer::MixSpan &span, const AudioMixer::ChannelBlocks &,
                                               const std::vector<float> &master) {
            for (int64_t i = 0; i < span.frames; ++i)
                watch.add(span.firstFrame + i, master[size_t(2 * i)]);
        });

        QCOMPARE(int64_t(watch.markers.size()), minutes + 1);
        QString errors;
        std::vector<double> errorsMs;
        for (size_t m = 0; m < watch.markers.size(); ++m) {
            const int64_t capturedNs = device.captureTimeNs(double(markerEvery / 2 + int64_t(m) * markerEvery)) + device.latencyNs;
            const double expected = double(capturedNs - MixerRig::kStartNs) / kNsPerFrame;
            errorsMs.push_back((double(watch.markers[m]) - expected) / 48.0);
            errors += QString::number(errorsMs.back(), 'f', 3) + QLatin1Char(' ');
        }
        qDebug().noquote() << "marker errors (ms):" << errors << "worst residual" << watch.worstResidual;
        for (double e : errorsMs)
            QVERIFY2(std::fabs(e) <= 1.0, qPrintable(QStringLiteral("marker errors (ms): ") + errors));
        // As close at the end as after the first minute.
        QVERIFY2(std::fabs(errorsMs.back()) <= std::max(0.05, std::fabs(errorsMs[1])),
                 qPrintable(QStringLiteral("marker errors (ms): ") + errors));
        QVERIFY2(watch.worstResidual < 3e-4, qPrintable(QStringLiteral("residual %1").arg(watch.worstResidual)));
        QCOMPARE(int64_t(watch.windowHz.size()), minutes + 1); // up to each marker; the first from 1 s on
        for (size_t m = 1; m < watch.windowHz.size(); ++m) {
            QVERIFY2(std::fabs(watch.windowHz[m] - rate / 48.0) < 0.01,
                     qPrintable(QStringLiteral("minute %1: %2 Hz").arg(m).arg(watch.windowHz[m], 0, 'f', 4)));
            QVERIFY2(std::fabs(watch.windowPeaks[m] - 0.25) < 1e-4,
                     qPrintable(QStringLiteral("minute %1: peak %2").arg(m).arg(watch.windowPeaks[m])));
        }
        const SourceHealth health = rig.mixer.sourceHealth(&device.capture);
        QVERIFY2(std::fabs(health.driftPpm - 104.17) < 0.5, qPrintable(QString::number(health.driftPpm)));
        QCOMPARE(health.stalls, 0);
        QCOMPARE(health.lateSilenceFrames, uint64_t(0));
        QCOMPARE(health.droppedSamples, uint64_t(0));
    }

    // The reading rate steers a source placed 0.46 s late (its first block
    // held half a second of audio that the mix had already passed) back
    // toward its capture times: never faster than 500 ppm, changing a
    // little each tick, and without overshooting.
    void steeringConvergesWithoutOvershoot()
    {
        MixerRig rig;
        SimulatedSource &early = rig.addSource(1, constantSignal(0.1f));
        rig.mixer.addMasterInput(&early.capture);
        rig.run(1000);
        SimulatedSource &late = rig.addSource(1, constantSignal(0.2f));
        late.startNs = MixerRig::kStartNs + 500 * kMs;
        late.blockFrames = 24000; // its first block arrives 1 s in, then every 0.5 s
        rig.mixer.addMasterInput(&late.capture);
        rig.run(100);
        double offset = rig.mixer.sourceHealth(&late.capture).offsetMs;
        QVERIFY2(offset < -400.0, qPrintable(QString::number(offset)));
        double readPpm = rig.mixer.sourceHealth(&late.capture).readPpm;
        for (int tick = 0; tick < 20 * 60 * 40; ++tick) {
            rig.tick();
            const SourceHealth health = rig.mixer.sourceHealth(&late.capture);
            QVERIFY2(health.offsetMs >= offset - 0.001 && health.offsetMs <= 0.011,
                     qPrintable(QStringLiteral("tick %1: offset %2 ms after %3 ms").arg(tick).arg(health.offsetMs).arg(offset)));
            QVERIFY2(health.readPpm <= AudioMixer::kMaxSteerPpm + 0.01 && health.readPpm >= -0.01,
                     qPrintable(QString::number(health.readPpm)));
            QVERIFY2(std::fabs(health.readPpm - readPpm) <= AudioMixer::kMaxRateStepPpm * 1.001,
                     qPrintable(QStringLiteral("tick %1: %2 ppm after %3 ppm").arg(tick).arg(health.readPpm).arg(readPpm)));
            offset = health.offsetMs;
            readPpm = health.readPpm;
        }
        QVERIFY2(std::fabs(offset) < 0.05, qPrintable(QString::number(offset)));
        QCOMPARE(rig.mixer.sourceHealth(&late.capture).lateSilenceFrames, uint64_t(0));
    }
};

QTEST_GUILESS_MAIN(TestAudioDrift)
#include "tst_audio_drift.moc"
