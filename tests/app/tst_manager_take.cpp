#include "app/ApplicationManager.h"
#include "app/InputChannelsModel.h"
#include "app/recording/TakeRecovery.h"
#include "encoding/GlobalFramerates.h"
#include "platform/StandardLocations.h"
#include "tests/support/CompressedTestCamera.h"
#include "tests/support/FileMarks.h"
#include "tests/support/MessageCollector.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>

// The manager wired to its real components: virtual test cameras (the test
// runs with KORVEX_TEST_CAMERAS=2), the real encoders, audio writers and
// timeline export, all driven through the manager's own surface.
class TestManagerTake : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void camerasReachTheChannelModel();
    void takeRecordsCutsAndExports();
    void takeThatCannotStartIsNotRecording();
    void frameRateOutsideATakeIsTheCameras();
    void autoFrameRateFollowsTheCameras();
    void processFiguresOnTheTakesInterval();
    void containerChoiceNamesTheFiles_data();
    void containerChoiceNamesTheFiles();
    void recordAsIsFixedForTheTake();

private:
    ApplicationManager &manager() { return ApplicationManager::instance(); }
    static int videoFrames(const QString &file);
    static QString formatName(const QString &file);

    QTemporaryDir m_root;
    std::unique_ptr<InputChannelsModel> m_model;
};

void TestManagerTake::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_model = std::make_unique<InputChannelsModel>();
    manager().setChannelsModel(m_model.get());
    manager().recordingSettings().setRecordingPath(m_root.path());
    manager().recordingSettings().setRecordingResolutionIndex(4); // 640x480, the test cameras' own size
}

void TestManagerTake::cleanup()
{
    ApplicationManager &m = manager();
    if (m.take().isRecording())
        m.take().stopRecording();
    m.cameraAssignments().removeCameraFromChannel(1);
    m.cameraAssignments().removeCameraFromChannel(2);
    m.cameraAssignments().setDeviceLayer(CameraAssignments::systemDevices());
    m.setActiveSourceId(1);
    m.recordingSettings().setRecordingPath(m_root.path());
    m.recordingSettings().setRecordingFormatIndex(0);
    m.recordingSettings().setRecordingResolutionIndex(4); // 640x480, the test cameras' own size
}

QString TestManagerTake::formatName(const QString &file)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=format_name"), QStringLiteral("-of"),
                                            QStringLiteral("default=nw=1:nk=1"), file});
    probe.waitForFinished(60000);
    return QString::fromLatin1(probe.readAllStandardOutput()).trimmed();
}

int TestManagerTake::videoFrames(const QString &file)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                 QStringLiteral("-select_streams"), QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        return -1;
    // MPEG-TS lists its streams twice (in the program and on their own).
    return QString::fromLatin1(probe.readAllStandardOutput()).trimmed().section('\n', 0, 0).trimmed().toInt();
}

void TestManagerTake::camerasReachTheChannelModel()
{
    ApplicationManager &m = manager();
    m.cameraAssignments().setCameraForChannel(2, QStringLiteral("korvex-test://2"), 640, 480, 30.0f);
    QVERIFY(m_model->hasActiveVideo(2));
    QVERIFY(m.cameraAssignments().cameraSourceForChannel(2));
    QCOMPARE(m.cameraAssignments().getCameraLinkForChannel(2), QStringLiteral("korvex-test://2"));
    QCOMPARE(m.cameraAssignments().getCameraWidthForChannel(2), 640);
    QCOMPARE(m.cameraAssignments().getCameraHeightForChannel(2), 480);

    m.cameraAssignments().removeCameraFromChannel(2);
    QVERIFY(!m_model->hasActiveVideo(2));
    QVERIFY(!m.cameraAssignments().cameraSourceForChannel(2));

    // A device that cannot be opened leaves the channel without a camera.
    m.cameraAssignments().setCameraForChannel(3, QStringLiteral("korvex-test://9"), 640, 480, 30.0f);
    QVERIFY(!m_model->hasActiveVideo(3));
    QVERIFY(!m.cameraAssignments().cameraSourceForChannel(3));
}

