#include "../encoding/MediaProbe.h"
#include "TakeDoubles.h"
#include "app/recording/RecordingSession.h"
#include "app/recording/TakeNaming.h"
#include "audio/WavWriter.h"
#include "encoding/libav/LibavEncoder.h"
#include "export/TimelineRate.h"
#include "tests/support/FileMarks.h"
#include "tests/support/ProgramAudio.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>
#include <QXmlStreamReader>

#include <cmath>
#include <map>
#include <memory>
#include <random>

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr int64_t kMs = 1'000'000;

// How a scripted camera delivers: its rate, its phase against the take's grid
// (in frames of its own), random jitter of its capture times, and whether its
// frames are held back (a stalled capture thread) instead of delivered.
struct CameraScript
{
    double fps = 30.0;
    double nominalFps = -1.0; // what the camera says its rate is; -1: fps
    double phase = 0.0;
    int64_t jitterNs = 0;
    bool holding = false;
    bool silent = false;     // the camera delivers nothing at all
    bool marked = false;     // frames carry the test cameras' strip instead of a byte value
    uint64_t frame = 0;      // frames the camera has captured so far
    std::mt19937 random{7};
    std::vector<std::pair<int64_t, uint8_t>> held;
};

// A take with fake clocks, scripted cameras that deliver frames with capture
// times, and either recording doubles or real encoders, audio through real
// WAV writers.
struct Rig
{
    QTemporaryDir dir;
    int64_t mono = 5'000'000'000'000;
    int64_t cameraEpoch = 5'000'000'000'000; // the cameras' frame 0 before the take
    QDateTime local = QDateTime(QDate(2026, 3, 14), QTime(10, 20, 30, 250));
    std::map<int, std::shared_ptr<ScriptedCamera>> cameras;
    std::map<int, CameraScript> scripts;
    std::map<int, bool> refusingTimecode; // opens, then cannot take the start timecode
    std::map<int, std::shared_ptr<RecordingEncoder>> doubles;
    std::map<int, bool> failingEncoder;
    bool realEncoders = false;
    bool audioFails = false;
    QList<int> separateAudio;
    std::unique_ptr<WavWriter> master;
    std::map<int, std::unique_ptr<WavWriter>> channelWavs;
    int64_t audioStartNs = -1, audioEndNs = -1;
    BroadcastWavLabels audioLabels;
    TakeParameters params;
    int64_t audioBytes = 0; // what the audio side reports as written
    QList<TimelineExportInput> exports;
    QList<QPair<int, bool>> channelCalls;
    std::unique_ptr<RecordingSession> session;
    // With feedsProgramAudio: the sink the take hands over for its camera
    // files' audio, and every sink it handed over (empty ones included).
    ProgramAudioSink programAudio;
    QList<bool> programAudioSinks;
    int64_t programAudioAtStop = 0; // frames the audio side completes at the stop

    explicit Rig(bool feedsProgramAudio = false)
    {
        params.recordingPath = dir.filePath("rec");
        params.activeSessionName = "Interview";
        TakeCollaborators c;
        c.parameters = [this] { return params; };
        c.liveCamera = [this](int id) -> std::shared_ptr<ISource> {
            auto it = cameras.find(id);
            return it == cameras.end() || !it->second->running ? nullptr : it->second;
        };
        c.makeEncoder = [this](int id) -> std::shared_ptr<IEncoder> {
            if (failingEncoder[id])
                return std::make_shared<RecordingEncoder>(false);
            if (realEncoders)
                return std::make_shared<LibavEncoder>();
            auto e = std::make_shared<RecordingEncoder>();
            e->acceptsTimecode = !refusingTimecode[id];
            doubles[id] = e;
            return e;
        };
        c.startAudio = [this](const QString &folder, int64_t startNs, const BroadcastWavLabels &labels) {
            audioStartNs = startNs;
            audioLabels = labels;
            TakeAudioFiles files;
            files.masterPath = folder + "/Master_Audio_Output.wav";
            master = std::make_unique<WavWriter>();
            master->setBroadcastLabels(labels);
            files.masterOpened = !audioFails && master->open(files.masterPath.toStdString(), 48000, 2);
            for (int id : separateAudio) {
                auto w = std::make_unique<WavWriter>();
                const QString p = folder + "/" + TakeNaming::channelAudioFileName(id);
                if (!audioFails && w->open(p.toStdString(), 48000, 2)) {
                    files.channelPaths.insert(id, p);
                    channelWavs[id] = std::move(w);
                }
            }
            return files;
        };
        c.stopAudio = [this](int64_t endNs) {
            audioEndNs = endNs;
            if (programAudio && programAudioAtStop > 0) {
                const std::vector<float> end(size_t(programAudioAtStop) * 2, 0.25f);
                programAudio(end.data(), programAudioAtStop);
            }
            if (master)
                master->close();
            for (auto &[id, w] : channelWavs)
                w->close();
            channelWavs.clear();
            return TakeAudioFiles{};
        };
        c.audioBytesWritten = [this] { return audioBytes; };
        // Room for any take: these takes are about frames, not the disk.
        c.freeBytes = [](const QString &) { return std::optional<int64_t>(int64_t(1) << 50); };
        if (feedsProgramAudio) {
            c.feedProgramAudio = [this](ProgramAudioSink sink) {
                programAudioSinks.append(bool(sink));
                programAudio = std::move(sink);
            };
        }
        c.setChannelRecording = [this](int id, bool on) { channelCalls.append({id, on}); };
        c.exportTake = [this](const TimelineExportInput &in) { exports.append(in); };
        c.monotonicNs = [this] { return mono; };
        c.localNow = [this] { return local; };
        session = std::make_unique<RecordingSession>(std::move(c));
        session->setEndFrameWait(std::chrono::milliseconds(0));
    }

    ScriptedCamera &addCamera(int id, int w, int h, CameraScript script = {})
    {
        cameras[id] = std::make_shared<ScriptedCamera>(w, h);
        cameras[id]->nominalFps = script.nominalFps < 0.0 ? script.fps : script.nominalFps;
        scripts[id] = std::move(script);
        return *cameras[id];
    }

    // The camera's frames captured up to now: frame k of a camera is
    // captured at its epoch + (k + phase) / fps, jittered; its picture value
    // is k modulo 256.
    void deliverDue()
    {
        for (auto &[id, script] : scripts) {
            if (!cameras.count(id))
                continue;
            ScriptedCamera &camera = *cameras.at(id);
            for (;;) {
                const int64_t due =
                    cameraEpoch + int64_t(std::llround((double(script.frame) + script.phase) * 1e9 / script.fps));
                if (due > mono)
                    break;
                int64_t capture = due;
                if (script.jitterNs > 0)
                    capture += std::uniform_int_distribution<int64_t>(-script.jitterNs, script.jitterNs)(script.random);
                const uint8_t value = uint8_t(script.frame % 256);
                ++script.frame;
                if (script.silent)
                    continue;
                if (script.holding)
                    script.held.emplace_back(capture, value);
                else if (script.marked)
                    camera.deliverMarked(capture, id, uint32_t(script.frame - 1));
                else
                    camera.deliver(capture, value);
            }
            if (!script.holding) {
                for (const auto &[capture, value] : script.held)
                    camera.deliver(capture, value);
                script.held.clear();
            }
        }
    }

    // Moves both clocks on; the cameras deliver what falls due and the GUI
    // thread's clock ticks every tickMs (never when tickMs is 0: a blocked
    // GUI thread).
    void advance(int64_t ms, int tickMs = 5, bool paced = false)
    {
        for (int64_t done = 0; done < ms; ++done) {
            mono += kMs;
            local = local.addMSecs(1);
            deliverDue();
            if (paced) // real encoders work in real time
                QThread::usleep(1000);
            if (tickMs > 0 && (done + 1) % tickMs == 0)
                session->updateTimecode();
        }
    }

    RecordingEncoder::File file(int id) const { return doubles.at(id)->file(); }
};

// Picture values 0, 1, 2, ... (modulo 256) from `first`, `count` of them.
std::vector<uint8_t> counting(int first, int count)
{
    std::vector<uint8_t> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        v[size_t(i)] = uint8_t((first + i) % 256);
    return v;
}

} // namespace

class RecordingSessionTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { av_log_set_level(AV_LOG_ERROR); }

    void sessionName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank") << "   " << "Session_2026-03-14_10-20-30";
        QTest::newRow("placeholder") << "SESSION_001_ACTIVE" << "Session_2026-03-14_10-20-30";
        QTest::newRow("plain") << "Interview" << "Interview";
        QTest::newRow("trimmed") << "  Interview \t" << "Interview";
        QTest::newRow("forbidden") << "A/B\\C:D*E?F\"G<H>I|J" << "A_B_C_D_E_F_G_H_I_J";
        QTest::newRow("control") << QString("a\x01" "b") << "a_b";
        QTest::newRow("parent") << ".." << "__";
        QTest::newRow("dots inside") << "v1.2" << "v1.2";
        QTest::newRow("escape") << "../../etc" << ".._.._etc";
    }
    void sessionName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QCOMPARE(TakeNaming::sessionName(typed, QDateTime(QDate(2026, 3, 14), QTime(10, 20, 30))), expected);
    }

    void takeNumber_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << QStringList{} << QStringList{} << 1;
        QTest::newRow("mixed") << QStringList{"Take_01", "Take_02", "Take_x"} << QStringList{"Take_09.txt"} << 3;
        QTest::newRow("gap") << QStringList{"Take_01", "Take_05"} << QStringList{} << 6;
        QTest::newRow("zero only") << QStringList{"Take_00"} << QStringList{} << 1;
        QTest::newRow("three digits") << QStringList{"Take_123"} << QStringList{} << 124;
    }
    void takeNumber()
    {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, files);
        QFETCH(int, expected);
        QTemporaryDir dir;
        for (const QString &f : folders)
            QVERIFY(QDir(dir.path()).mkdir(f));
        for (const QString &f : files) {
            QFile file(dir.filePath(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(TakeNaming::nextTakeNumber(dir.path()), expected);
    }

    void timecode_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "00:00:00:00";
        QTest::newRow("last frame of a second") << qint64(999) << "00:00:00:29";
        QTest::newRow("1:02:03.999") << qint64(3723999) << "01:02:03:29";
        QTest::newRow("negative") << qint64(-5) << "00:00:00:00";
    }
    void timecode()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, expected);
        QCOMPARE(TakeNaming::timecode(ms), expected);
    }

    void startBuildsFoldersSettingsAndCuts()
    {
        Rig rig;
        rig.addCamera(3, 1280, 720);
        rig.addCamera(1, 0, 0);
        rig.separateAudio = {1};
        rig.params.activeSourceId = 2;
        rig.params.quality.rateControlMode = "CQP";
        rig.params.quality.cqpLevel = 23;
        rig.params.quality.colorSpace = "Rec.2020";
        rig.params.quality.useHevc = true;
        rig.params.quality.encoderName = "libx265";
        rig.params.quality.encoderProfile = "Main";
        rig.params.quality.lookahead = true;
        rig.params.width = 1280;
        rig.params.height = 720;
        QSignalSpy recordingSpy(rig.session.get(), &RecordingSession::isRecordingChanged);
        QVERIFY(rig.session->startRecording());
        QCOMPARE(recordingSpy.count(), 1);
        const QString take = rig.params.recordingPath + "/Interview/Take_01";
        QCOMPARE(rig.session->takeFolder(), take);
        QVERIFY(QFile::exists(take + "/Channel_01_Audio.wav"));
        QVERIFY(QFile::exists(take + "/Master_Audio_Output.wav"));
        QCOMPARE(rig.session->videoFilePaths().value(3), take + "/Camera_03.mp4");
        QCOMPARE(rig.session->audioFilePaths().value(1), take + "/Channel_01_Audio.wav");
        // 10:20:30.250 at 30 fps: the frame that began 7.5 frames into the second.
        QCOMPARE(rig.session->recordingStartTimecode(), QString("10:20:30:07"));
        QCOMPARE(rig.session->recordingStartFrame(), qint64((10 * 3600 + 20 * 60 + 30) * 30 + 7));
        // Every camera file starts on that label, given before its first frame.
        for (const auto &[id, encoder] : rig.doubles) {
            QCOMPARE(encoder->startTimecodes, std::vector<std::string>{"10:20:30:07"});
            QVERIFY(encoder->settings.startTimecodeFollows);
        }
        QCOMPARE(rig.session->cutList(), (QList<CutEntry>{{2, 0}}));
        // The audio starts at the take's one start instant.
        QCOMPARE(rig.audioStartNs, rig.session->recordingStartClock());
        // The WAV files start on the same label: the start frame's first
        // sample since midnight, 1600 samples a frame at 30 fps.
        QCOMPARE(rig.audioLabels.timeReference, quint64((10 * 3600 + 20 * 60 + 30) * 30 + 7) * 1600);
        QCOMPARE(rig.audioLabels.project, std::string("Interview"));
        QCOMPARE(rig.audioLabels.take, std::string("Take_01"));
        QCOMPARE(rig.audioLabels.rateNumerator, 30);
        QCOMPARE(rig.audioLabels.rateDenominator, 1);
        QVERIFY(!rig.audioLabels.dropFrame);
        QCOMPARE(rig.audioLabels.originationDate, std::string("2026-03-14"));
        QCOMPARE(rig.audioLabels.originationTime, std::string("10:20:30"));
        const EncoderSettings &s3 = rig.doubles[3]->settings;
        QCOMPARE(QString::fromStdWString(s3.outputPath), take + "/Camera_03.mp4");
        QCOMPARE(s3.width, 1280);
        QCOMPARE(s3.height, 720);
        QCOMPARE(s3.fps, 30.0);
        QCOMPARE(s3.profile, std::string("Main"));
        QVERIFY(s3.lookahead);
        QCOMPARE(s3.rateControl, 2);
        QCOMPARE(s3.cqpLevel, 23);
        QVERIFY(s3.useHevc);
        QCOMPARE(s3.encoderName, std::string("libx265"));
        QCOMPARE(s3.colorSpace, std::wstring(L"Rec.2020"));
        QCOMPARE(rig.doubles[1]->settings.width, 1280); // every camera at the take's size
        QCOMPARE(rig.doubles[1]->settings.height, 720);
        QCOMPARE(rig.channelCalls.size(), 4);
        QVERIFY(!rig.session->startRecording()); // already recording: nothing
        QCOMPARE(recordingSpy.count(), 1);
        rig.session->stopRecording();
        QVERIFY(rig.session->startRecording());
        QCOMPARE(rig.session->takeFolder(), rig.params.recordingPath + "/Interview/Take_02");
    }

    // Every camera frame reaches the file once, in order, at its time, however
    // the camera's clock lies against the take's grid and whatever the
    // capture and GUI threads do; only a real rate difference repeats or
    // drops frames, and each is counted. 10 s takes (300 slots).
    void everyCameraFrameOnce_data()
    {
        QTest::addColumn<double>("fps");
        QTest::addColumn<double>("nominalFps"); // the rate the camera reports; 0: none
        QTest::addColumn<double>("phase");
        QTest::addColumn<int>("jitterMs");
        QTest::addColumn<int>("stallMs");    // capture thread holds its frames back, from 3 s on
        QTest::addColumn<int>("guiBlockMs"); // the GUI thread's clock does not tick, from 5 s on
        QTest::addColumn<int>("repeats");
        QTest::addColumn<int>("drops");
        QTest::newRow("in step") << 30.0 << 30.0 << 0.0 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("half a frame apart") << 30.0 << 30.0 << 0.5 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("just under half a frame, jittered") << 30.0 << 30.0 << 0.45 << 5 << 0 << 0 << 0 << 0;
        QTest::newRow("jitter 5 ms") << 30.0 << 30.0 << 0.2 << 5 << 0 << 0 << 0 << 0;
        QTest::newRow("jitter 5 ms, rate unknown") << 30.0 << 0.0 << -0.3 << 5 << 0 << 0 << 0 << 0;
        QTest::newRow("capture thread stalls 500 ms") << 30.0 << 30.0 << 0.3 << 2 << 500 << 0 << 0 << 0;
        QTest::newRow("GUI thread blocked 2 s") << 30.0 << 30.0 << 0.1 << 2 << 0 << 2000 << 0 << 0;
        QTest::newRow("25 fps camera") << 25.0 << 25.0 << 0.0 << 0 << 0 << 0 << 50 << 0;
        QTest::newRow("25 fps camera, jittered") << 25.0 << 25.0 << 0.3 << 5 << 0 << 0 << 50 << 0;
        QTest::newRow("25 fps camera, rate unknown") << 25.0 << 0.0 << 0.3 << 2 << 0 << 0 << 50 << 0;
        QTest::newRow("1 % slow camera") << 29.7 << 30.0 << 0.0 << 2 << 0 << 0 << 3 << 0;
        QTest::newRow("60 fps camera") << 60.0 << 60.0 << 0.0 << 0 << 0 << 0 << 0 << 300;
    }
    void everyCameraFrameOnce()
    {
        QFETCH(double, fps);
        QFETCH(double, nominalFps);
        QFETCH(double, phase);
        QFETCH(int, jitterMs);
        QFETCH(int, stallMs);
        QFETCH(int, guiBlockMs);
        QFETCH(int, repeats);
        QFETCH(int, drops);
        Rig rig;
        CameraScript script;
        script.fps = fps;
        script.nominalFps = nominalFps;
        script.phase = phase;
        script.jitterNs = int64_t(jitterMs) * kMs;
        rig.addCamera(1, 32, 24, script);
        rig.addCamera(2, 32, 24); // an ordinary camera beside it
        rig.advance(100);
        QVERIFY(rig.session->startRecording());
        const int64_t start = rig.session->recordingStartClock();
        rig.advance(3000);
        rig.scripts[1].holding = stallMs > 0;
        rig.advance(std::max(stallMs, 1));
        rig.scripts[1].holding = false;
        rig.advance(2000 - std::max(stallMs, 1));
        rig.advance(std::max(guiBlockMs, 1), guiBlockMs > 0 ? 0 : 5);
        rig.advance(5000 - std::max(guiBlockMs, 1));
        rig.session->stopRecording();

        const RecordingEncoder::File file = rig.file(1);
        QCOMPARE(int(file.values.size()), 300);
        QCOMPARE(int(rig.file(2).values.size()), 300);
        QCOMPARE(rig.file(2).values, counting(rig.file(2).values[0], 300));
        QVERIFY2(std::abs(file.repeated - repeats) <= std::max(1, repeats / 25),
                 qPrintable(QString("%1 repeats, %2 expected").arg(file.repeated).arg(repeats)));
        const QVariantMap camera1 = rig.session->cameraTelemetry().value(0).toMap();
        const int64_t dropped = camera1.value("dropped").toLongLong();
        QVERIFY2(std::abs(dropped - drops) <= std::max(1, drops / 25),
                 qPrintable(QString("%1 drops, %2 expected").arg(dropped).arg(drops)));
        // In order, each camera frame once; each one in the slot of its
        // capture time (within a frame and a bit).
        const double period = 1e9 / fps;
        const double slotsPerFrame = 30.0 / fps;
        int previous = -1;
        int64_t frameOfPrevious = -1;
        for (size_t slot = 0; slot < file.values.size(); ++slot) {
            const int value = file.values[slot];
            if (value == previous)
                continue; // a repeat
            // The camera frame behind the value: the one after the previous
            // (plus what a faster camera dropped).
            int64_t frame = frameOfPrevious < 0
                ? std::max<int64_t>(0, int64_t(std::floor(double(start - rig.cameraEpoch) / period - phase)) - 2)
                : frameOfPrevious + 1;
            while (int(frame % 256) != value)
                ++frame;
            if (drops == 0 && frameOfPrevious >= 0)
                QVERIFY2(frame == frameOfPrevious + 1, qPrintable(QString("slot %1 skips a camera frame").arg(slot)));
            const double position = (double(rig.cameraEpoch - start) + (double(frame) + phase) * period) / 1e9 * 30.0;
            // A camera that does not tell its rate is followed from its
            // first frames on, so its first half second may lag a little more.
            const double unknownRate = nominalFps > 0.0 ? 0.0 : 0.5;
            QVERIFY2(std::abs(position - double(slot)) <= 1.0 + slotsPerFrame * 0.25 + jitterMs * 0.03 + unknownRate,
                     qPrintable(QString("camera frame %1 (at %2) in slot %3").arg(frame).arg(position).arg(slot)));
            previous = value;
            frameOfPrevious = frame;
        }
        QCOMPARE(rig.session->cameraTelemetry().size(), 2);
        QCOMPARE(camera1.value("channel").toInt(), 1);
        QCOMPARE(camera1.value("written").toLongLong(), 300);
        QCOMPARE(camera1.value("repeated").toLongLong(), file.repeated);
        QCOMPARE(camera1.value("dropped").toLongLong(), dropped);
        QCOMPARE(rig.session->droppedFrames(), int(file.repeated + dropped));
        QCOMPARE(rig.session->framesWritten(), 300);
        // The WAV files end where the camera files do.
        QCOMPARE(rig.audioEndNs - rig.audioStartNs, int64_t(10000) * kMs);
        QCOMPARE(rig.exports.value(0).durationMs, 10000);
    }

    // A camera that delivers nothing for 5 s: its last picture stays in the
    // file (counted as repeats) while the take goes on, and its frames
    // continue where the camera is when it comes back.
    void silentCameraKeepsItsPicture()
    {
        Rig rig;
        rig.addCamera(1, 16, 16);
        rig.advance(50);
        QVERIFY(rig.session->startRecording());
        rig.advance(2000);
        rig.scripts[1].silent = true;
        rig.advance(3000);
        // After two seconds of silence the file already holds the frozen picture.
        const RecordingEncoder::File during = rig.file(1);
        QVERIFY2(during.values.size() >= 60 + 30, qPrintable(QString::number(during.values.size())));
        rig.advance(2000);
        rig.scripts[1].silent = false;
        rig.advance(3000);
        rig.session->stopRecording();
        const RecordingEncoder::File file = rig.file(1);
        QCOMPARE(int(file.values.size()), 300);
        QCOMPARE(file.repeated, 150);
        QCOMPARE(file.dropped, 0);
        QCOMPARE(rig.session->droppedFrames(), 150);
        // The picture after the silence is the camera's frame of that moment.
        QCOMPARE(int(uint8_t(file.values[211] - file.values[210])), 151);
    }

    // A take that ends between two slots: the files, the WAV end and the
    // timeline all hold the same whole number of frames.
    void takeEndsOnTheGrid()
    {
        Rig rig;
        rig.addCamera(1, 16, 16);
        rig.advance(10);
        QVERIFY(rig.session->startRecording());
        rig.advance(1000);
        rig.mono += 25 * kMs; // 1.025 s: 30.75 slots, 31 frames
        rig.session->stopRecording();
        QCOMPARE(int(rig.file(1).values.size()), 31);
        QCOMPARE(rig.session->framesWritten(), 31);
        QCOMPARE(rig.audioEndNs - rig.audioStartNs, std::llround(31 * 1e9 / 30));
        QCOMPARE(rig.exports.value(0).durationMs, 1033);
    }

    void framesAreSharedNotCopied()
    {
        Rig rig;
        ScriptedCamera &camera = rig.addCamera(1, 64, 48);
        rig.advance(50);
        QVERIFY(rig.session->startRecording());
        rig.advance(200);
        rig.session->stopRecording();
        const RecordingEncoder &encoder = *rig.doubles[1];
        // The encoder got the camera's own buffers: nothing was copied for it.
        QCOMPARE(camera.copies, 0);
        QCOMPARE(encoder.bytes, int64_t(6) * 64 * 48 * 4);
        QCOMPARE(rig.file(1).values, counting(rig.file(1).values[0], 6));
    }

    void takeStartsWithTheNewestFrameAndEndsTogether()
    {
        Rig rig;
        rig.addCamera(1, 16, 16);
        CameraScript late;
        late.phase = 0.4; // captured 13 ms after each of camera 1's frames
        rig.addCamera(2, 16, 16, late);
        CameraScript slowStarter;
        slowStarter.silent = true;
        rig.addCamera(3, 16, 16, slowStarter);
        rig.advance(100);
        QVERIFY(rig.session->startRecording());
        rig.advance(50);
        rig.scripts[3].silent = false; // its first frame comes two slots into the take
        rig.advance(950);
        rig.session->stopRecording();
        // Slot 0 of camera 1 is the frame captured at the start instant.
        QCOMPARE(int(rig.file(1).values[0]), 3);
        for (int id : {1, 2, 3})
            QCOMPARE(int(rig.file(id).values.size()), 30);
        // Every file starts at 0: the late camera's first picture fills the slots before it.
        QCOMPARE(rig.file(3).values[0], rig.file(3).values[2]);
        QCOMPARE(rig.file(3).repeated, 2);
        QCOMPARE(rig.doubles[3]->indices.front(), 2);
    }

    // Pictures the encoder has no room for in the take's last moments (a full
    // queue) are lost and counted, but the file still runs to the take's last
    // slot on repeats of the picture before them.
    void fileRunsToTheEndWhenTheLastPicturesAreRefused()
    {
        Rig rig;
        rig.addCamera(1, 16, 16);
        rig.advance(100);
        QVERIFY(rig.session->startRecording());
        rig.advance(900);
        rig.doubles[1]->refusePictures = true;
        rig.advance(100);
        rig.session->stopRecording();
        const RecordingEncoder::File file = rig.file(1);
        QCOMPARE(int(file.values.size()), 30);
        QVERIFY(rig.doubles[1]->droppedInEncoder >= 2);
        QCOMPARE(file.repeated, rig.doubles[1]->droppedInEncoder);
        const QVariantMap counted = rig.session->cameraTelemetry().value(0).toMap();
        QCOMPARE(counted.value("written").toLongLong(), 30);
        QCOMPARE(counted.value("repeated").toLongLong(), file.repeated);
        QCOMPARE(counted.value("dropped").toLongLong(), rig.doubles[1]->droppedInEncoder);
    }

    // The interface reacts to the stop before the take is closed; frames the
    // cameras deliver meanwhile lie beyond the take's end and stay out of
    // the files, however long the interface takes.
    void framesDuringTheStopStayOut()
    {
        Rig rig;
        rig.addCamera(1, 16, 16);
        rig.advance(100);
        QVERIFY(rig.session->startRecording());
        rig.advance(1000);
        QObject::connect(rig.session.get(), &RecordingSession::isRecordingChanged, rig.session.get(), [&] {
            if (!rig.session->isRecording())
                rig.advance(200, 0); // a busy interface: the cameras go on, the clock does not tick
        });
        rig.session->stopRecording();
        QCOMPARE(rig.session->framesWritten(), int64_t(30));
        QCOMPARE(int(rig.file(1).values.size()), 30);
        QCOMPARE(rig.session->cameraTelemetry().value(0).toMap().value("written").toLongLong(), 30);
    }

    void clockIsMonotonic()
    {
        Rig rig;
        rig.addCamera(1, 16, 16);
        QVERIFY(rig.session->startRecording());
        // Across midnight and a backwards step of the wall clock.
        rig.local = QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59, 900));
        rig.advance(1000);
        rig.local = rig.local.addSecs(-3600);
        rig.advance(1000);
        QCOMPARE(rig.session->timecode(), QString("00:00:02:00"));
        QCOMPARE(rig.session->framesWritten(), 60);
        rig.session->stopRecording();
        QCOMPARE(int(rig.file(1).values.size()), 60);
    }

    void cutList()
    {
        Rig rig;
        rig.addCamera(1, 16, 16);
        rig.params.activeSourceId = 1;
        QVERIFY(rig.session->startRecording());
        rig.advance(5500, 50);
        rig.session->onActiveSourceChanged(2);
        rig.session->onActiveSourceChanged(2); // already active
        rig.session->onActiveSourceChanged(5); // no such channel
        rig.advance(4500, 50);
        rig.session->onActiveSourceChanged(1);
        QCOMPARE(rig.session->cutList(), (QList<CutEntry>{{1, 0}, {2, 5500}, {1, 10000}}));
        rig.session->stopRecording();
        rig.session->onActiveSourceChanged(3); // not recording: nothing
        QCOMPARE(rig.session->cutList().size(), 3);
        QCOMPARE(rig.exports.size(), 1);
        QCOMPARE(rig.exports[0].cuts, rig.session->cutList());
        QCOMPARE(rig.exports[0].durationMs, 10000);
        QCOMPARE(rig.exports[0].sessionName, QString("Interview"));
    }

    void stopOrderAndShortTake()
    {
        Rig rig;
        rig.addCamera(1, 16, 16);
        QVERIFY(rig.session->startRecording());
        rig.mono += 500'000; // 0.5 ms
        LogCapture log;
        rig.session->stopRecording();
        QCOMPARE(rig.doubles[1]->stops, 1);
        QCOMPARE(rig.exports.size(), 1);
        QCOMPARE(rig.exports[0].durationMs, 1000);
        QCOMPARE(rig.exports[0].videoFilePaths.value(1), rig.session->videoFilePaths().value(1));
        QCOMPARE(rig.channelCalls.mid(4), (QList<QPair<int, bool>>{{1, false}, {2, false}, {3, false}, {4, false}}));
        QVERIFY(log.lines().contains("[ApplicationManager] stopRecording() triggered."));
        QVERIFY(log.lines().contains("[ApplicationManager] RECORDING STOPPED"));
        QVERIFY(!rig.master->isOpen());
        log.clear();
        rig.session->stopRecording(); // idle: nothing at all
        QCOMPARE(log.lines(), QStringList{});
        QCOMPARE(rig.exports.size(), 1);
        QCOMPARE(rig.doubles[1]->stops, 1);
    }

    // With the setting on, every camera file gets the master mix's format
    // and the blocks the audio side hands over, up to the end of the audio,
    // which the stop completes before the encoders; the feed ends with the take.
    void cameraFilesGetTheProgramAudio_data()
    {
        QTest::addColumn<bool>("feeds");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<int>("sampleRate");
        QTest::newRow("on") << true << true << 48000;
        QTest::newRow("setting off") << true << false << 0;
        QTest::newRow("nothing to feed it") << false << true << 0;
    }
    void cameraFilesGetTheProgramAudio()
    {
        QFETCH(bool, feeds);
        QFETCH(bool, setting);
        QFETCH(int, sampleRate);
        Rig rig(feeds);
        rig.params.quality.audioInCameraFiles = setting;
        rig.programAudioAtStop = 800;
        rig.addCamera(1, 16, 16);
        rig.addCamera(2, 16, 16);
        QVERIFY(rig.session->startRecording());
        for (const auto &[id, encoder] : rig.doubles) {
            QCOMPARE(encoder->settings.audioSampleRate, sampleRate);
            QCOMPARE(encoder->settings.audioChannels, 2);
        }
        QCOMPARE(bool(rig.programAudio), sampleRate > 0);
        if (rig.programAudio) {
            const std::vector<float> block(1200 * 2, 0.5f);
            rig.programAudio(block.data(), 1200);
        }
        rig.mono += 100'000'000;
        rig.session->stopRecording();
        for (const auto &[id, encoder] : rig.doubles) {
            QCOMPARE(encoder->stops, 1);
            QCOMPARE(encoder->audioFramesAtStop, sampleRate > 0 ? 2000 : 0);
        }
        QCOMPARE(rig.programAudioSinks, sampleRate > 0 ? (QList<bool>{true, false}) : feeds ? QList<bool>{false} : QList<bool>{});
        QVERIFY(!rig.programAudio);
    }

    void encoderFailureLeavesOthersRecording_data()
    {
        QTest::addColumn<bool>("atTheTimecode");
        QTest::newRow("open fails") << false;
        QTest::newRow("start timecode refused") << true;
    }
    void encoderFailureLeavesOthersRecording()
    {
        QFETCH(bool, atTheTimecode);
        Rig rig;
        rig.addCamera(1, 16, 16);
        rig.addCamera(2, 16, 16);
        (atTheTimecode ? rig.refusingTimecode : rig.failingEncoder)[2] = true;
        LogCapture log;
        QVERIFY(rig.session->startRecording());
        QVERIFY(log.lines().contains("[ApplicationManager] Failed to start Video Encoder for channel 2"));
        QCOMPARE(rig.session->encoders().size(), size_t(1));
        QVERIFY(!rig.session->videoFilePaths().contains(2));
        rig.advance(100);
        QCOMPARE(rig.doubles[1]->indices, (std::vector<int64_t>{0, 1, 2})); // the newest waits for the next
    }

    void takeThatCannotOpenAnythingDoesNotStart_data()
    {
        QTest::addColumn<bool>("pathIsFile");
        QTest::addColumn<QString>("notice");
        QTest::newRow("take folder") << true << "cannot create the take folder";
        QTest::newRow("no file") << false << "no file could be opened";
    }
    void takeThatCannotOpenAnythingDoesNotStart()
    {
        QFETCH(bool, pathIsFile);
        QFETCH(QString, notice);
        Rig rig;
        if (pathIsFile) {
            QFile blocker(rig.params.recordingPath);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            rig.addCamera(1, 16, 16);
        } else {
            rig.audioFails = true; // and no camera
        }
        QSignalSpy recordingSpy(rig.session.get(), &RecordingSession::isRecordingChanged);
        QSignalSpy noticeSpy(rig.session.get(), &RecordingSession::recordingNotice);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Recording did not start"));
        if (!pathIsFile)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Failed to start Master WAV"));
        QVERIFY(!rig.session->startRecording());
        QVERIFY(!rig.session->isRecording());
        QCOMPARE(recordingSpy.count(), 0);
        QCOMPARE(noticeSpy.count(), 1);
        QVERIFY2(noticeSpy[0][0].toString().contains(notice), qPrintable(noticeSpy[0][0].toString()));
        if (!pathIsFile) // the empty take folder does not use up a number
            QVERIFY(!QDir(rig.params.recordingPath + "/Interview/Take_01").exists());
        QVERIFY(rig.channelCalls.isEmpty());
    }

    void countdown()
    {
        Rig rig;
        rig.addCamera(1, 16, 16);
        QSignalSpy arming(rig.session.get(), &RecordingSession::armingStateChanged);
        rig.session->armRecording();
        rig.session->armRecording(); // one countdown
        QCOMPARE(arming.count(), 1);
        QCOMPARE(rig.session->countdownSeconds(), 3);
        rig.session->onCountdownTimeout();
        QCOMPARE(rig.session->countdownSeconds(), 2);
        rig.session->cancelArming();
        QVERIFY(!rig.session->isArming());
        QCOMPARE(rig.session->countdownSeconds(), 2);
        rig.session->armRecording();
        QCOMPARE(rig.session->countdownSeconds(), 3);
        rig.session->onCountdownTimeout();
        rig.session->onCountdownTimeout();
        QVERIFY(!rig.session->isRecording());
        rig.session->onCountdownTimeout();
        QVERIFY(rig.session->isRecording());
        QVERIFY(!rig.session->isArming());
        QCOMPARE(rig.session->countdownSeconds(), 1);
        rig.session->stopRecording();

        // Armed on the desk, started and stopped from the phone within 3 s:
        // the countdown's end must not start another take.
        rig.session->armRecording();
        QVERIFY(rig.session->startRecording());
        rig.session->onCountdownTimeout();
        rig.session->stopRecording();
        rig.session->onCountdownTimeout();
        rig.session->onCountdownTimeout();
        QVERIFY(!rig.session->isArming());
        QVERIFY(!rig.session->isRecording());
        QCOMPARE(rig.exports.size(), 2);
    }

    void countdownRunsOnItsTimer()
    {
        Rig rig;
        rig.addCamera(1, 16, 16);
        QSignalSpy recording(rig.session.get(), &RecordingSession::isRecordingChanged);
        rig.session->armRecording();
        QTRY_VERIFY_WITH_TIMEOUT(rig.session->isRecording(), 4500);
        rig.session->stopRecording();
    }

    void setBitrateReachesEveryEncoder()
    {
        Rig rig;
        rig.addCamera(1, 16, 16);
        rig.addCamera(4, 16, 16);
        QVERIFY(rig.session->startRecording());
        QSignalSpy notices(rig.session.get(), &RecordingSession::recordingNotice);
        rig.session->setBitrate(8000);
        QCOMPARE(rig.doubles[1]->bitrates, std::vector<int>{8000});
        QCOMPARE(rig.doubles[4]->bitrates, std::vector<int>{8000});
        QCOMPARE(notices.count(), 0);
        // an encoder that cannot change its rate while it records refuses,
        // and the operator is told which camera keeps its rate
        rig.doubles[4]->acceptsBitrate = false;
        rig.session->setBitrate(12000);
        QCOMPARE(rig.doubles[1]->bitrates, (std::vector<int>{8000, 12000}));
        QCOMPARE(notices.count(), 1);
        const QString notice = notices.at(0).at(0).toString();
        QVERIFY2(notice.contains("12000 kbps") && notice.contains("CAM 4") && !notice.contains("CAM 1"),
                 qPrintable(notice));
        rig.session->stopRecording();

        // the program file's encoder changes its rate with the cameras'
        rig.params.quality.programRecording = true;
        QVERIFY(rig.session->startRecording());
        rig.session->setBitrate(9000);
        QCOMPARE(rig.doubles[0]->bitrates, std::vector<int>{9000});
        rig.doubles[0]->acceptsBitrate = false;
        rig.session->setBitrate(10000);
        QCOMPARE(notices.count(), 2);
        QVERIFY2(notices.at(1).at(0).toString().contains("the program file"), qPrintable(notices.at(1).at(0).toString()));
    }

    // The real encoders: libx264 takes a new rate while it records, libx265
    // cannot (its FFmpeg wrapper has no way to reconfigure a running encoder)
    // and refuses with a notice.
    void setBitrateReachesRealEncoders()
    {
        Rig rig;
        rig.realEncoders = true;
        rig.params.width = 160;
        rig.params.height = 90;
        rig.addCamera(1, 160, 90);
        rig.advance(10);
        QSignalSpy notices(rig.session.get(), &RecordingSession::recordingNotice);
        QVERIFY(rig.session->startRecording());
        rig.advance(100, 5, true);
        rig.session->setBitrate(9000);
        QCOMPARE(notices.count(), 0);
        rig.session->stopRecording();

        rig.params.quality.encoderName = "libx265";
        rig.params.quality.useHevc = true;
        QVERIFY(rig.session->startRecording());
        rig.advance(100, 5, true);
        rig.session->setBitrate(9000);
        QCOMPARE(notices.count(), 1);
        QVERIFY2(notices.at(0).at(0).toString().contains("CAM 1"), qPrintable(notices.at(0).at(0).toString()));
        rig.session->stopRecording();
    }

    void telemetryLogAndCsv()
    {
        Rig rig;
        rig.addCamera(1, 100, 100);
        CameraScript european;
        european.fps = 25.0;
        rig.addCamera(2, 100, 100, european);
        const QString csv = rig.dir.filePath("perf_log.csv");
        rig.session->setPerfLogFilePath(csv);
        QSignalSpy metrics(rig.session.get(), &RecordingSession::performanceMetricsChanged);
        QVERIFY(rig.session->startRecording());
        rig.advance(2000);
        rig.doubles[2]->droppedInEncoder = 4;
        rig.audioBytes = 2 * 192000; // two seconds of the master WAV
        LogCapture log;
        rig.session->updatePerformanceMetrics();
        // The slowest camera's rate; each camera's own figures.
        QVERIFY2(std::abs(rig.session->currentFps() - 25.0) <= 0.5, qPrintable(QString::number(rig.session->currentFps())));
        const QVariantList telemetry = rig.session->cameraTelemetry();
        QCOMPARE(telemetry.size(), 2);
        const QVariantMap cam1 = telemetry[0].toMap(), cam2 = telemetry[1].toMap();
        QVERIFY(std::abs(cam1.value("fps").toDouble() - 30.0) <= 0.5);
        QCOMPARE(cam1.value("repeated").toLongLong(), 0);
        QCOMPARE(cam1.value("dropped").toLongLong(), 0);
        const RecordingEncoder::File file2 = rig.file(2);
        QVERIFY2(file2.repeated >= 9 && file2.repeated <= 11, qPrintable(QString::number(file2.repeated)));
        QCOMPARE(cam2.value("repeated").toLongLong(), file2.repeated);
        QCOMPARE(cam2.value("dropped").toLongLong(), 4);
        QCOMPARE(cam2.value("written").toLongLong(), qint64(file2.values.size()));
        // The newest frame waits for its successor before it goes to the encoder.
        QCOMPARE(cam2.value("delivered").toLongLong(), qint64(file2.values.size()) - file2.repeated + 1);
        QCOMPARE(rig.session->droppedFrames(), int(file2.repeated + 4));
        // Frames of 40000 bytes in 2 s (the doubles count pixel bytes), plus the WAV bytes.
        QCOMPARE(rig.session->diskWriteSpeedMBs(),
                 double(rig.doubles[1]->bytes + rig.doubles[2]->bytes + 2 * 192000) / 2.0 / 1e6);
        QVERIFY(metrics.count() >= 2);
        const QString rec = log.lines().filter("REC").value(0);
        QVERIFY2(QRegularExpression(QString("^\\[ApplicationManager\\] REC 00:00:02:00 FPS: 2[45]\\.\\d DROPS: %1 WRITE: \\d+\\.\\d\\d MB/s$")
                                        .arg(rig.session->droppedFrames()))
                     .match(rec)
                     .hasMatch(),
                 qPrintable(rec));
        // The camera past 1 % of repeats and drops is named; the other is not.
        QCOMPARE(log.lines().filter("CAM 2 repeated").size(), 1);
        QCOMPARE(log.lines().filter("CAM 1 repeated").size(), 0);
        rig.session->stopRecording();
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QString header = "time,timecode,fps,dropped_frames,write_mbs";
        for (int id = 1; id <= 4; ++id)
            header += QString(",cam%1_fps,cam%1_delivered,cam%1_written,cam%1_repeated,cam%1_dropped,cam%1_queued").arg(id);
        QCOMPARE(rows.value(0), header);
        QCOMPARE(rows.size(), 3);
        const QStringList fields = rows[1].split(',');
        QCOMPARE(fields.size(), 5 + 4 * 6);
        QCOMPARE(fields[1], QString("00:00:02:00"));
        QCOMPARE(fields[3].toInt(), int(file2.repeated + 4));
        QCOMPARE(fields[5 + 6 + 3].toLongLong(), file2.repeated); // cam2_repeated
        QCOMPARE(fields[5 + 6 + 4].toLongLong(), 4);              // cam2_dropped
        QCOMPARE(fields.mid(5 + 12), QStringList(12, QString())); // no camera on 3 and 4
    }

    // The warning names a camera whose encoder queue keeps growing for more
    // than 2 s, and goes once the encoder has caught up.
    void encoderFallingBehindIsShown()
    {
        Rig rig;
        rig.addCamera(1, 16, 16);
        rig.addCamera(2, 16, 16);
        QSignalSpy warnings(rig.session.get(), &RecordingSession::recordingWarningChanged);
        QVERIFY(rig.session->startRecording());
        // Growing for 1.5 s only: no warning.
        for (int i = 0; i < 6; ++i) {
            rig.doubles[2]->queueDepth += 2;
            rig.advance(250);
        }
        rig.doubles[2]->queueDepth = 0;
        rig.advance(500);
        QCOMPARE(rig.session->recordingWarning(), QString());
        LogCapture log;
        for (int i = 0; i < 10; ++i) {
            rig.doubles[2]->queueDepth += 2;
            rig.advance(250);
        }
        QCOMPARE(rig.session->recordingWarning(), QString("Encoder falling behind: CAM 2"));
        QCOMPARE(log.lines().filter("The encoder of CAM 2 cannot keep up").size(), 1);
        rig.session->updatePerformanceMetrics();
        QVERIFY(rig.session->cameraTelemetry()[1].toMap().value("fallingBehind").toBool());
        QVERIFY(!rig.session->cameraTelemetry()[0].toMap().value("fallingBehind").toBool());
        rig.doubles[2]->queueDepth = 0;
        rig.advance(500);
        QCOMPARE(rig.session->recordingWarning(), QString());
        QCOMPARE(warnings.count(), 2);
        rig.session->stopRecording();
    }

    void writeSpeedOfAnAudioOnlyTake()
    {
        Rig rig;
        QVERIFY(rig.session->startRecording());
        QVERIFY(rig.session->encoders().empty());
        rig.advance(1000);
        rig.audioBytes = 192000; // 1 s of 48 kHz stereo 16-bit
        rig.session->updatePerformanceMetrics();
        QCOMPARE(rig.session->diskWriteSpeedMBs(), 0.192);
        QCOMPARE(rig.session->currentFps(), 0.0);
        rig.session->stopRecording();
    }

    // Outside a take currentFps is the slowest rate a running camera
    // delivered over the interval; a camera is counted once it has been seen
    // at both ends of one.
    void cameraRateOutsideATake()
    {
        Rig rig;
        QSignalSpy metrics(rig.session.get(), &RecordingSession::performanceMetricsChanged);
        const auto interval = [&rig](std::initializer_list<std::pair<int, uint64_t>> deliveries) {
            rig.advance(2000, 500);
            for (const auto &[id, frames] : deliveries)
                rig.cameras.at(id)->extraDelivered += frames;
            rig.session->updatePerformanceMetrics();
            return rig.session->currentFps();
        };
        CameraScript counted; // the test says what it delivered
        counted.silent = true;
        QCOMPARE(interval({}), 0.0); // no camera at all
        rig.addCamera(1, 16, 16, counted);
        rig.cameras[1]->extraDelivered = 500;
        QCOMPARE(interval({}), 0.0); // first seen: no interval yet
        QCOMPARE(interval({{1, 60}}), 30.0);
        QCOMPARE(metrics.count(), 1);
        rig.addCamera(2, 16, 16, counted);
        QCOMPARE(interval({{1, 60}, {2, 30}}), 30.0); // channel 2 new
        QCOMPARE(interval({{1, 60}, {2, 30}}), 15.0); // a stalling camera shows its real rate
        QCOMPARE(metrics.count(), 2);
        // A camera replaced on its channel starts over, whatever its counter says.
        rig.addCamera(1, 16, 16, counted);
        rig.cameras[1]->extraDelivered = 900;
        QCOMPARE(interval({{2, 30}}), 15.0);
        QCOMPARE(interval({{1, 50}, {2, 40}}), 20.0);

        // Right after a take the cameras' rate is measured again.
        QVERIFY(rig.session->startRecording());
        rig.advance(1000);
        rig.session->updatePerformanceMetrics();
        rig.session->stopRecording();
        QCOMPARE(interval({{1, 60}, {2, 60}}), 30.0);

        rig.cameras.clear();
        QCOMPARE(interval({}), 0.0);
    }

    // The take's rate is every file's rate, exactly; a camera at another
    // rate is mapped onto it by its capture times, its repeats and drops
    // counted. The timelines get the same rate. 2 s takes, real encoders.
    void takeRateIsTheFilesRate_data()
    {
        QTest::addColumn<int>("numerator"); // the take's rate; 0: Auto
        QTest::addColumn<int>("denominator");
        QTest::addColumn<double>("cameraFps");
        QTest::addColumn<double>("otherCameraFps"); // a second camera; 0: none
        QTest::addColumn<QString>("fileRate");      // r_frame_rate and avg_frame_rate
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("timebase");
        QTest::addColumn<bool>("ntsc");
        QTest::addColumn<QString>("displayFormat");
        QTest::addColumn<int>("repeats");
        QTest::addColumn<int>("drops");
        QTest::newRow("30, 30 fps camera") << 30 << 1 << 30.0 << 0.0 << "30/1" << 60 << 30 << false << "NDF" << 0 << 0;
        QTest::newRow("30, 25 fps camera") << 30 << 1 << 25.0 << 0.0 << "30/1" << 60 << 30 << false << "NDF" << 10 << 0;
        QTest::newRow("25, 25 fps camera") << 25 << 1 << 25.0 << 0.0 << "25/1" << 50 << 25 << false << "NDF" << 0 << 0;
        QTest::newRow("25, 30 fps camera") << 25 << 1 << 30.0 << 0.0 << "25/1" << 50 << 25 << false << "NDF" << 0 << 10;
        QTest::newRow("50, 25 fps camera") << 50 << 1 << 25.0 << 0.0 << "50/1" << 100 << 50 << false << "NDF" << 50 << 0;
        QTest::newRow("23.976, 25 fps camera")
            << 24000 << 1001 << 25.0 << 0.0 << "24000/1001" << 48 << 24 << true << "NDF" << 0 << 2;
        QTest::newRow("29.97, 30 fps camera")
            << 30000 << 1001 << 30.0 << 0.0 << "30000/1001" << 60 << 30 << true << "DF" << 0 << 0;
        QTest::newRow("59.94, 60 fps camera")
            << 60000 << 1001 << 60.0 << 0.0 << "60000/1001" << 120 << 60 << true << "DF" << 0 << 0;
        QTest::newRow("60, 30 fps camera") << 60 << 1 << 30.0 << 0.0 << "60/1" << 120 << 60 << false << "NDF" << 60 << 0;
        QTest::newRow("Auto, 25 fps camera") << 0 << 0 << 25.0 << 0.0 << "25/1" << 50 << 25 << false << "NDF" << 0 << 0;
        QTest::newRow("Auto, the fastest of 25 and 50")
            << 0 << 0 << 25.0 << 50.0 << "50/1" << 100 << 50 << false << "NDF" << 50 << 0;
        QTest::newRow("Auto, a 29.97 fps camera")
            << 0 << 0 << 29.97 << 0.0 << "30000/1001" << 60 << 30 << true << "DF" << 0 << 0;
    }
    void takeRateIsTheFilesRate()
    {
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        QFETCH(double, cameraFps);
        QFETCH(double, otherCameraFps);
        QFETCH(QString, fileRate);
        QFETCH(int, frames);
        QFETCH(int, timebase);
        QFETCH(bool, ntsc);
        QFETCH(QString, displayFormat);
        QFETCH(int, repeats);
        QFETCH(int, drops);
        Rig rig;
        rig.realEncoders = true;
        rig.params.width = 320;
        rig.params.height = 180;
        rig.params.frameRate = numerator > 0 ? std::optional<FrameRate>(FrameRate{numerator, denominator}) : std::nullopt;
        CameraScript script;
        script.fps = cameraFps;
        script.phase = 0.25;
        rig.addCamera(1, 320, 180, script);
        if (otherCameraFps > 0.0) {
            CameraScript other;
            other.fps = otherCameraFps;
            rig.addCamera(2, 320, 180, other);
        }
        rig.advance(10);
        QVERIFY(rig.session->startRecording());
        const FrameRate taken = rig.session->takeFrameRate();
        QCOMPARE(QString("%1/%2").arg(taken.numerator).arg(taken.denominator), fileRate);
        rig.advance(2000, 5, true);
        rig.session->stopRecording();

        const QString file = rig.session->takeFolder() + "/Camera_01.mp4";
        QCOMPARE(MediaProbe::firstLine(MediaProbe::run("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                                  "-show_entries",
                                                                  "stream=r_frame_rate,avg_frame_rate,nb_read_frames",
                                                                  "-of", "csv=p=0", file})),
                 QString("%1,%1,%2").arg(fileRate).arg(frames));
        const QVariantMap camera = rig.session->cameraTelemetry().value(0).toMap();
        QCOMPARE(camera.value("channel").toInt(), 1);
        QCOMPARE(camera.value("written").toLongLong(), qint64(frames));
        QVERIFY2(std::abs(camera.value("repeated").toLongLong() - repeats) <= 1,
                 qPrintable(QString("%1 repeats, %2 expected").arg(camera.value("repeated").toLongLong()).arg(repeats)));
        QVERIFY2(std::abs(camera.value("dropped").toLongLong() - drops) <= 1,
                 qPrintable(QString("%1 drops, %2 expected").arg(camera.value("dropped").toLongLong()).arg(drops)));
        if (otherCameraFps > 0.0)
            QCOMPARE(MediaProbe::frameCount(rig.session->takeFolder() + "/Camera_02.mp4"), frames);

        QCOMPARE(rig.exports.size(), 1);
        const TimelineExportInput &in = rig.exports[0];
        QCOMPARE(in.sequenceWidth, 320);
        QCOMPARE(in.sequenceHeight, 180);
        const TimelineRate rate = TimelineRate::fromFrameRate(in.sequenceFps);
        QCOMPARE(rate.timebase, timebase);
        QCOMPARE(rate.ntsc, ntsc);
        QCOMPARE(rate.displayFormat(), displayFormat);
        // the timelines last as long as the files
        QCOMPARE(rate.sequenceDuration(in.durationMs), qint64(frames));

        // Every file starts on the take's start label (10:20:30.250 on the
        // rig's clock): the camera file's timecode, the timelines' start and
        // the master WAV's time reference in samples since midnight.
        const QString label = rig.session->recordingStartTimecode();
        QCOMPARE(label.contains(';'), displayFormat == QLatin1String("DF"));
        QVERIFY2(label.startsWith("10:20:") || label.startsWith("10:19:"), qPrintable(label));
        QCOMPARE(MediaProbe::firstLine(MediaProbe::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                                  "stream_tags=timecode", "-of", "csv=p=0", file})),
                 label);
        QCOMPARE(in.startTimecode, label);
        const qint64 startSample =
            Timecode::sampleOfFrame(rig.session->recordingStartFrame(), rig.session->takeTimecodeRate(), 48000);
        QCOMPARE(MediaProbe::firstLine(MediaProbe::run("ffprobe", {"-v", "error", "-show_entries", "format_tags=time_reference",
                                                                  "-of", "csv=p=0", rig.session->masterWavPath()})),
                 QString::number(startSample));
    }

    // The take's size is every file's size; a camera of another shape sits
    // in the middle between black bars.
    void takeSizeIsTheFilesSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("pillarbox"); // a 4:3 camera in a wider picture
        QTest::newRow("4K") << 3840 << 2160 << true;
        QTest::newRow("1440p") << 2560 << 1440 << true;
        QTest::newRow("1080p") << 1920 << 1080 << true;
        QTest::newRow("720p") << 1280 << 720 << true;
        QTest::newRow("480p") << 640 << 480 << false;
    }
    void takeSizeIsTheFilesSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, pillarbox);
        Rig rig;
        rig.realEncoders = true;
        rig.params.width = width;
        rig.params.height = height;
        // frames well past the first 200, so the picture is bright (value = frame number)
        rig.cameraEpoch = rig.mono - int64_t(7000) * kMs;
        rig.addCamera(1, 640, 480);
        rig.advance(10);
        QVERIFY(rig.session->startRecording());
        rig.advance(300, 5, true);
        rig.session->stopRecording();
        const QString file = rig.session->takeFolder() + "/Camera_01.mp4";
        QCOMPARE(MediaProbe::videoSummary(file), QString("h264,%1,%2,30/1,9").arg(width).arg(height));
        const std::vector<uint8_t> rgb = MediaProbe::firstFrameRgb(file);
        QCOMPARE(rgb.size(), size_t(width) * size_t(height) * 3);
        const auto green = [&](int x, int y) { return int(rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + 1]); };
        QVERIFY2(green(width / 2, height / 2) > 150, qPrintable(QString::number(green(width / 2, height / 2))));
        const int fitted = height * 4 / 3;
        const int edge = (width - fitted) / 2;
        if (pillarbox) {
            QVERIFY2(green(edge / 2, height / 2) < 20, qPrintable(QString::number(green(edge / 2, height / 2))));
            QVERIFY2(green(width - edge / 2, height / 2) < 20, "right bar");
            QVERIFY2(green(edge + 8, height / 2) > 150, "picture inside the bars");
        } else {
            QVERIFY2(green(4, height / 2) > 150, "no bars");
        }
    }

    // A camera's colour range from the source dialog decides its file's
    // range tag; "Default" leaves it to the recording setting.
    void cameraColorRangeTagsItsFile_data()
    {
        QTest::addColumn<QString>("recordingRange");
        QTest::addColumn<QString>("cameraChoice");
        QTest::addColumn<QString>("probedRange");
        QTest::newRow("default, recording limited") << "Limited (16-235)" << "Default" << "tv";
        QTest::newRow("default, recording full") << "Full (0-255)" << "Default" << "pc";
        QTest::newRow("full over limited") << "Limited (16-235)" << "Full (0-255 PC)" << "pc";
        QTest::newRow("partial over full") << "Full (0-255)" << "Partial (16-235 TV)" << "tv";
        QTest::newRow("no choice stored") << "Full (0-255)" << "" << "pc";
    }
    void cameraColorRangeTagsItsFile()
    {
        QFETCH(QString, recordingRange);
        QFETCH(QString, cameraChoice);
        QFETCH(QString, probedRange);
        Rig rig;
        rig.realEncoders = true;
        rig.params.quality.colorRange = recordingRange;
        if (!cameraChoice.isEmpty())
            rig.params.cameraColorRanges.insert(2, cameraChoice);
        rig.params.cameraColorRanges.insert(1, QStringLiteral("Partial (16-235 TV)"));
        rig.addCamera(2, 320, 180);
        rig.addCamera(1, 320, 180);
        rig.advance(10);
        QVERIFY(rig.session->startRecording());
        rig.advance(300, 33, true);
        rig.session->stopRecording();
        const QString take = rig.session->takeFolder();
        QCOMPARE(MediaProbe::colorTags(take + "/Camera_02.mp4").section(',', 0, 0), probedRange);
        QCOMPARE(MediaProbe::colorTags(take + "/Camera_01.mp4").section(',', 0, 0), QString("tv")); // its own choice
    }

    // ISO off: the camera stays live (the program can cut to it) but gets no
    // file; the timelines are built over the files there are and point at
    // no file that does not exist.
    // The program file of a real take: every frame shows the picture the
    // live camera's own file has at that frame, the live camera being the one
    // the cut list names for it; its repeats are the ones its counters tell,
    // and its audio (the master mix) lasts as long as its video. A camera at
    // another rate or size is placed and fitted as in its own file.
    void programFileFollowsTheCutList_data()
    {
        QTest::addColumn<double>("camera2Fps");
        QTest::addColumn<int>("camera3Width");
        QTest::addColumn<int>("container");
        QTest::addColumn<QString>("extension");
        QTest::newRow("same rate, MP4") << 30.0 << 320 << int(RecordingContainer::Mp4) << "mp4";
        QTest::newRow("25 fps camera, larger camera, MKV") << 25.0 << 640 << int(RecordingContainer::Mkv) << "mkv";
    }
    void programFileFollowsTheCutList()
    {
        QFETCH(double, camera2Fps);
        QFETCH(int, camera3Width);
        QFETCH(int, container);
        QFETCH(QString, extension);
        Rig rig(true);
        rig.realEncoders = true;
        rig.params.quality.programRecording = true;
        rig.params.quality.container = RecordingContainer(container);
        rig.params.width = 320;
        rig.params.height = 180;
        rig.params.activeSourceId = 1;
        auto marked = [](double fps, double phase) {
            CameraScript script;
            script.fps = fps;
            script.phase = phase;
            script.marked = true;
            return script;
        };
        rig.addCamera(1, 320, 180, marked(30.0, 0.3));
        rig.addCamera(2, 320, 180, marked(camera2Fps, 0.6));
        rig.addCamera(3, camera3Width, camera3Width * 9 / 16, marked(30.0, 0.1));
        rig.advance(10);
        QVERIFY(rig.session->startRecording());
        QCOMPARE(rig.session->programFilePath(), rig.session->takeFolder() + "/Program." + extension);
        // A crash from here on leaves the program file to recover with the take.
        QCOMPARE(rig.session->journal().record().programFile, "Program." + extension);
        // Cuts at 1000, 1717 (half a frame and more past frame 51) and 2300 ms:
        // frames 30, 52 and 69.
        const std::vector<std::pair<int, int>> cuts{{1000, 2}, {717, 3}, {583, 1}, {700, 0}};
        for (const auto &[ms, channel] : cuts) {
            rig.advance(ms, 33, true);
            const std::vector<float> audio(size_t(ms) * 48 * 2, 0.25f);
            rig.programAudio(audio.data(), int64_t(ms) * 48);
            if (channel > 0)
                rig.session->onActiveSourceChanged(channel);
        }
        rig.session->stopRecording();
        const QString take = rig.session->takeFolder();
        const QString program = rig.session->programFilePath();
        QVERIFY(QFile::exists(program));
        QCOMPARE(rig.exports.size(), 1);
        QCOMPARE(rig.exports[0].programFilePath, program);
        QCOMPARE(rig.exports[0].cuts, (QList<CutEntry>{{1, 0}, {2, 1000}, {3, 1717}, {1, 2300}}));

        const auto programFrames = FileMarks::read(program, 320, 180);
        QCOMPARE(int(programFrames.size()), 90);
        std::map<int, std::vector<FileMarks::Frame>> cameraFrames;
        for (int id : {1, 2, 3}) {
            cameraFrames[id] = FileMarks::read(take + QStringLiteral("/Camera_0%1.").arg(id) + extension, 320, 180);
            QCOMPARE(int(cameraFrames[id].size()), 90);
        }
        const TimelineRate rate = TimelineRate::fromFrameRate(30.0);
        auto liveAt = [&](int frame) {
            int live = 1;
            for (const CutEntry &cut : rig.exports[0].cuts) {
                if (rate.frameOf(cut.offsetMs) <= frame)
                    live = cut.sourceId;
            }
            return live;
        };
        QCOMPARE(liveAt(29), 1);
        QCOMPARE(liveAt(30), 2);
        QCOMPARE(liveAt(51), 2);
        QCOMPARE(liveAt(52), 3);
        QCOMPARE(liveAt(69), 1);
        int fileRepeats = 0;
        for (int f = 0; f < 90; ++f) {
            const FileMarks::Frame &got = programFrames[size_t(f)];
            QVERIFY2(got.readable, qPrintable(QStringLiteral("frame %1").arg(f)));
            // The live camera's picture of this very frame, as its own file has it.
            const FileMarks::Frame &own = cameraFrames[liveAt(f)][size_t(f)];
            QVERIFY(own.readable);
            QVERIFY2(got.marks.camera == own.marks.camera && got.marks.frame == own.marks.frame,
                     qPrintable(QStringLiteral("frame %1: camera %2 frame %3, the cut list has camera %4 frame %5")
                                    .arg(f)
                                    .arg(got.marks.camera)
                                    .arg(got.marks.frame)
                                    .arg(own.marks.camera)
                                    .arg(own.marks.frame)));
            if (f > 0 && got.marks.camera == programFrames[size_t(f - 1)].marks.camera
                && got.marks.frame == programFrames[size_t(f - 1)].marks.frame)
                ++fileRepeats;
        }
        const ProgramTrackCounters counters = rig.session->programCounters();
        QCOMPARE(counters.written, int64_t(90));
        QCOMPARE(counters.repeated, int64_t(fileRepeats));
        QCOMPARE(counters.dropped, int64_t(0));
        QCOMPARE(counters.late, int64_t(0));
        // The 25 fps camera has no picture for one slot in six of its 22 live
        // ones (3 or 4, by its phase); the others none.
        if (camera2Fps == 30.0)
            QCOMPARE(fileRepeats, 0);
        else
            QVERIFY2(fileRepeats >= 3 && fileRepeats <= 4, qPrintable(QString::number(fileRepeats)));

        QCOMPARE(ProgramAudio::streamSummary(program).section(',', 1), QString("48000,2"));
        const double audioSeconds = double(ProgramAudio::decode(program).size() / 2) / 48000.0;
        QVERIFY2(std::abs(audioSeconds - 3.0) <= 1024.0 / 48000.0, qPrintable(QString::number(audioSeconds)));
    }

    // Off by default: no program file, no encoder for it; a take whose
    // program encoder cannot open records its camera files all the same.
    void programRecordingIsOffByDefault()
    {
        {
            Rig rig(true);
            QVERIFY(!rig.params.quality.programRecording);
            rig.addCamera(1, 16, 16);
            QVERIFY(rig.session->startRecording());
            rig.advance(200);
            rig.session->stopRecording();
            QVERIFY(rig.session->programFilePath().isEmpty());
            QVERIFY(!rig.doubles.count(0));
            QVERIFY(QDir(rig.session->takeFolder()).entryList({"Program.*"}).isEmpty());
            QVERIFY(rig.exports[0].programFilePath.isEmpty());
            QVERIFY(rig.session->journal().record().programFile.isEmpty());
        }
        {
            Rig rig(true);
            rig.params.quality.programRecording = true;
            rig.failingEncoder[0] = true;
            rig.addCamera(1, 16, 16);
            QVERIFY(rig.session->startRecording());
            QVERIFY(rig.session->programFilePath().isEmpty());
            rig.advance(200);
            rig.session->stopRecording();
            QCOMPARE(rig.file(1).values.size(), size_t(6));
            QVERIFY(rig.exports[0].programFilePath.isEmpty());
        }
    }

    void isoOffRecordsNoFileAndTheTimelinesUseTheOthers()
    {
        Rig rig;
        rig.realEncoders = true;
        rig.params.activeSourceId = 1;
        rig.params.camerasWithoutFile = {2};
        rig.addCamera(1, 320, 180);
        rig.addCamera(2, 320, 180);
        rig.separateAudio = {1};
        rig.advance(10);
        QVERIFY(rig.session->startRecording());
        rig.advance(1000, 33, true);
        rig.session->onActiveSourceChanged(2);
        rig.advance(500, 33, true);
        rig.session->onActiveSourceChanged(1);
        rig.advance(500, 33, true);
        rig.session->stopRecording();
        const QString take = rig.session->takeFolder();
        QVERIFY(QFile::exists(take + "/Camera_01.mp4"));
        QVERIFY(!QFile::exists(take + "/Camera_02.mp4"));
        QCOMPARE(rig.session->videoFilePaths().keys(), QList<int>{1});
        QCOMPARE(MediaProbe::frameCount(take + "/Camera_01.mp4"), 60);

        QCOMPARE(rig.exports.size(), 1);
        const TimelineExportInput &input = rig.exports[0];
        QCOMPARE(input.cuts, (QList<CutEntry>{{1, 0}, {2, 1000}, {1, 1500}}));
        QTemporaryDir manifest;
        const TimelineExportResult result = TimelineExporter(manifest.path()).exportTake(input);
        QVERIFY(result.premiereWritten && result.davinciWritten);
        for (const QString &path : {result.premierePath, result.davinciPath}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QXmlStreamReader xml(&file);
            QStringList videoFiles;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() == QLatin1String("pathurl"))
                    videoFiles << xml.readElementText();
            }
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            QVERIFY(!videoFiles.isEmpty());
            for (const QString &url : videoFiles) {
                QVERIFY2(!url.contains("Camera_02"), qPrintable(url));
                QVERIFY2(QFile::exists(QUrl(url).path()), qPrintable(url)); // file://localhost/...
            }
            QVERIFY(videoFiles.join(' ').contains("Camera_01.mp4"));
        }
    }

    void realTakeFilesMatchDuration_data()
    {
        QTest::addColumn<int>("container");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("format");
        QTest::newRow("MP4") << int(RecordingContainer::Mp4) << "mp4" << "mov,mp4,m4a,3gp,3g2,mj2";
        QTest::newRow("MKV") << int(RecordingContainer::Mkv) << "mkv" << "matroska,webm";
        QTest::newRow("MOV") << int(RecordingContainer::Mov) << "mov" << "mov,mp4,m4a,3gp,3g2,mj2";
        QTest::newRow("TS") << int(RecordingContainer::Ts) << "ts" << "mpegts";
    }

    void realTakeFilesMatchDuration()
    {
        QFETCH(int, container);
        QFETCH(QString, extension);
        QFETCH(QString, format);
        Rig rig;
        rig.realEncoders = true;
        rig.params.quality.container = RecordingContainer(container);
        rig.params.width = 640;
        rig.params.height = 360;
        rig.addCamera(3, 320, 180);
        rig.addCamera(1, 640, 480);
        rig.separateAudio = {1};
        rig.advance(10);
        QVERIFY(rig.session->startRecording());
        rig.advance(2000, 33, true);
        rig.session->stopRecording();
        const QString take = rig.session->takeFolder();
        const QString camera3 = take + "/Camera_03." + extension;
        const QString camera1 = take + "/Camera_01." + extension;
        QCOMPARE(MediaProbe::videoSummary(camera3), QString("h264,640,360,30/1,60"));
        QCOMPARE(MediaProbe::videoSummary(camera1), QString("h264,640,360,30/1,60"));
        const QStringList probe = MediaProbe::run("ffprobe", {"-v", "error", "-show_entries", "format=format_name,duration",
                                                              "-of", "default=nw=1:nk=1", camera3})
                                      .split('\n');
        QCOMPARE(probe.value(0), format);
        QVERIFY2(std::abs(probe.value(1).toDouble() - 2.0) < 0.05, qPrintable(probe.join(' ')));
        // With B-frames on, the first frame is still presented at the take's start.
        QCOMPARE(rig.doubles.size(), size_t(0));
        if (container != int(RecordingContainer::Ts)) {
            QCOMPARE(MediaProbe::startTime(camera3), QString("0.000000"));
            QCOMPARE(MediaProbe::startTime(camera1), QString("0.000000"));
        }
        QVERIFY(QFile::exists(take + "/Channel_01_Audio.wav"));
        QCOMPARE(rig.exports[0].durationMs, 2000);
        QCOMPARE(rig.exports[0].videoFilePaths.value(3), camera3);
        QCOMPARE(rig.exports[0].videoFilePaths.value(1), camera1);
        QCOMPARE(rig.session->droppedFrames(), 0);
    }
};

QTEST_GUILESS_MAIN(RecordingSessionTest)
#include "tst_recording_session.moc"
