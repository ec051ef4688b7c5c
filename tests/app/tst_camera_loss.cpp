#include "app/ApplicationManager.h"
#include "app/InputChannelsModel.h"
#include "app/cameras/CameraSignalWatch.h"
#include "capture/CameraCapture.h"
#include "capture/virtual/VirtualCameraFaults.h"
#include "tests/support/FileMarks.h"
#include "tests/support/MessageCollector.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// A camera lost and back again, through the manager wired to its real
// components and the virtual test cameras (KORVEX_TEST_CAMERAS=2): the
// channel's signal goes lost and live, the operator is told, and a take keeps
// one continuous file of it with the gap as counted repeats.
class TestCameraLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void lossAndReturnMidTakeKeepOneContinuousFile();
    void cameraBackOutsideATakeRunsOnItsChannel();

private:
    ApplicationManager &manager() { return ApplicationManager::instance(); }
    // Waits until the camera has delivered `frames` more frames.
    static bool waitForFrames(const std::shared_ptr<CameraCapture> &camera, uint64_t frames);

    QTemporaryDir m_root;
    std::unique_ptr<InputChannelsModel> m_model;
    std::optional<MessageCollector> m_log; // while a test collects what the program logs
};

namespace {

constexpr int kWaitMs = 30000;

// The channel's signal changes in order, as the watch reported them.
QList<bool> signalChangesOf(const QSignalSpy &spy, int channelId)
{
    QList<bool> changes;
    for (const QList<QVariant> &args : spy)
        if (args.at(0).toInt() == channelId)
            changes.append(args.at(1).toBool());
    return changes;
}

} // namespace

void TestCameraLoss::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_model = std::make_unique<InputChannelsModel>();
    manager().setChannelsModel(m_model.get());
    manager().recordingSettings().setRecordingPath(m_root.path());
    manager().recordingSettings().setRecordingResolutionIndex(4); // 640x480, the test cameras' own size
}

void TestCameraLoss::cleanup()
{
    m_log.reset();
    ApplicationManager &m = manager();
    if (m.take().isRecording())
        m.take().stopRecording();
    VirtualCameraFaults::clear();
    m.cameraAssignments().removeCameraFromChannel(1);
    m.cameraAssignments().removeCameraFromChannel(2);
}

bool TestCameraLoss::waitForFrames(const std::shared_ptr<CameraCapture> &camera, uint64_t frames)
{
    const uint64_t target = camera->framesDelivered() + frames;
    return QTest::qWaitFor([&] { return camera->framesDelivered() >= target; }, kWaitMs);
}

