// The program audio in a take's camera files, through the manager wired to
// its real components: two virtual test cameras (KORVEX_TEST_CAMERAS=2), the
// real encoders and the real audio engine, its channel 1 input a capture fed
// with noise as a device would deliver it. Every camera file carries the
// master mix as long as its video, lined up with the master WAV file; with
// the setting off the camera files have no audio.
#include "app/ApplicationManager.h"
#include "app/InputChannelsModel.h"
#include "platform/SteadyClock.h"
#include "tests/audio/FeedCapture.h"
#include "tests/audio/WavReading.h"
#include "tests/support/ProgramAudio.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

int videoFrames(const QString &file)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                            "stream=nb_read_frames", "-of", "csv=p=0", file});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    return QString::fromLatin1(probe.readAllStandardOutput()).trimmed().section('\n', 0, 0).trimmed().toInt();
}

} // namespace

class TestTakeCameraAudio : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<InputChannelsModel> m_model;
    FeedCapture *m_input = nullptr; // owned by the engine
    // The input's device: a thread of its own, as SDL's capture callback.
    std::thread m_device;
    std::atomic<bool> m_deviceRunning{false};
    int64_t m_fedUpToNs = 0; // the device thread's
    std::mt19937 m_noise{7}; // the device thread's

    ApplicationManager &manager() { return ApplicationManager::instance(); }

    // The input delivers what the time since its last delivery holds, about
    // every 10 ms, as a sound card does: stereo noise.
    void deliver()
    {
        const int64_t now = steadyNowNs();
        const int64_t frames = (now - m_fedUpToNs) * 48 / 1'000'000;
        if (frames <= 0)
            return;
        std::uniform_real_distribution<float> value(-0.3f, 0.3f);
        std::vector<float> block(size_t(frames) * 2);
        for (float &s : block)
            s = value(m_noise);
        m_input->feed(block, now);
        m_fedUpToNs += frames * 1'000'000 / 48;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_model = std::make_unique<InputChannelsModel>();
        ApplicationManager &m = manager();
        m.setChannelsModel(m_model.get());
        m.recordingSettings().setRecordingPath(m_root.path());
        m.recordingSettings().setRecordingResolutionIndex(4); // 640x480, the test cameras' own size
        m.audioEngine().setMasterAudioDevice(QStringLiteral("None"));
        m.audioEngine().setCaptureFactory([this]() -> std::unique_ptr<AudioCapture> {
            auto capture = std::make_unique<FeedCapture>(2);
            m_input = capture.get();
            return capture;
        });
        m.audioEngine().setAudioInputForChannel(1, QStringLiteral("Noise"));
        QVERIFY(m_input);
        m.audioEngine().setChannelAudioVolume(1, 1.0f);
        m.audioEngine().setMasterAudioVolume(1.0f);
        m_fedUpToNs = steadyNowNs();
        m_deviceRunning = true;
        m_device = std::thread([this] {
            while (m_deviceRunning) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                deliver();
            }
        });
        m.cameraAssignments().setCameraForChannel(1, QStringLiteral("korvex-test://1"), 640, 480, 30.0f);
        m.cameraAssignments().setCameraForChannel(2, QStringLiteral("korvex-test://2"), 640, 480, 30.0f);
    }

    void cleanupTestCase()
    {
        m_deviceRunning = false;
        if (m_device.joinable())
            m_device.join();
        ApplicationManager &m = manager();
        m.cameraAssignments().removeCameraFromChannel(1);
        m.cameraAssignments().removeCameraFromChannel(2);
        m.audioEngine().setAudioInputForChannel(1, QStringLiteral("None"));
        m.recordingSettings().setRecordingFormatIndex(0);
        m.recordingSettings().setAudioInCameraFiles(true);
    }

    void cameraFilesCarryTheMasterMix_data()
    {
        QTest::addColumn<int>("formatIndex");
        QTest::addColumn<bool>("audioInCameraFiles");
        QTest::newRow("MP4, AAC") << 0 << true;
        QTest::newRow("MKV, PCM") << 1 << true;
        QTest::newRow("MP4, setting off") << 0 << false;
    }
    void cameraFilesCarryTheMasterMix()
    {
        QFETCH(int, formatIndex);
        QFETCH(bool, audioInCameraFiles);
        ApplicationManager &m = manager();
        m.recordingSettings().setRecordingFormatIndex(formatIndex);
        m.recordingSettings().setAudioInCameraFiles(audioInCameraFiles);
        QVERIFY(m.take().startRecording());
        QTest::qWait(1500);
        m.take().stopRecording();

        const WavReading::WavContents master = WavReading::readWav(m.take().masterWavPath());
        const int64_t slotCount = m.take().framesWritten();
        QCOMPARE(int64_t(master.samples.size() / 2), slotCount * 1600);
        double loudness = 0.0;
        for (int16_t s : master.samples)
            loudness = std::max(loudness, double(std::abs(s)));
        QVERIFY2(loudness > 3000, "the channel's noise reaches the master file");

        const QMap<int, QString> cameras = m.take().videoFilePaths();
        QCOMPARE(cameras.size(), 2);
        for (const QString &file : cameras) {
            QCOMPARE(int64_t(videoFrames(file)), slotCount);
            if (!audioInCameraFiles) {
                QCOMPARE(ProgramAudio::streamSummary(file), QString());
                continue;
            }
            QCOMPARE(ProgramAudio::streamSummary(file),
                     formatIndex == 1 ? QString("pcm_s16le,48000,2") : QString("aac,48000,2"));
            const std::vector<int16_t> audio = ProgramAudio::decodeFromVideoStart(file);
            const int64_t frames = int64_t(audio.size() / 2);
            double peak = 0.0;
            const int lag = ProgramAudio::bestLag(audio, master.samples, 480, &peak);
            qInfo().noquote() << QFileInfo(file).fileName() << ":" << frames << "audio frames for" << slotCount
                              << "slots (" << slotCount * 1600 << "in the master file ), lag" << lag << "correlation"
                              << peak;
            QVERIFY2(std::abs(frames - slotCount * 1600) < 1024, qPrintable(QString::number(frames)));
            QVERIFY2(std::abs(lag) <= 48, qPrintable(QString::number(lag)));
            // Independent white noise on both sides is the hardest signal for
            // AAC, which keeps about half of it; at any other lag the
            // correlation of white noise is near 0.
            QVERIFY2(peak > 0.3, qPrintable(QString::number(peak)));
            if (formatIndex == 1) // PCM: the master file's very samples
                QVERIFY(audio == master.samples);
        }
        for (const QVariant &camera : m.take().cameraTelemetry()) {
            QCOMPARE(camera.toMap().value("audioLost").toLongLong(), 0);
        }
    }
};

QTEST_MAIN(TestTakeCameraAudio)
#include "tst_take_camera_audio.moc"
