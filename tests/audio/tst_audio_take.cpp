// The sound chain of the integrated recorder: a real PulseAudio server, SDL
// started as the program starts it, and the real application manager. A
// user picks a channel input from the manager's device list, sees its meter
// move, records takes whose master WAV follows the channel's fader, mute and
// solo exactly, and hears the mix on the monitoring output. The takes record
// PulseAudio's own sine source, which hands its audio over in 2 s bursts:
// every sample of it must reach the file, so the file has no gap at all.
#include "PulseServer.h"
#include "WavReading.h"

#include "app/ApplicationManager.h"
#include "app/InputChannelsModel.h"
#include "audio/AudioFormat.h"
#include "audio/sdl/AudioCapture.h"
#include "audio/sdl/AudioSystem.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace WavReading;

namespace {
const QString kSineBus = QStringLiteral("Monitor of Sine_Bus");     // the 0.5 sine at 1000 Hz, paced
const QString kSine = QStringLiteral("Sine source at 1000 Hz");      // the same, in 2 s bursts
const QString kNullMonitor = QStringLiteral("Monitor of Null Output"); // what the null sink plays

// The loudest left sample of a capture's newest audio, and its frequency.
struct Heard
{
    float peak = 0.0f;
    double hz = 0.0;
};

// The loudest left sample of a capture's newest audio, and its frequency
// over the longest stretch without a dropout (the monitor queue may be
// flushed or start late, which leaves gaps).
Heard listen(AudioCapture &capture, int ms)
{
    capture.clear();
    QTest::qWait(ms);
    const std::vector<float> s = capture.readSamples(0);
    WavContents w;
    w.channels = 2;
    w.sampleRate = 48000;
    for (float x : s)
        w.samples.push_back(AudioFormat::toPcm16(x));
    Heard h;
    for (size_t i = 0; i < s.size(); i += 2)
        h.peak = std::max(h.peak, std::fabs(s[i]));
    const Stretch stretch = longestStretch(w, 0);
    if (stretch.last - stretch.first >= 4800)
        h.hz = leftFrequency(w, stretch);
    return h;
}
} // namespace

class TestAudioTake : public QObject
{
    Q_OBJECT

    PulseServer m_pulse;
    QTemporaryDir m_dir;
    std::unique_ptr<InputChannelsModel> m_model;
    ApplicationManager &manager() { return ApplicationManager::instance(); }