// Camera 1 stalls for 90 frames (3 s at 30 fps), then is unplugged and
// plugged back in while camera 2 records on: camera 1's file is one file of
// the take's length whose frame counters only move forward, the slots it
// had no frame for are repeats, and the repeats in the file are the ones the
// take counted.
void TestCameraLoss::lossAndReturnMidTakeKeepOneContinuousFile()
{
    ApplicationManager &m = manager();
    m.setActiveSessionName(QStringLiteral("Loss"));
    m.cameraAssignments().setCameraForChannel(1, QStringLiteral("korvex-test://1"), 640, 480, 30.0f);
    m.cameraAssignments().setCameraForChannel(2, QStringLiteral("korvex-test://2"), 640, 480, 30.0f);
    const std::shared_ptr<CameraCapture> camera = m.cameraAssignments().cameraSourceForChannel(1);
    QVERIFY(camera && camera->isRunning());

    QSignalSpy signalSpy(&m.cameraSignals(), &CameraSignalWatch::signalLostChanged);
    QSignalSpy noticeSpy(&m.take(), &RecordingSession::recordingNotice);
    m_log.emplace();
    QVERIFY(m.take().startRecording());
    QVERIFY(waitForFrames(camera, 30));

    constexpr uint32_t kStalledFrames = 90;
    VirtualCameraFaults::stall(1, kStalledFrames);
    QVERIFY(QTest::qWaitFor([&] { return m_model->isSignalLost(1); }, kWaitMs));
    QVERIFY(camera->isRunning()); // stalled, not gone
    QVERIFY(QTest::qWaitFor([&] { return !m_model->isSignalLost(1); }, kWaitMs));
    QVERIFY(waitForFrames(camera, 15));

    VirtualCameraFaults::vanish(1);
    QVERIFY(QTest::qWaitFor([&] { return m_model->isSignalLost(1); }, kWaitMs));
    QVERIFY(!camera->isRunning());
    QVERIFY(!m.cameraAssignments().isCameraRunningForChannel(1));
    // Stay away long enough for the take to keep the file going with repeats
    // (two seconds of silence, then slot by slot): 120 slots of the take.
    const int64_t slotsAtLoss = m.take().framesWritten();
    QVERIFY(QTest::qWaitFor([&] { return m.take().framesWritten() >= slotsAtLoss + 120; }, kWaitMs));
    const uint64_t deliveredWhileAway = camera->framesDelivered();
    VirtualCameraFaults::reappear(1);
    QVERIFY(QTest::qWaitFor([&] { return !m_model->isSignalLost(1); }, kWaitMs));
    QVERIFY(camera->framesDelivered() > deliveredWhileAway);
    // The same source on the channel, running again without anyone's help.
    QCOMPARE(m.cameraAssignments().cameraSourceForChannel(1), camera);
    QVERIFY(m.cameraAssignments().isCameraRunningForChannel(1));
    QVERIFY(waitForFrames(camera, 30));
    m.take().stopRecording();
    const QStringList messages = m_log->messages();
    m_log.reset();

    // The channel went lost and live twice; camera 2 never.
    QCOMPARE(signalChangesOf(signalSpy, 1), (QList<bool>{true, false, true, false}));
    QVERIFY(signalChangesOf(signalSpy, 2).isEmpty());
    QStringList notices;
    for (const QList<QVariant> &args : noticeSpy)
        notices << args.at(0).toString();
    QCOMPARE(notices.size(), 4);
    for (const QString &notice : notices)
        QVERIFY2(notice.startsWith(QStringLiteral("Channel 1: camera \"Korvex Test Camera 1\"")), qPrintable(notice));
    QVERIFY(notices[0].contains(QStringLiteral("NO SIGNAL")) && notices[0].contains(QStringLiteral("no frames")));
    QVERIFY(notices[1].endsWith(QStringLiteral("is back")));
    QVERIFY(notices[2].contains(QStringLiteral("NO SIGNAL")) && notices[2].contains(QStringLiteral("unplugged")));
    QVERIFY(notices[3].endsWith(QStringLiteral("is back")));
    QCOMPARE(messages.filter(QStringLiteral("Channel 1: camera \"Korvex Test Camera 1\" lost - NO SIGNAL")).size(), 2);
    QCOMPARE(messages.filter(QStringLiteral("Channel 1: camera \"Korvex Test Camera 1\" is back")).size(), 2);

    // One file per camera, each of the take's length.
    const QString folder = m.take().takeFolder();
    QCOMPARE(QDir(folder).entryList({QStringLiteral("Camera_01*")}, QDir::Files).size(), 1);
    const int frames = int(m.take().framesWritten());
    const QVariantList telemetry = m.take().cameraTelemetry();
    QCOMPARE(telemetry.size(), 2);
    for (int id : {1, 2}) {
        const QString file = folder + QStringLiteral("/Camera_0%1.mp4").arg(id);
        const QVariantMap counted = telemetry[id - 1].toMap();
        const FileMarks::Summary marks = FileMarks::summarize(FileMarks::read(file, 640, 480), id);
        const QString seen =
            QStringLiteral("%1: %2 frames of %3 slots, %4 repeated, %5 missing, counters %6..%7; counted %8 delivered, "
                           "%9 repeated, %10 dropped")
                .arg(file).arg(marks.frames).arg(frames).arg(marks.repeated).arg(marks.missing).arg(marks.first)
                .arg(marks.last).arg(counted.value("delivered").toInt()).arg(counted.value("repeated").toInt())
                .arg(counted.value("dropped").toInt());
        qInfo().noquote() << seen;
        QVERIFY2(marks.frames == frames, qPrintable(seen));
        // Counters only move forward: the returned camera carries on from
        // where its frames fall due, not from zero.
        QVERIFY2(marks.unreadable == 0 && marks.backwards == 0 && marks.otherCamera == 0, qPrintable(seen));
        QVERIFY2(marks.repeated == counted.value("repeated").toInt(), qPrintable(seen));
        QVERIFY2(marks.frames - marks.repeated == counted.value("delivered").toInt() - counted.value("dropped").toInt(),
                 qPrintable(seen));
        if (id == 1) {
            // The stall's frames and the unplugged stretch never came: their
            // slots hold repeats of the last picture.
            QVERIFY2(marks.missing >= int(kStalledFrames) + 120, qPrintable(seen));
            // (a slot either side may go to the camera's neighbouring frame)
            QVERIFY2(marks.repeated >= int(kStalledFrames) + 120 - 2, qPrintable(seen));
        }
    }
}

// A camera unplugged and plugged back in while no take runs: lost, then
// running on its channel again in its format.
void TestCameraLoss::cameraBackOutsideATakeRunsOnItsChannel()
{
    ApplicationManager &m = manager();
    m.cameraAssignments().setCameraForChannel(2, QStringLiteral("korvex-test://2"), 640, 480, 30.0f);
    const std::shared_ptr<CameraCapture> camera = m.cameraAssignments().cameraSourceForChannel(2);
    QVERIFY(camera && camera->isRunning());
    QVERIFY(!m_model->isSignalLost(2));

    QTest::ignoreMessage(QtWarningMsg, "[Cameras] Channel 2: camera \"Korvex Test Camera 2\" lost - NO SIGNAL (unplugged or failed)");
    VirtualCameraFaults::vanish(2);
    QVERIFY(QTest::qWaitFor([&] { return m_model->isSignalLost(2); }, kWaitMs));
    QVERIFY(m_model->hasActiveVideo(2)); // the tile stays, saying NO SIGNAL
    // Not listed, it cannot come back yet.
    QCOMPARE(QString::fromStdString(m.cameraAssignments().reopenCameraForChannel(2).failure),
             QStringLiteral("the camera is not connected"));
    QVERIFY(m_model->isSignalLost(2));

    VirtualCameraFaults::reappear(2);
    QVERIFY(QTest::qWaitFor([&] { return !m_model->isSignalLost(2); }, kWaitMs));
    QCOMPARE(m.cameraAssignments().cameraSourceForChannel(2), camera);
    QVERIFY(camera->isRunning());
    QCOMPARE(camera->width(), 640);
    QCOMPARE(camera->height(), 480);
    QCOMPARE(camera->nominalFrameRate(), 30.0);
    QVERIFY(waitForFrames(camera, 5));
}

QTEST_MAIN(TestCameraLoss)
#include "tst_camera_loss.moc"
