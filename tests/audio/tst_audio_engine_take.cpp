// A take's WAV files through the audio engine, in simulated steady-clock
// time: they hold the mix from the take's start instant to its end
// instant, every delivered sample once and in its place, as long as the
// take to the frame, whatever the sources' bursts and delays.
#include "SimulatedSource.h"
#include "WarningGuard.h"
#include "WavReading.h"

#include "audio/AudioEngine.h"
#include "audio/AudioFormat.h"
#include "audio/AudioTiming.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace WavReading;

namespace {
constexpr int64_t kMs = 1'000'000;
constexpr int64_t kStartNs = 1000'000'000'000;

// A ramp that survives the 16-bit files: frame index modulo 4000, never 0.
float rampValue(int64_t frame)
{
    return float(frame % 4000 + 1) * 2e-4f;
}
int64_t rampIndex(int16_t sample)
{
    return std::lround(double(sample) / 32767.0 / 2e-4) - 1;
}

// The engine on a simulated clock, its inputs simulated devices: every
// capture it opens is handed to the next device in line. Waiting (the
// take's stop) moves the clock on and lets the devices deliver.
struct EngineRig
{
    AudioEngine engine;
    int64_t nowNs = kStartNs;
    std::vector<std::unique_ptr<SimulatedSource>> devices;
    size_t nextDevice = 0;
    int64_t waitedNs = 0;

    EngineRig()
    {
        engine.setClock([this] { return nowNs; }, [this](int64_t ns) {
            waitedNs += ns;
            advance(ns);
        });
        engine.setCaptureFactory([this]() -> std::unique_ptr<AudioCapture> {
            auto capture = std::make_unique<FeedCapture>(2);
            if (nextDevice < devices.size())
                devices[nextDevice++]->target = capture.get();
            return capture;
        });
        engine.setMasterAudioVolume(1.0f);
    }

    // A device capturing from kStartNs on; the next capture the engine opens is its.
    SimulatedSource &addDevice(std::function<float(int64_t, int)> signal)
    {
        devices.push_back(std::make_unique<SimulatedSource>(2));
        devices.back()->startNs = kStartNs;
        devices.back()->signal = std::move(signal);
        return *devices.back();
    }

    void advance(int64_t ns)
    {
        nowNs += ns;
        for (auto &d : devices)
            if (d->target)
                d->deliverUntil(nowNs);
    }

    void run(int64_t ms)
    {
        for (int64_t t = 0; t < ms; t += 25) {
            advance(25 * kMs);
            engine.updateAudioLevel();
        }
    }
};

// The left (0) or right (1) side of file frame i holds the ramp of source frame first + i.
bool rampFollows(const WavContents &w, int side, int64_t first, QString *why)
{
    for (size_t i = 0; i < w.samples.size() / 2; ++i) {
        const int64_t got = rampIndex(w.samples[2 * i + size_t(side)]);
        const int64_t expected = (first + int64_t(i)) % 4000;
        if (got != expected) {
            *why = QStringLiteral("file frame %1 (side %2) holds source frame %3, not %4").arg(i).arg(side).arg(got).arg(expected);
            return false;
        }
    }
    return true;
}
} // namespace

class TestAudioEngineTake : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString takeFolder(const QString &name)
    {
        QDir().mkpath(m_dir.filePath(name));
        return m_dir.filePath(name);
    }