// Two live cameras, a hotkey switch during the take, stop: one MP4 per
// camera with every pumped frame, the cut list in the take, both timelines
// in the take folder, and generateTimeline() writes them again.
void TestManagerTake::takeRecordsCutsAndExports()
{
    ApplicationManager &m = manager();
    m.setActiveSessionName(QStringLiteral("Interview"));
    m.cameraAssignments().setChannelCameraLink(1, 1);
    m.cameraAssignments().setCameraForChannel(1, QStringLiteral("korvex-test://1"), 640, 480, 30.0f);
    m.cameraAssignments().setCameraForChannel(2, QStringLiteral("korvex-test://2"), 640, 480, 30.0f);
    QVERIFY(m_model->hasActiveVideo(1));
    QVERIFY(m_model->hasActiveVideo(2));

    QSignalSpy recordingSpy(&m.take(), &RecordingSession::isRecordingChanged);
    // Encoder and probe threads log too while the collector is installed.
    std::optional<MessageCollector> log(std::in_place);
    // The take's clock starts inside startRecording(): between these two.
    QElapsedTimer beforeStart;
    beforeStart.start();
    m.take().startRecording();
    QElapsedTimer afterStart;
    afterStart.start();
    const QStringList messages = log->messages();
    log.reset();
    QVERIFY(m.take().isRecording());
    QCOMPARE(recordingSpy.count(), 1);
    // Each start message once, whichever component opened the file.
    QCOMPARE(messages.filter(QStringLiteral("Started Master Audio Recorder")).size(), 1);
    QCOMPARE(messages.filter(QStringLiteral("Started Video Encoder for channel")).size(), 2);
    QCOMPARE(messages.filter(QStringLiteral("RECORDING STARTED")).size(), 1);
    QTest::qWait(1000);

    // The hotkey goes through the application's event filter.
    QObject target;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier);
    // The cut is stamped with the take's time at the key press, however
    // long the event loop took to come back from the wait (slow builds).
    const qint64 earliestCutMs = afterStart.elapsed();
    QCoreApplication::sendEvent(&target, &press);
    const qint64 latestCutMs = beforeStart.elapsed();
    QCOMPARE(m.activeSourceId(), 2);
    QTest::qWait(1000);
    m.take().stopRecording();
    QVERIFY(!m.take().isRecording());
    QCOMPARE(recordingSpy.count(), 2);

    const QList<CutEntry> cuts = m.take().cutList();
    QCOMPARE(cuts.size(), 2);
    QCOMPARE(cuts[0].sourceId, 1);
    QCOMPARE(cuts[0].offsetMs, int64_t(0));
    QCOMPARE(cuts[1].sourceId, 2);
    QVERIFY(earliestCutMs >= 900);
    QVERIFY2(cuts[1].offsetMs >= earliestCutMs && cuts[1].offsetMs <= latestCutMs,
             qPrintable(QStringLiteral("%1 ms, key pressed between %2 and %3 ms")
                            .arg(cuts[1].offsetMs)
                            .arg(earliestCutMs)
                            .arg(latestCutMs)));

    const QString folder = m.take().takeFolder();
    QVERIFY(folder.startsWith(m_root.path() + QStringLiteral("/Interview/")));
    const int frames = int(m.take().framesWritten());
    QVERIFY2(frames >= 50, qPrintable(QString::number(frames)));
    // Each file holds every slot of the take; read back from the cameras'
    // marks, its repeats are the ones counted and each camera frame the
    // camera delivered is in it unless counted as dropped (a slow build
    // drops some at the encoders' queues).
    int lost = 0;
    const QVariantList telemetry = m.take().cameraTelemetry();
    QCOMPARE(telemetry.size(), 2);
    for (int id : {1, 2}) {
        const QString camera = folder + QStringLiteral("/Camera_0%1.mp4").arg(id);
        const QVariantMap counted = telemetry[id - 1].toMap();
        const FileMarks::Summary marks = FileMarks::summarize(FileMarks::read(camera, 640, 480), id);
        const QString seen = QStringLiteral("%1: %2 frames, %3 repeated, %4 missing; counted %5 delivered, %6 repeated, %7 dropped")
                                 .arg(camera).arg(marks.frames).arg(marks.repeated).arg(marks.missing)
                                 .arg(counted.value("delivered").toInt()).arg(counted.value("repeated").toInt())
                                 .arg(counted.value("dropped").toInt());
        QVERIFY2(videoFrames(camera) == frames && marks.frames == frames, qPrintable(seen));
        QVERIFY2(marks.unreadable == 0 && marks.backwards == 0 && marks.otherCamera == 0, qPrintable(seen));
        QVERIFY2(marks.repeated == counted.value("repeated").toInt(), qPrintable(seen));
        QVERIFY2(marks.frames - marks.repeated == counted.value("delivered").toInt() - counted.value("dropped").toInt(),
                 qPrintable(seen));
        lost += counted.value("repeated").toInt() + counted.value("dropped").toInt();
    }
    QCOMPARE(m.take().droppedFrames(), lost);

    // A clean stop leaves the take's journal complete, with every cut and the
    // files' frame count, so no start-up takes it for an interrupted take.
    {
        QFile journalFile(folder + QStringLiteral("/take.json"));
        QVERIFY(journalFile.open(QIODevice::ReadOnly));
        const auto journal = TakeJournalRecord::fromJson(journalFile.readAll());
        QVERIFY(journal);
        QVERIFY(journal->state == TakeJournalRecord::State::Complete);
        QCOMPARE(journal->cuts, cuts);
        QCOMPARE(journal->frames, int64_t(frames));
        QCOMPARE(journal->cameraFiles.value(2), QStringLiteral("Camera_02.mp4"));
        QCOMPARE(journal->masterWav, QStringLiteral("Master_Audio_Output.wav"));
        QVERIFY(TakeRecovery::findIncompleteJournals(m_root.path()).isEmpty());
    }

    const QString take = QFileInfo(folder).fileName();
    const QString premiere = folder + QStringLiteral("/Interview_") + take + QStringLiteral("_Premiere.xml");
    const QString davinci = folder + QStringLiteral("/Interview_") + take + QStringLiteral("_DaVinci.xml");
    QVERIFY2(QFile::exists(premiere), qPrintable(premiere));
    QVERIFY(QFile::exists(davinci));
    QFile xml(davinci);
    QVERIFY(xml.open(QIODevice::ReadOnly));
    const QByteArray document = xml.readAll();
    QVERIFY(document.contains("Camera_01.mp4"));
    QVERIFY(document.contains("Camera_02.mp4"));
    xml.close();

    QVERIFY(QFile::remove(premiere));
    QVERIFY(QFile::remove(davinci));
    m.generateTimeline();
    QVERIFY(QFile::exists(premiere));
    QVERIFY(QFile::exists(davinci));
}