    // One take of about 1.5 s through the manager; the master file read
    // back. It ends where the take's video does: exactly as long as its
    // 30 fps slots, 1600 samples each.
    WavContents recordTake()
    {
        manager().take().startRecording();
        if (!manager().take().isRecording())
            return {};
        QTest::qWait(1500);
        manager().take().stopRecording();
        const WavContents w = readWav(manager().take().masterWavPath());
        const int64_t videoSamples = manager().take().framesWritten() * 1600;
        const int64_t frames = int64_t(w.samples.size() / 2);
        if (frames != videoSamples) {
            qWarning() << "master file" << frames << "frames, video" << videoSamples;
            return {};
        }
        return w;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_pulse.start(&error), qPrintable(error));
        QVERIFY2(AudioSystem::initialize(), SDL_GetError());
        QVERIFY(m_dir.isValid());
        m_model = std::make_unique<InputChannelsModel>();
        manager().setChannelsModel(m_model.get());
        manager().recordingSettings().setRecordingPath(m_dir.path());
        // Only the channel input feeds the mix, so the files show its effect alone.
        manager().audioEngine().setMasterAudioDevice(QStringLiteral("None"));
        manager().audioEngine().setMasterAudioVolume(1.0f);
    }

    void cleanupTestCase()
    {
        manager().audioEngine().setLiveMonitoringEnabled(false);
        manager().audioEngine().setAudioInputForChannel(1, QStringLiteral("None"));
        manager().audioEngine().setAudioInputForChannel(2, QStringLiteral("None"));
        AudioSystem::shutdown();
        m_pulse.stop();
    }

    // The device list the mixer panel offers comes from the server, with
    // the sinks' monitors ("what the computer plays") among the inputs.
    void inputListHasTheServersSourcesAndMonitors()
    {
        const QStringList inputs = QVariant(manager().audioEngine().audioInputDevices()).toStringList();
        QCOMPARE(inputs.value(0), QStringLiteral("Default system input"));
        for (const QString &name : {kSineBus, kNullMonitor, QStringLiteral("Sine source at 1000 Hz")})
            QVERIFY2(inputs.contains(name), qPrintable(name + QStringLiteral(" not in: ") + inputs.join(", ")));
        QVERIFY(QVariant(manager().audioEngine().audioOutputDevices()).toStringList().contains(QStringLiteral("Null Output")));
    }

    // Channel 1 on the sine: its meter moves and the model shows audio; then
    // four takes with the fader at the top, muted, at 0.8 and with another
    // channel soloed. The master file carries exactly the effect of each.
    void faderMuteAndSoloActOnTheMasterFile()
    {
        ApplicationManager &m = manager();
        QSignalSpy levels(&m.audioEngine(), &AudioEngine::channelAudioLevelChanged);
        m.audioEngine().setAudioInputForChannel(1, kSine);
        QCOMPARE(m.audioEngine().getChannelAudioInput(1), kSine);
        QVERIFY(m_model->data(m_model->index(0), InputChannelsModel::HasActiveAudioRole).toBool());
        m.audioEngine().setChannelAudioVolume(1, 1.0f);
        auto channel1Level = [&] {
            float level = 0.0f;
            for (const auto &args : levels)
                if (args.at(0).toInt() == 1)
                    level = args.at(1).toFloat();
            return level;
        };
        // Its first burst comes within 2 s.
        QVERIFY2(QTest::qWaitFor([&] { return channel1Level() > 0.45f; }, 8000), qPrintable(QString::number(channel1Level())));
        QVERIFY(m.audioEngine().masterAudioLevel() > 0.45f);

        const WavContents open = recordTake();
        QCOMPARE(open.channels, 2);
        QCOMPARE(size_t(open.statedDataBytes), open.samples.size() * 2);
        // Every sample the source delivered: no gap of 2 ms anywhere.
        const Stretch s = longestStretch(open, 0);
        const QString report = QStringLiteral("%1 dropouts, sound over %2 .. %3 of %4 frames")
                                   .arg(s.dropouts).arg(s.first).arg(s.last).arg(open.samples.size() / 2);
        QVERIFY2(s.dropouts == 0 && s.first == 0 && s.last == int(open.samples.size() / 2), qPrintable(report));
        QVERIFY2(std::fabs(leftFrequency(open, s) - 1000.0) < 1.0, qPrintable(QString::number(leftFrequency(open, s))));
        const int fullPeak = leftPeak(open, 2400);
        QVERIFY2(std::abs(fullPeak - 16383) < 1000, qPrintable(QString::number(fullPeak)));

        m.audioEngine().setChannelAudioMute(1, true);
        const WavContents muted = recordTake();
        QVERIFY(muted.samples.size() > 48000 * 2);
        QVERIFY2(std::all_of(muted.samples.begin(), muted.samples.end(), [](int16_t v) { return v == 0; }),
                 "a muted channel must leave the master file silent");
        QVERIFY2(channel1Level() < 0.01f, qPrintable(QString::number(channel1Level())));
        m.audioEngine().setChannelAudioMute(1, false);

        m.audioEngine().setChannelAudioVolume(1, 0.8f); // -12 dB
        const WavContents faded = recordTake();
        const double ratio = double(leftPeak(faded, 2400)) / double(fullPeak);
        QVERIFY2(std::fabs(ratio - 0.2512) < 0.01, qPrintable(QString::number(ratio)));

        // Soloing channel 2 (which has an input, silent) silences channel 1.
        m.audioEngine().setAudioInputForChannel(2, kNullMonitor);
        m.audioEngine().setChannelAudioSolo(2, true);
        const WavContents soloed = recordTake();
        QVERIFY(soloed.samples.size() > 48000 * 2);
        QVERIFY(std::all_of(soloed.samples.begin(), soloed.samples.end(), [](int16_t v) { return v == 0; }));
        m.audioEngine().setChannelAudioSolo(2, false);
        m.audioEngine().setAudioInputForChannel(2, QStringLiteral("None"));
        m.audioEngine().setChannelAudioVolume(1, 1.0f);
    }

    // A take with sound only (no camera): the write speed is the WAV bytes
    // per second, here the master mix and channel 1's own file.
    void writeSpeedCountsTheWavFiles()
    {
        ApplicationManager &m = manager();
        m.audioEngine().setAudioInputForChannel(1, kSineBus);
        m.audioEngine().setChannelSeparateAudioEnabled(1, true);
        m.take().setMetricsIntervalMs(1000);
        QSignalSpy metrics(&m.take(), &RecordingSession::performanceMetricsChanged);
        m.take().startRecording();
        QVERIFY(m.take().isRecording());
        QVERIFY(m.take().videoFilePaths().isEmpty());
        QTest::qWait(1100); // the first interval includes the take's first tick
        metrics.clear();
        QVERIFY(metrics.wait(2000));
        const double speed = m.take().diskWriteSpeedMBs();
        m.take().stopRecording();
        m.take().setMetricsIntervalMs(2000);
        m.audioEngine().setChannelSeparateAudioEnabled(1, false);
        // 2 files x 48000 frames x 2 channels x 2 bytes per second.
        QVERIFY2(std::fabs(speed - 0.384) < 0.06, qPrintable(QString::number(speed)));
        QVERIFY(QFile::exists(m.take().audioFilePaths().value(1)));
    }

    // Monitoring plays the program mix on the chosen output: the null
    // sink's monitor then carries channel 1's sine, and nothing once muted.
    void monitoringPlaysTheMix()
    {
        ApplicationManager &m = manager();
        m.audioEngine().setAudioInputForChannel(1, kSineBus);
        m.audioEngine().setChannelAudioVolume(1, 1.0f);
        m.audioEngine().setChannelAudioMute(1, false);
        AudioCapture output;
        QVERIFY(output.open(kNullMonitor.toStdString(), 2));
        QTest::qWait(300);
        QVERIFY2(listen(output, 500).peak < 0.01f, "the output is silent before monitoring");

        m.audioEngine().setMasterAudioOutputDevice(QStringLiteral("Null Output"));
        m.audioEngine().setLiveMonitoringEnabled(true);
        QTest::qWait(500);
        const Heard heard = listen(output, 1000);
        QVERIFY2(heard.peak > 0.4f && heard.peak < 0.6f, qPrintable(QString::number(heard.peak)));
        QVERIFY2(std::fabs(heard.hz - 1000.0) < 10.0, qPrintable(QString::number(heard.hz)));

        m.audioEngine().setChannelAudioMute(1, true);
        QTest::qWait(1200); // what was already queued plays out
        QVERIFY2(listen(output, 500).peak < 0.01f, "muting the channel silences the monitor");
        m.audioEngine().setChannelAudioMute(1, false);
        m.audioEngine().setLiveMonitoringEnabled(false);
        output.close();
    }
};

QTEST_MAIN(TestAudioTake)
#include "tst_audio_take.moc"