private slots:
    // The master input delivers in 2 s bursts (PulseAudio's sine source) or
    // in SDL's 1024-frame buffers, the channel input in 1024-frame buffers.
    // The master file carries both, the channel's own file its input; each
    // file frame holds the sample captured at its moment, from the take's
    // start instant on, every sample once, and the files are as long as
    // the take to the frame. The stop waits for the last burst. The take's
    // master listener (the camera files' audio) gets the master file's very
    // samples, in order, from the start instant on.
    void everySampleOfTheTakeInItsPlace_data()
    {
        QTest::addColumn<int>("masterBlockFrames");
        QTest::newRow("master input in 2 s bursts") << 96000;
        QTest::newRow("master input in SDL buffers") << 1024;
    }
    void everySampleOfTheTakeInItsPlace()
    {
        QFETCH(int, masterBlockFrames);
        EngineRig rig;
        SimulatedSource &master = rig.addDevice([](int64_t frame, int side) { return side == 0 ? rampValue(frame) : 0.0f; });
        master.blockFrames = masterBlockFrames;
        rig.addDevice([](int64_t frame, int side) { return side == 1 ? rampValue(frame + 1234) : 0.0f; });
        rig.engine.setMasterAudioDevice(QStringLiteral("Simulated master"));
        rig.engine.setAudioInputForChannel(1, QStringLiteral("Simulated mic"));
        rig.engine.setChannelAudioVolume(1, 1.0f);
        rig.engine.setChannelSeparateAudioEnabled(1, true);
        QVERIFY(rig.engine.hasChannelAudioSource(1));
        rig.run(5000);

        const int64_t startNs = rig.nowNs + 7 * kMs; // any instant, not a tick's
        std::vector<float> heard;
        rig.engine.setTakeMasterListener([&heard](const float *stereo, int64_t frames) {
            heard.insert(heard.end(), stereo, stereo + frames * 2);
        });
        BroadcastWavLabels labels;
        labels.project = "Interview";
        labels.take = "Take_01";
        labels.timeReference = 1728000000;
        const AudioTakeFiles opened =
            rig.engine.startWriting(takeFolder(QStringLiteral("whole%1").arg(masterBlockFrames)), startNs, labels);
        QVERIFY(opened.masterOpened);
        QVERIFY(opened.channelPaths.contains(1));
        rig.run(10'000);
        const int64_t endNs = rig.nowNs - 3 * kMs;
        rig.waitedNs = 0;
        rig.engine.stopWriting(endNs);
        QVERIFY(!rig.engine.isWriting());
        // A burst holds 2 s: the stop waited for it, and no longer.
        QVERIFY2(rig.waitedNs <= (masterBlockFrames == 96000 ? 2100 : 100) * kMs, qPrintable(QString::number(rig.waitedNs / kMs)));
        QCOMPARE(rig.engine.takePaddedFrames(), int64_t(0));

        const int64_t takeFrames = AudioTiming::framesInNs(endNs - startNs);
        const int64_t firstFrame = AudioTiming::framesInNs(startNs - kStartNs); // both devices started at kStartNs
        const WavContents m = readWav(opened.masterPath);
        const WavContents c = readWav(opened.channelPaths.value(1));
        QCOMPARE(int64_t(m.samples.size() / 2), takeFrames);
        QCOMPARE(int64_t(c.samples.size() / 2), takeFrames);
        QCOMPARE(size_t(m.statedDataBytes), m.samples.size() * 2);
        QString why;
        QVERIFY2(rampFollows(m, 0, firstFrame, &why), qPrintable(why));
        QVERIFY2(rampFollows(m, 1, firstFrame + 1234, &why), qPrintable(why));
        QVERIFY2(rampFollows(c, 1, firstFrame + 1234, &why), qPrintable(why));
        QVERIFY(heard.size() >= m.samples.size());
        for (size_t i = 0; i < m.samples.size(); ++i)
            QCOMPARE(AudioFormat::toPcm16(heard[i]), m.samples[i]);
        rig.engine.setTakeMasterListener({});
        for (size_t i = 0; i < c.samples.size(); i += 2)
            QCOMPARE(c.samples[i], int16_t(0)); // the channel's left side is silent

        // Both files are Broadcast WAVs of the take, each naming its channel.
        for (const auto &[path, channel] : {std::pair{opened.masterPath, QByteArray("Master")},
                                            std::pair{opened.channelPaths.value(1), QByteArray("Channel 1")}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray head = file.read(4096);
            QVERIFY2(head.contains("bext") && head.contains("iXML"), qPrintable(path));
            QVERIFY2(head.contains("Session Interview, Take_01, " + channel), qPrintable(path));
            QVERIFY2(head.contains("<NAME>" + channel + " L</NAME>"), qPrintable(path));
        }
    }

    // The take's start instant may lie before the files open (starting the
    // cameras takes time): the files still begin with the audio of that
    // instant, from the mix of the last 3 s. What the mix no longer holds
    // is silence, said in the log and counted.
    void aStartInstantInThePastIsHonoured_data()
    {
        QTest::addColumn<int>("pastMs");
        QTest::addColumn<int>("silentMs");
        QTest::newRow("1 s before the files open") << 1000 << 0;
        QTest::newRow("5 s before") << 5000 << 2000;
    }
    void aStartInstantInThePastIsHonoured()
    {
        QFETCH(int, pastMs);
        QFETCH(int, silentMs);
        EngineRig rig;
        rig.addDevice([](int64_t frame, int) { return rampValue(frame); });
        rig.engine.setMasterAudioDevice(QStringLiteral("Simulated master"));
        rig.run(8000);
        WarningGuard guard;
        const int64_t startNs = rig.nowNs - pastMs * kMs;
        const AudioTakeFiles opened = rig.engine.startWriting(takeFolder(QStringLiteral("past%1").arg(pastMs)), startNs);
        rig.run(2000);
        const int64_t endNs = rig.nowNs;
        rig.engine.stopWriting(endNs);

        const WavContents m = readWav(opened.masterPath);
        QCOMPARE(int64_t(m.samples.size() / 2), AudioTiming::framesInNs(endNs - startNs));
        // The recent mix reaches back 3 s before the last mixed frame.
        const int64_t silentFrames = silentMs == 0 ? 0 : rig.engine.takePaddedFrames();
        QVERIFY2(std::llabs(silentFrames - int64_t(silentMs) * 48) <= AudioTiming::kMixDelayFrames + 1200,
                 qPrintable(QString::number(silentFrames)));
        QCOMPARE(guard.warnings().size(), silentMs == 0 ? 0 : 1);
        for (int64_t i = 0; i < silentFrames; ++i)
            QCOMPARE(m.samples[size_t(2 * i)], int16_t(0));
        WavContents rest = m;
        rest.samples.erase(rest.samples.begin(), rest.samples.begin() + 2 * silentFrames);
        QString why;
        QVERIFY2(rampFollows(rest, 0, AudioTiming::framesInNs(startNs - kStartNs) + silentFrames, &why), qPrintable(why));
    }

    // A device unplugged a second before the stop: the stop waits for it as
    // long as the mix waits for a late source (3 s), then the files are
    // completed with its silence; the other input is whole.
    void aSourceLateAtTheStopIsWaitedForThenSilent()
    {
        EngineRig rig;
        rig.addDevice([](int64_t frame, int side) { return side == 0 ? rampValue(frame) : 0.0f; });
        SimulatedSource &mic = rig.addDevice([](int64_t frame, int side) { return side == 1 ? rampValue(frame) : 0.0f; });
        rig.engine.setMasterAudioDevice(QStringLiteral("Simulated master"));
        rig.engine.setAudioInputForChannel(2, QStringLiteral("USB mic"));
        rig.engine.setChannelAudioVolume(2, 1.0f);
        rig.run(1000);
        const int64_t startNs = rig.nowNs;
        const AudioTakeFiles opened = rig.engine.startWriting(takeFolder(QStringLiteral("late")), startNs);
        mic.pauseFromNs = rig.nowNs + 4000 * kMs;
        mic.pauseToNs = rig.nowNs + 3600'000 * kMs;
        mic.losesPausedFrames = true;
        rig.run(5000);
        const int64_t endNs = rig.nowNs;
        rig.waitedNs = 0;
        WarningGuard guard;
        rig.engine.stopWriting(endNs);
        QVERIFY2(rig.waitedNs >= 2000 * kMs && rig.waitedNs <= 3200 * kMs, qPrintable(QString::number(rig.waitedNs / kMs)));
        QCOMPARE(rig.engine.takePaddedFrames(), int64_t(0));
        QCOMPARE(guard.warnings().size(), 1); // the late input, by name
        QVERIFY(guard.warnings().first().contains(QStringLiteral("\"USB mic\" is late")));

        const WavContents m = readWav(opened.masterPath);
        const int64_t takeFrames = AudioTiming::framesInNs(endNs - startNs);
        QCOMPARE(int64_t(m.samples.size() / 2), takeFrames);
        QString why;
        QVERIFY2(rampFollows(m, 0, AudioTiming::framesInNs(startNs - kStartNs), &why), qPrintable(why));
        int64_t micFrames = 0;
        while (micFrames < takeFrames && m.samples[size_t(2 * micFrames + 1)] != 0)
            ++micFrames;
        QCOMPARE(micFrames + AudioTiming::framesInNs(startNs - kStartNs), int64_t(mic.framesDelivered));
        for (int64_t i = micFrames; i < takeFrames; ++i)
            QCOMPARE(m.samples[size_t(2 * i + 1)], int16_t(0));
    }

    // The mix may already have passed the end instant when the take stops:
    // the files are cut back to it.
    // The strip's trim and low-cut reach the channel's own file: two
    // channels record the same input, a 1 kHz tone on the left and a 40 Hz
    // hum on the right; the one with +6 dB trim and the low-cut has the tone
    // 6 dB louder and the hum at least 10 dB below that.
    void trimAndLowCutReachTheChannelFile()
    {
        EngineRig rig;
        auto toneAndHum = [](int64_t frame, int side) {
            const double hz = side == 0 ? 1000.0 : 40.0;
            return float(0.1 * std::sin(2.0 * M_PI * hz * double(frame) / 48000.0));
        };
        rig.addDevice(toneAndHum);
        rig.addDevice(toneAndHum);
        for (int channel : {1, 2}) {
            rig.engine.setAudioInputForChannel(channel, QStringLiteral("Simulated mic %1").arg(channel));
            rig.engine.setChannelAudioVolume(channel, 1.0f);
            rig.engine.setChannelSeparateAudioEnabled(channel, true);
        }
        rig.engine.setChannelGainTrim(1, 6.0f);
        rig.engine.setChannelLowCut(1, true);
        QCOMPARE(rig.engine.getChannelGainTrim(1), 6.0f);
        QVERIFY(rig.engine.isChannelLowCut(1));
        rig.run(2000); // the filter settles before the take
        const AudioTakeFiles opened = rig.engine.startWriting(takeFolder(QStringLiteral("trim")), rig.nowNs);
        rig.run(2000);
        rig.engine.stopWriting(rig.nowNs);
        const WavContents processed = readWav(opened.channelPaths.value(1));
        const WavContents plain = readWav(opened.channelPaths.value(2));
        QCOMPARE(processed.samples.size(), plain.samples.size());
        QVERIFY(processed.samples.size() >= 2 * 48000);
        auto sideDb = [](const WavContents &a, const WavContents &b, int side) {
            double sa = 0.0, sb = 0.0;
            for (size_t i = size_t(side); i < a.samples.size(); i += 2) {
                sa += double(a.samples[i]) * a.samples[i];
                sb += double(b.samples[i]) * b.samples[i];
            }
            return 10.0 * std::log10(sa / sb);
        };
        const double tone = sideDb(processed, plain, 0);
        const double hum = sideDb(processed, plain, 1);
        QVERIFY2(tone > 5.5 && tone < 6.1, qPrintable(QString::number(tone)));
        QVERIFY2(hum < 6.0 - 10.0, qPrintable(QString::number(hum)));
    }

    void filesEndAtTheEndInstant()
    {
        EngineRig rig;
        rig.addDevice([](int64_t frame, int) { return rampValue(frame); });
        rig.engine.setMasterAudioDevice(QStringLiteral("Simulated master"));
        rig.run(1000);
        const int64_t startNs = rig.nowNs;
        const AudioTakeFiles opened = rig.engine.startWriting(takeFolder(QStringLiteral("cut")), startNs);
        rig.run(3000);
        const int64_t endNs = rig.nowNs - 1500 * kMs;
        rig.engine.stopWriting(endNs);
        const WavContents m = readWav(opened.masterPath);
        QCOMPARE(int64_t(m.samples.size() / 2), AudioTiming::framesInNs(endNs - startNs));
        QCOMPARE(size_t(m.statedDataBytes), m.samples.size() * 2);
        QString why;
        QVERIFY2(rampFollows(m, 0, AudioTiming::framesInNs(startNs - kStartNs), &why), qPrintable(why));
    }

    // A device 104 ppm fast (48005 frames per steady-clock second) with a
    // marker every 10 s of its own clock: in a take that starts a minute in
    // and runs two minutes, each marker sits in the file at the position of
    // the moment it was captured, within a millisecond, the last as the first.
    void markersLandAtTheirMomentInTheFile()
    {
        EngineRig rig;
        const int64_t every = 48005 * 10;
        SimulatedSource &device = rig.addDevice([every](int64_t frame, int) { return frame % every == every / 2 ? 0.9f : 0.0f; });
        device.rate = 48005.0;
        rig.engine.setMasterAudioDevice(QStringLiteral("Fast clock"));
        rig.run(60'000);
        const int64_t startNs = rig.nowNs + 11 * kMs;
        const AudioTakeFiles opened = rig.engine.startWriting(takeFolder(QStringLiteral("markers")), startNs);
        rig.run(120'000);
        const int64_t endNs = rig.nowNs;
        rig.engine.stopWriting(endNs);
        const WavContents m = readWav(opened.masterPath);
        QCOMPARE(int64_t(m.samples.size() / 2), AudioTiming::framesInNs(endNs - startNs));
        int markers = 0;
        for (size_t i = 1; i + 1 < m.samples.size() / 2; ++i) {
            const int16_t v = m.samples[2 * i];
            if (v < 16000 || v < m.samples[2 * (i - 1)] || v < m.samples[2 * (i + 1)])
                continue;
            // The marker's device frame, and the file frame of its capture time.
            const double seconds = double(startNs - kStartNs) / 1e9 + double(i) / 48000.0;
            const int64_t k = std::llround((seconds * 48005.0 - double(every / 2)) / double(every));
            const int64_t captured = device.captureTimeNs(double(every / 2 + k * every));
            const double expected = double(captured - startNs) * 48000.0 / 1e9;
            QVERIFY2(std::fabs(double(i) - expected) <= 48.0, qPrintable(QStringLiteral("marker %1 at file frame %2, captured at %3").arg(k).arg(i).arg(expected)));
            ++markers;
        }
        QCOMPARE(markers, 12);
    }
};

QTEST_GUILESS_MAIN(TestAudioEngineTake)
#include "tst_audio_engine_take.moc"