// A recordings folder that cannot be created: no take, and the operator is told.
void TestManagerTake::takeThatCannotStartIsNotRecording()
{
    ApplicationManager &m = manager();
    QFile blocker(m_root.filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m.recordingSettings().setRecordingPath(blocker.fileName());
    m.cameraAssignments().setCameraForChannel(1, QStringLiteral("korvex-test://1"), 640, 480, 30.0f);

    QSignalSpy noticeSpy(&m.take(), &RecordingSession::recordingNotice);
    QSignalSpy recordingSpy(&m.take(), &RecordingSession::isRecordingChanged);
    m.take().startRecording();
    QVERIFY(!m.take().isRecording());
    QCOMPARE(recordingSpy.count(), 0);
    QCOMPARE(noticeSpy.count(), 1);
    QVERIFY(!noticeSpy.at(0).at(0).toString().isEmpty());
}

// Outside a take currentFps is what the slowest camera delivers (the
// virtual ones at most 30 fps, less when this machine holds them up),
// notified by performanceMetricsChanged, and 0 once none is left.
void TestManagerTake::frameRateOutsideATakeIsTheCameras()
{
    ApplicationManager &m = manager();
    m.take().setMetricsIntervalMs(1000);
    // No camera: zero (the last take's rate is gone after one interval).
    QTRY_COMPARE_WITH_TIMEOUT(m.take().currentFps(), 0.0, 3000);
    QSignalSpy metrics(&m.take(), &RecordingSession::performanceMetricsChanged);
    m.cameraAssignments().setCameraForChannel(1, QStringLiteral("korvex-test://1"), 640, 480, 30.0f);
    m.cameraAssignments().setCameraForChannel(2, QStringLiteral("korvex-test://2"), 1280, 720, 30.0f);
    QVERIFY(QTest::qWaitFor([&] { return m.take().currentFps() > 0.0; }, 4000));
    QVERIFY(metrics.count() >= 1);
    // One full interval with both cameras.
    metrics.clear();
    QVERIFY(metrics.wait(2000) || m.take().currentFps() > 0.0);
    // The slowest camera's rate, not the two cameras' sum (60). A camera
    // that catches up frames after its thread woke late lands them in the
    // next interval, so one interval may count a few more than 30 per second
    // on a loaded machine; the bound leaves room for that and still tells a
    // sum from one camera.
    QVERIFY2(m.take().currentFps() > 0.0 && m.take().currentFps() < 30.0 * 1.5, qPrintable(QString::number(m.take().currentFps())));

    m.cameraAssignments().removeCameraFromChannel(1);
    m.cameraAssignments().removeCameraFromChannel(2);
    metrics.clear();
    QVERIFY(metrics.wait(2000));
    QCOMPARE(m.take().currentFps(), 0.0);
    m.take().setMetricsIntervalMs(2000);
}

// "Auto (Match Highest Camera FPS)": the fastest running camera's rate, and
// the take's 30 fps once none runs; a listed entry ignores the cameras.
void TestManagerTake::autoFrameRateFollowsTheCameras()
{
    ApplicationManager &m = manager();
    RecordingSettings &settings = m.recordingSettings();
    settings.setRecordingFramerateIndex(GlobalFramerates::kAutoIndex);
    QCOMPARE(settings.selectedGlobalFps(), 30.0);
    QSignalSpy fps(&settings, &RecordingSettings::selectedGlobalFpsChanged);
    m.cameraAssignments().setCameraForChannel(1, QStringLiteral("korvex-test://1"), 640, 480, 25.0f);
    QCOMPARE(settings.selectedGlobalFps(), 25.0);
    m.cameraAssignments().setCameraForChannel(2, QStringLiteral("korvex-test://2"), 640, 480, 50.0f);
    QCOMPARE(settings.selectedGlobalFps(), 50.0);
    QCOMPARE(fps.count(), 2);
    m.cameraAssignments().removeCameraFromChannel(2);
    QCOMPARE(settings.selectedGlobalFps(), 25.0);
    m.cameraAssignments().removeCameraFromChannel(1);
    QCOMPARE(settings.selectedGlobalFps(), 30.0);
    QCOMPARE(fps.count(), 4);

    m.cameraAssignments().setCameraForChannel(1, QStringLiteral("korvex-test://1"), 640, 480, 25.0f);
    settings.setRecordingFramerateIndex(8);
    QCOMPARE(settings.selectedGlobalFps(), 60.0);
    settings.setRecordingFramerateIndex(4);
}

// The CPU and memory figures are measured on the take's metrics interval,
// which runs with or without a take.
void TestManagerTake::processFiguresOnTheTakesInterval()
{
    ApplicationManager &m = manager();
    QSignalSpy figures(&m.take(), &RecordingSession::metricsChanged);
    m.take().setMetricsIntervalMs(50);
    QTRY_VERIFY_WITH_TIMEOUT(figures.count() >= 2, 5000);
    m.take().setMetricsIntervalMs(2000);
    QVERIFY(m.take().cpuUsage().startsWith(QLatin1String("CPU: ")));
    QVERIFY(m.take().cpuUsage().endsWith(QLatin1Char('%')));
    // resident memory is never zero for a running process
    QVERIFY2(m.take().ramUsage().startsWith(QLatin1String("RAM: ")) && m.take().ramUsage() != QLatin1String("RAM: 0 MB"),
             qPrintable(m.take().ramUsage()));
}

// The settings page's container choice: each live camera's file is written
// in that container under its extension, and the timelines and the manifest
// lead to those files. AVI (index 4) and unknown indices record MP4.
void TestManagerTake::containerChoiceNamesTheFiles_data()
{
    QTest::addColumn<int>("formatIndex");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("format");
    QTest::newRow("MP4") << 0 << "mp4" << "mov,mp4,m4a,3gp,3g2,mj2";
    QTest::newRow("MKV") << 1 << "mkv" << "matroska,webm";
    QTest::newRow("MOV") << 2 << "mov" << "mov,mp4,m4a,3gp,3g2,mj2";
    QTest::newRow("TS") << 3 << "ts" << "mpegts";
    QTest::newRow("AVI falls back to MP4") << 4 << "mp4" << "mov,mp4,m4a,3gp,3g2,mj2";
}

void TestManagerTake::containerChoiceNamesTheFiles()
{
    QFETCH(int, formatIndex);
    QFETCH(QString, extension);
    QFETCH(QString, format);
    ApplicationManager &m = manager();
    m.setActiveSessionName(QStringLiteral("Formats"));
    m.recordingSettings().setRecordingFormatIndex(formatIndex);
    m.cameraAssignments().setCameraForChannel(1, QStringLiteral("korvex-test://1"), 640, 480, 30.0f);
    m.cameraAssignments().setCameraForChannel(2, QStringLiteral("korvex-test://2"), 640, 480, 30.0f);
    if (formatIndex == 4)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Recording format 4 is not available"));
    m.take().startRecording();
    QVERIFY(m.take().isRecording());
    QTest::qWait(400);
    m.setActiveSourceId(2); // a cut, so the timeline uses both files
    QTest::qWait(400);
    m.take().stopRecording();

    const QString folder = m.take().takeFolder();
    const int frames = int(m.take().framesWritten());
    QVERIFY(frames >= 15);
    QStringList expected;
    for (int id : {1, 2}) {
        const QString file = folder + QStringLiteral("/Camera_%1.%2").arg(id, 2, 10, QLatin1Char('0')).arg(extension);
        QCOMPARE(m.take().videoFilePaths().value(id), file);
        QCOMPARE(formatName(file), format);
        QCOMPARE(videoFrames(file), frames);
        expected << QFileInfo(file).fileName();
    }
    QCOMPARE(QDir(folder).entryList({QStringLiteral("Camera_*")}, QDir::Files), expected);

    QFile manifestFile(StandardLocations::applicationDataFolder() + QStringLiteral("/latest_take.json"));
    QVERIFY(manifestFile.open(QIODevice::ReadOnly));
    const QString davinci = QJsonDocument::fromJson(manifestFile.readAll()).object().value("xml_davinci_path").toString();
    QVERIFY2(davinci.startsWith(folder + QStringLiteral("/Formats_")), qPrintable(davinci));
    QFile xml(davinci);
    QVERIFY(xml.open(QIODevice::ReadOnly));
    const QString document = QString::fromUtf8(xml.readAll());
    for (const QString &name : expected) {
        QVERIFY2(document.contains(name + "</name>"), qPrintable(name));
        QVERIFY(document.contains(QFileInfo(folder).fileName() + '/' + name + "</pathurl>"));
    }
    QVERIFY(!document.contains(extension == "mp4" ? ".mkv" : ".mp4"));
}

// A channel recorded as the camera's own is named to the take, and its
// choice cannot change until the take has ended.
void TestManagerTake::recordAsIsFixedForTheTake()
{
    ApplicationManager &m = manager();
    CameraAssignments &cameras = m.cameraAssignments();
    cameras.setDeviceLayer(CompressedTestCamera::layer(CameraAssignments::systemDevices()));
    cameras.setCameraForChannel(1, CompressedTestCamera::kLink, 1920, 1080, 30.0f, QStringLiteral("Default"),
                                QStringLiteral("MJPEG"));
    cameras.setCameraForChannel(2, QStringLiteral("korvex-test://2"), 640, 480, 30.0f);
    QVERIFY(cameras.isCameraRunningForChannel(1));
    QVERIFY(cameras.setRecordAsForChannel(1, QStringLiteral("camera")));
    QCOMPARE(m.takeParameters().camerasRecordingOwnFormat, QList<int>{1});

    m.take().startRecording();
    QVERIFY(m.take().isRecording());
    QVERIFY(cameras.isTakeRunning());
    QVERIFY(!cameras.setRecordAsForChannel(1, QStringLiteral("encode")));
    QVERIFY(!cameras.setRecordAsForChannel(2, QStringLiteral("camera")));
    QCOMPARE(cameras.getRecordAsForChannel(1), QStringLiteral("camera"));
    m.take().stopRecording();
    QVERIFY(!cameras.isTakeRunning());
    QVERIFY(cameras.setRecordAsForChannel(1, QStringLiteral("encode")));
    QVERIFY(m.takeParameters().camerasRecordingOwnFormat.isEmpty());
}

QTEST_MAIN(TestManagerTake)
#include "tst_manager_take.moc"
