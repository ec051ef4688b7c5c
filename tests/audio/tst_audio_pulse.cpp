#include "PulseServer.h"
#include "WavReading.h"
#include "WarningGuard.h"

#include "audio/AudioEngine.h"
#include "audio/AudioTiming.h"
#include "audio/WavWriter.h"
#include "audio/sdl/AudioSystem.h"
#include "audio/sdl/MonitorOutput.h"

#include <SDL.h>

#include <QtTest>

#include <cmath>

using namespace WavReading;

namespace {
void runTicks(AudioEngine &engine, int ms)
{
    QElapsedTimer t;
    t.start();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &engine, &AudioEngine::updateAudioLevel);
    timer.start(25);
    while (t.elapsed() < ms)
        QTest::qWait(5);
}
} // namespace

class TestAudioPulse : public QObject
{
    Q_OBJECT

    PulseServer m_pulse;
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_pulse.start(&error), qPrintable(error));
        // As the program starts SDL: the null sink's monitor, the channel
        // input these tests play into, is only listed through its hints.
        QVERIFY2(AudioSystem::initialize(), SDL_GetError());
        QCOMPARE(QString::fromUtf8(SDL_GetCurrentAudioDriver()), QStringLiteral("pulseaudio"));
    }

    void cleanupTestCase()
    {
        AudioSystem::shutdown();
        m_pulse.stop();
    }

    void deviceListsComeFromTheServer()
    {
        AudioEngine engine;
        QSignalSpy inputs(&engine, &AudioEngine::audioInputDevicesChanged);
        QSignalSpy outputs(&engine, &AudioEngine::audioOutputDevicesChanged);
        engine.refreshAudioInputDevices();
        engine.refreshAudioOutputDevices();
        engine.refreshAudioInputDevices(); // emitted even when nothing changed
        QCOMPARE(inputs.count(), 2);
        QCOMPARE(outputs.count(), 1);
        const QStringList in = QVariant(engine.audioInputDevices()).toStringList();
        const QStringList out = QVariant(engine.audioOutputDevices()).toStringList();
        QCOMPARE(in.value(0), QStringLiteral("Default system input"));
        QCOMPARE(out.value(0), QStringLiteral("Default system output"));
        QVERIFY2(in.contains(QStringLiteral("Sine source at 1000 Hz")), qPrintable(in.join(", ")));
        QVERIFY2(in.contains(QStringLiteral("Monitor of Null Output")), qPrintable(in.join(", ")));
        QVERIFY2(out.contains(QStringLiteral("Null Output")), qPrintable(out.join(", ")));
    }

    // The always-open master input is the default source: PulseAudio's own
    // 0.5 sine at 1000 Hz, which hands its audio over in bursts 2 s apart.
    // The mix waits for each burst, so a 10 s take holds every sample: the
    // master file has no silent gap of 2 ms anywhere, carries the sine at the
    // master fader's level, and is as long as the take to the frame (the
    // video's length, within one 30 fps frame of 1600).
    void masterInputIsRecordedToTheMasterFile()
    {
        AudioEngine engine;
        QSignalSpy masterChanged(&engine, &AudioEngine::masterAudioDeviceChanged);
        engine.initialize();
        QCOMPARE(masterChanged.count(), 1);
        QCOMPARE(engine.masterAudioDevice(), QStringLiteral("Default system input"));
        engine.setMasterAudioVolume(1.0f);
        // Its first burst comes within 2 s of the opening.
        QElapsedTimer firstBurst;
        firstBurst.start();
        while (engine.masterAudioLevel() < 0.45f && firstBurst.elapsed() < 8000)
            runTicks(engine, 100);
        QVERIFY2(engine.masterAudioLevel() > 0.45f, qPrintable(QString::number(engine.masterAudioLevel())));

        const int64_t startNs = AudioTiming::steadyNowNs();
        const AudioTakeFiles opened = engine.startWriting(m_dir.path(), startNs);
        QVERIFY(opened.masterOpened);
        QCOMPARE(opened.masterPath, m_dir.filePath(QStringLiteral("Master_Audio_Output.wav")));
        QVERIFY(opened.channelPaths.isEmpty());
        runTicks(engine, 10'000);
        const int64_t endNs = AudioTiming::steadyNowNs();
        const AudioTakeFiles written = engine.stopWriting(endNs);
        QCOMPARE(written.masterPath, opened.masterPath);
        QVERIFY(engine.stopWriting(endNs).masterPath.isEmpty()); // a second stop does nothing
        QCOMPARE(engine.takePaddedFrames(), int64_t(0));

        const WavContents w = readWav(written.masterPath);
        QCOMPARE(w.channels, 2);
        QCOMPARE(w.sampleRate, 48000);
        QCOMPARE(size_t(w.statedDataBytes), w.samples.size() * 2);
        const int64_t takeFrames = AudioTiming::framesInNs(endNs - startNs);
        QCOMPARE(int64_t(w.samples.size() / 2), takeFrames);
        const Stretch s = longestStretch(w, 0);
        const QString report = QStringLiteral("%1 dropouts, sound over %2 .. %3 of %4 frames")
                                   .arg(s.dropouts).arg(s.first).arg(s.last).arg(takeFrames);
        QVERIFY2(s.dropouts == 0 && s.first == 0 && s.last == takeFrames, qPrintable(report));
        const double hz = leftFrequency(w, s);
        QVERIFY2(std::fabs(hz - 1000.0) < 1.0, qPrintable(QString::number(hz)));
        const int peak = leftPeak(w, 0);
        // the server resamples on the way, which overshoots a 0.5 sine by a few per cent
        QVERIFY2(std::abs(peak - 16383) < 1000, qPrintable(QString::number(peak)));

        // Same name again while open: nothing happens.
        engine.setMasterAudioDevice(QStringLiteral("Default system input"));
        QCOMPARE(masterChanged.count(), 1);
    }

    // A channel picks the null sink's monitor from the device list; what
    // pacat plays there (a 440 Hz tone) lands in that channel's own file, at
    // its fader, while the solo keeps nothing else from its meter.
    void channelInputRecordsItsOwnFile()
    {
        const QString tone = m_dir.filePath(QStringLiteral("tone.wav"));
        {
            WavWriter writer;
            QVERIFY(writer.open(tone.toStdString(), 48000, 2));
            std::vector<float> block;
            for (int i = 0; i < 48000 * 6; ++i) {
                const float s = 0.25f * std::sin(2.0f * float(M_PI) * 440.0f * float(i) / 48000.0f);
                block.push_back(s);
                block.push_back(s);
            }
            writer.writeSamples(block);
            writer.close();
        }
        AudioEngine engine;
        QSignalSpy active(&engine, &AudioEngine::channelAudioActiveChanged);
        QSignalSpy levels(&engine, &AudioEngine::channelAudioLevelChanged);
        engine.setAudioInputForChannel(2, QStringLiteral("Monitor of Null Output"));
        QVERIFY(engine.hasChannelAudioSource(2));
        QCOMPARE(engine.getChannelAudioInput(2), QStringLiteral("Monitor of Null Output"));
        QCOMPARE(active.count(), 1);
        QCOMPARE(active.first().at(1).toBool(), true);
        engine.setChannelAudioVolume(2, 1.0f);
        engine.setChannelSeparateAudioEnabled(2, true);
        QProcess *player = m_pulse.play(tone);
        // A null sink's monitor starts delivering a moment after it is opened.
        QElapsedTimer warmUp;
        warmUp.start();
        while (engine.isChannelAudioMuted(2) == false && warmUp.elapsed() < 6000) {
            runTicks(engine, 100);
            if (!levels.isEmpty() && levels.last().at(0).toInt() == 4) {
                bool sounding = false;
                for (const auto &args : levels)
                    sounding = sounding || (args.at(0).toInt() == 2 && args.at(1).toFloat() > 0.2f);
                if (sounding)
                    break;
            }
        }
        runTicks(engine, 200);
        QVERIFY2(player->state() == QProcess::Running,
                 qPrintable(QString::fromUtf8(player->readAllStandardError())));
        const AudioTakeFiles opened = engine.startWriting(m_dir.path(), AudioTiming::steadyNowNs());
        QCOMPARE(opened.channelPaths.value(2), m_dir.filePath(QStringLiteral("Channel_02_Audio.wav")));
        runTicks(engine, 1500);
        engine.stopWriting(AudioTiming::steadyNowNs());
        QVERIFY(levels.count() >= 4 * 60);
        float channel2Max = 0.0f;
        for (const auto &args : levels)
            if (args.at(0).toInt() == 2)
                channel2Max = std::max(channel2Max, args.at(1).toFloat());
        QVERIFY2(channel2Max > 0.2f && channel2Max < 0.3f, qPrintable(QString::number(channel2Max)));

        const WavContents w = readWav(opened.channelPaths.value(2));
        QVERIFY(w.samples.size() > 48000 * 2);
        const Stretch s = longestStretch(w, 2400);
        const double hz = leftFrequency(w, s);
        const QString report = QStringLiteral("%1 Hz over %2 frames, %3 dropouts").arg(hz).arg(s.last - s.first).arg(s.dropouts);
        QVERIFY2(s.last - s.first >= 48000, qPrintable(report));
        QVERIFY2(std::fabs(hz - 440.0) < 3.0, qPrintable(report));
        const int peak = leftPeak(w, 2400);
        QVERIFY2(std::abs(peak - 8191) < 300, qPrintable(QString::number(peak)));

        engine.setAudioInputForChannel(2, QStringLiteral("None"));
        QVERIFY(!engine.hasChannelAudioSource(2));
        QCOMPARE(active.last().at(1).toBool(), false);
    }

    void failedMasterInputIsRetriedOnTheSameName()
    {
        AudioEngine engine;
        QSignalSpy changed(&engine, &AudioEngine::masterAudioDeviceChanged);
        WarningGuard guard;
        engine.setMasterAudioDevice(QStringLiteral("No such input"));
        engine.setMasterAudioDevice(QStringLiteral("No such input"));
        QCOMPARE(changed.count(), 2);
        QVERIFY(guard.warnings().contains(
            QStringLiteral("[ApplicationManager] Failed to start master audio input on \"No such input\"")));
    }

    void monitoringQueueIsFlushedAboveOneSecond()
    {
        MonitorOutput monitor;
        QVERIFY(monitor.open("Null Output"));
        const std::vector<float> block(48000 * 2 * 6 / 10, 0.1f); // 0.6 s
        monitor.play(block);
        monitor.play(block);
        QVERIFY2(monitor.queuedBytes() > MonitorOutput::kMaxQueuedBytes, qPrintable(QString::number(monitor.queuedBytes())));
        monitor.play(block); // more than a second queued: thrown away first
        QVERIFY2(monitor.queuedBytes() <= 115200, qPrintable(QString::number(monitor.queuedBytes())));
        QVERIFY(monitor.queuedBytes() > 0);
    }

    void monitoringFollowsTheSwitchAndTheDevice()
    {
        AudioEngine engine;
        QSignalSpy enabled(&engine, &AudioEngine::liveMonitoringEnabledChanged);
        engine.setLiveMonitoringEnabled(true);
        QVERIFY(engine.isMonitorOutputOpen());
        engine.setLiveMonitoringEnabled(true);
        QCOMPARE(enabled.count(), 1);
        // An output that no device has: the switch goes back to off and the
        // notice names the device.
        QTest::ignoreMessage(QtWarningMsg,
                             "[ApplicationManager] Monitoring could not start: the output Headphones that are not there "
                             "did not open");
        engine.setMasterAudioOutputDevice(QStringLiteral("Headphones that are not there"));
        QCOMPARE(enabled.count(), 3);
        QVERIFY(!engine.liveMonitoringEnabled());
        QVERIFY(!engine.isMonitorOutputOpen());
        QVERIFY(engine.monitoringNotice().contains("Headphones that are not there"));
        // Another output is only opened when the operator turns the switch on.
        engine.setMasterAudioOutputDevice(QStringLiteral("Null Output"));
        QVERIFY(!engine.isMonitorOutputOpen());
        engine.setLiveMonitoringEnabled(true);
        QVERIFY(engine.liveMonitoringEnabled());
        QVERIFY(engine.isMonitorOutputOpen());
        QVERIFY(engine.monitoringNotice().isEmpty());
        engine.setLiveMonitoringEnabled(false);
        QVERIFY(!engine.isMonitorOutputOpen());
    }
};

QTEST_GUILESS_MAIN(TestAudioPulse)
#include "tst_audio_pulse.moc"
