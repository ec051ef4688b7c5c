// The shell's adapter between the remote control and the real recorder: the
// application manager's components with their virtual test cameras (KORVEX_TEST_CAMERAS=2) and a linked channel
// model behind the real server on a loopback port. The status document's
// `active`, the add and remove commands, the preview frame and a device list
// that follows cameras appearing after start-up.
#include "HttpTestClient.h"
#include "CompressedTestCamera.h"

#include "app/ApplicationManager.h"
#include "app/InputChannelsModel.h"
#include "app/cameras/CameraEdit.h"
#include "app/main/RecorderRemoteBackend.h"
#include "app/recording/RecordingSession.h"
#include "capture/virtual/VirtualCameraFaults.h"
#include "remote/RemoteControlServer.h"
#include "remote/StatusDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include <sys/mount.h>
#include <unistd.h>

using namespace HttpTestClient;

namespace {

// Set in initTestCase once the server has started; request puts it in the key header of every
// call.
QByteArray g_pairingKey; // the server's, once it runs

// Builds a raw HTTP/1.1 POST carrying the pairing key; Content-Type and Content-Length are added
// only with a body, so query-only commands go out with no body headers.
QByteArray request(const QByteArray &target, const QByteArray &body = {})
{
    QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Korvex-Key: " + g_pairingKey + "\r\n";
    if (!body.isEmpty())
        head += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

// A body that does not parse as a JSON object gives an empty object, so later value() calls return
// undefined values instead of failing.
QJsonObject json(const QByteArray &response)
{
    return QJsonDocument::fromJson(body(response)).object();
}

// Channel ids start at 1 and the status array at 0, so channel 3 is at index 2.
QJsonObject channelEntry(const QJsonObject &status, int id)
{
    return status.value(QStringLiteral("channels")).toArray().at(id - 1).toObject();
}

} // namespace

// Runs the real manager, adapter and server once for the whole class; each test drives them over
// HTTP on m_port and checks both the JSON reply and the manager's own state, while cleanup puts
// cameras, model, take and environment back between tests.
class TestRemoteManagerBackend : public QObject
{
    Q_OBJECT

    ApplicationManager &manager() { return ApplicationManager::instance(); }
    std::unique_ptr<InputChannelsModel> m_model;
    std::unique_ptr<RecorderRemoteBackend> m_backend;
    std::unique_ptr<RemoteControlServer> m_server;
    quint16 m_port = 0;

    // Each call asks the server afresh, so two calls in one test can see different states.
    QJsonObject status() { return json(exchange(m_port, request("/api/status"))); }

private slots:
    // The model is handed to the manager before the adapter is built on it, and the key is read
    // only after startServer.
    void initTestCase()
    {
        m_model = std::make_unique<InputChannelsModel>();
        manager().setChannelsModel(m_model.get());
        m_backend = std::make_unique<RecorderRemoteBackend>(manager());
        m_server = std::make_unique<RemoteControlServer>();
        m_server->setBackend(m_backend.get());
        m_port = freePortPair();
        m_server->startServer(m_port);
        QVERIFY(m_server->isRunning());
        g_pairingKey = m_server->pairingKey().toLatin1();
    }

    void cleanupTestCase()
    {
        // The server goes first, so no request reaches the manager while its cameras are being
        // removed.
        m_server.reset();
        for (int id = 1; id <= 4; ++id)
            manager().cameraAssignments().removeCameraFromChannel(id);
    }

    void cleanup()
    {
        // A test that stopped mid-take would otherwise leave the take running into the next one.
        if (manager().take().isRecording())
            manager().take().stopRecording();
        // Links the model again after activeFollowsTheRunningCamera has unlinked it.
        manager().setChannelsModel(m_model.get());
        VirtualCameraFaults::clear();
        for (int id = 1; id <= 4; ++id)
            manager().cameraAssignments().removeCameraFromChannel(id);
        // Ends the take state that formatAndRecordAsReachTheManager set by hand.
        manager().cameraAssignments().setTakeRunning(false);
        // Drops the compressed test camera layer that formatAndRecordAsReachTheManager put over
        // the system devices.
        manager().cameraAssignments().setDeviceLayer(CameraAssignments::systemDevices());
        // Back to two test cameras after deviceListFollowsCamerasPluggedInLater changed the count.
        qputenv("KORVEX_TEST_CAMERAS", "2");
    }

    // The format by name and "Record as" from the phone reach the channel
    // and the take; a raw format turns the choice back; during a take a
    // change of the choice is refused (409) and the channel stays as it was.
    void formatAndRecordAsReachTheManager()
    {
        CameraAssignments &cameras = manager().cameraAssignments();
        cameras.setDeviceLayer(CompressedTestCamera::layer(CameraAssignments::systemDevices()));
        // Posts an add_source for channel 1 on the compressed test camera at 1920 by 1080 and 30
        // fps; an empty recordAs leaves the key out of the body, so the server decides.
        const auto add = [this](const QString &format, const QString &recordAs) {
            QJsonObject body{{QStringLiteral("channelId"), 1},
                             {QStringLiteral("deviceLink"), CompressedTestCamera::kLink},
                             {QStringLiteral("width"), 1920},
                             {QStringLiteral("height"), 1080},
                             {QStringLiteral("framerate"), 30},
                             {QStringLiteral("formatName"), format}};
            if (!recordAs.isEmpty())
                body.insert(QStringLiteral("recordAs"), recordAs);
            return exchange(m_port, request("/api/add_source", QJsonDocument(body).toJson(QJsonDocument::Compact)));
        };
        QVERIFY(add(QStringLiteral("MJPEG"), QStringLiteral("camera")).startsWith("HTTP/1.1 200 OK"));
        QVERIFY(cameras.isCameraRunningForChannel(1));
        QJsonObject one = channelEntry(status(), 1);
        QCOMPARE(one.value(QStringLiteral("formatName")).toString(), QStringLiteral("MJPEG"));
        QCOMPARE(one.value(QStringLiteral("recordAs")).toString(), QStringLiteral("camera"));
        // Recording in the camera's own format puts channel 1 in the take parameters' list of such
        // cameras.
        QCOMPARE(manager().takeParameters().camerasRecordingOwnFormat, QList<int>{1});

        // a raw format: encoded from now on
        QVERIFY(add(QStringLiteral("YUY2"), QString()).startsWith("HTTP/1.1 200 OK"));
        one = channelEntry(status(), 1);
        QCOMPARE(one.value(QStringLiteral("formatName")).toString(), QStringLiteral("YUY2"));
        QCOMPARE(one.value(QStringLiteral("recordAs")).toString(), QStringLiteral("encode"));
        QVERIFY(manager().takeParameters().camerasRecordingOwnFormat.isEmpty());

        // Marks a take as running without recording anything, which is enough for the refusal.
        cameras.setTakeRunning(true);
        const QByteArray refused = add(QStringLiteral("MJPEG"), QStringLiteral("camera"));
        QVERIFY2(refused.startsWith("HTTP/1.1 409 Conflict"), refused.constData());
        QCOMPARE(json(refused).value(QStringLiteral("error")).toString(),
                 QStringLiteral("\"Record as\" cannot change during a take"));
        one = channelEntry(status(), 1);
        QCOMPARE(one.value(QStringLiteral("formatName")).toString(), QStringLiteral("YUY2"));
        QCOMPARE(one.value(QStringLiteral("recordAs")).toString(), QStringLiteral("encode"));
        // the choice it has is no change
        QVERIFY(add(QStringLiteral("YUY2"), QStringLiteral("encode")).startsWith("HTTP/1.1 200 OK"));
    }

    // A camera unplugged: /api/status still lists its channel, active, with
    // its signal lost; plugged back in, the flag clears.
    void lostChannelIsListed()
    {
        // Channel 2 gets a running virtual camera before the fault, and its signal starts out
        // present.
        manager().cameraAssignments().setCameraForChannel(2, QStringLiteral("korvex-test://2"), 640, 480, 30.0f);
        QCOMPARE(channelEntry(status(), 2).value(QStringLiteral("signalLost")).toBool(), false);

        // Declared before the fault so the warning it logs is expected; QTest also fails the test
        // if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Channel 2: camera \"Korvex Test Camera 2\" lost - NO SIGNAL"));
        VirtualCameraFaults::vanish(2);
        // The loss is noticed asynchronously; up to 30 s are allowed for the adapter to report it.
        QVERIFY(QTest::qWaitFor([&] { return m_backend->channelStatus(2).signalLost; }, 30000));
        const QJsonObject doc = status();
        const QJsonObject two = channelEntry(doc, 2);
        QCOMPARE(two.value(QStringLiteral("signalLost")).toBool(), true);
        // A lost signal keeps the channel active and named, so the phone still lists it.
        QCOMPARE(two.value(QStringLiteral("active")).toBool(), true);
        QCOMPARE(two.value(QStringLiteral("name")).toString(), QStringLiteral("Korvex Test Camera 2"));
        QCOMPARE(channelEntry(doc, 1).value(QStringLiteral("signalLost")).toBool(), false);

        VirtualCameraFaults::reappear(2);
        QVERIFY(QTest::qWaitFor([&] { return !m_backend->channelStatus(2).signalLost; }, 30000));
        QCOMPARE(channelEntry(status(), 2).value(QStringLiteral("signalLost")).toBool(), false);
        QVERIFY(manager().cameraAssignments().isCameraRunningForChannel(2));
    }

    // add_source through the real manager: the camera runs, the channel is
    // named on the model, program stays where it was (the manager's active
    // source is always a channel); remove_source takes it off again.
    void addAndRemoveReachTheManager()
    {
        // Program is put on channel 1 first, so the check after the add shows it did not move.
        manager().setActiveSourceId(1);
        const QJsonObject reply = json(exchange(m_port, request("/api/add_source",
            QJsonDocument(QJsonObject{{QStringLiteral("channelId"), 3},
                                      {QStringLiteral("deviceLink"), QStringLiteral("korvex-test://2")},
                                      {QStringLiteral("width"), 640},
                                      {QStringLiteral("height"), 480},
                                      {QStringLiteral("framerate"), 30},
                                      {QStringLiteral("channelName"), QStringLiteral("Overhead")}})
                .toJson(QJsonDocument::Compact))));
        QCOMPARE(reply.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
        QCOMPARE(reply.value(QStringLiteral("channelId")).toInt(), 3);
        QVERIFY(manager().cameraAssignments().isCameraRunningForChannel(3));
        QCOMPARE(manager().cameraAssignments().getCameraLinkForChannel(3), QStringLiteral("korvex-test://2"));
        QCOMPARE(manager().cameraAssignments().getCameraWidthForChannel(3), 640);
        QCOMPARE(m_model->getChannelName(3), QStringLiteral("Overhead"));
        QCOMPARE(manager().activeSourceId(), 1);

        QJsonObject doc = status();
        // Channel 1 has no running camera yet, so only channel 3 counts.
        QCOMPARE(doc.value(QStringLiteral("activeVideoCount")).toInt(), 1);
        const QJsonObject three = channelEntry(doc, 3);
        QCOMPARE(three.value(QStringLiteral("active")).toBool(), true);
        QCOMPARE(three.value(QStringLiteral("name")).toString(), QStringLiteral("Korvex Test Camera 2"));
        QCOMPARE(three.value(QStringLiteral("deviceLink")).toString(), QStringLiteral("korvex-test://2"));
        QCOMPARE(three.value(QStringLiteral("height")).toInt(), 480);
        QCOMPARE(channelEntry(doc, 1).value(QStringLiteral("name")).toString(), QStringLiteral("Source 1"));

        // The preview reads the running camera's frame through the adapter.
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        // Frames arrive some time after the camera starts; up to 3 s are allowed for a non-empty
        // one.
        QVERIFY(QTest::qWaitFor([&] { return m_backend->latestFrame(3, rgba, width, height) && !rgba.empty(); }, 3000));
        QCOMPARE(width, 640);
        // 640 by 480 pixels at 4 bytes each gives 1,228,800 bytes.
        QCOMPARE(rgba.size(), size_t(640 * 480 * 4));
        // Channel 1 has no camera at this point, so the adapter has no frame for it.
        QVERIFY(!m_backend->latestFrame(1, rgba, width, height));

        // The query names channel and device; the rest takes the defaults.
        exchange(m_port, request("/api/add_source?channelId=1&deviceLink=korvex-test://1"));
        // Width 1920 and range Default are the defaults, since the query named neither.
        QVERIFY(manager().cameraAssignments().isCameraRunningForChannel(1));
        QCOMPARE(manager().cameraAssignments().getCameraWidthForChannel(1), 1920);
        QCOMPARE(manager().cameraAssignments().getCameraColorRangeForChannel(1), QStringLiteral("Default"));

        QCOMPARE(json(exchange(m_port, request("/api/remove_source?channelId=3"))).value(QStringLiteral("status")).toString(),
                 QStringLiteral("ok"));
        QVERIFY(!manager().cameraAssignments().isCameraRunningForChannel(3));
        QVERIFY(manager().cameraAssignments().getCameraLinkForChannel(3).isEmpty());
        QVERIFY(!m_model->hasActiveVideo(3));
        doc = status();
        QCOMPARE(channelEntry(doc, 3).value(QStringLiteral("active")).toBool(), false);
        QCOMPARE(channelEntry(doc, 1).value(QStringLiteral("active")).toBool(), true);
        // Channel 1 now runs and channel 3 does not, so the count is still 1.
        QCOMPARE(doc.value(QStringLiteral("activeVideoCount")).toInt(), 1);
    }

    // A camera that does not open is not live for the phone either: the
    // channel's tile says NO SIGNAL, and /api/status says active false.
    void cameraThatDoesNotOpenIsNotActive()
    {
        // Declared before apply, which logs the warning when the device does not open.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not open camera"));
        CameraEdit *edit = manager().beginCameraEdit(2);
        QVERIFY(edit);
        edit->apply(QStringLiteral("/dev/video-korvex-missing"), 1280, 720, 30.0, QStringLiteral("Default"));
        QVERIFY(!m_model->hasActiveVideo(2));
        QVERIFY(!m_model->videoFailure(2).isEmpty());
        const QJsonObject doc = status();
        QCOMPARE(channelEntry(doc, 2).value(QStringLiteral("active")).toBool(), false);
        QCOMPARE(doc.value(QStringLiteral("activeVideoCount")).toInt(), 0);
        // Undoes the edit, so channel 2 returns to what it had before the test.
        edit->rollback();
    }

    // `active`: a running camera counts; a stored camera choice without a
    // running source does not (it would be a card NEXT CAM cuts to black);
    // without a running camera the channel model's flag decides.
    void activeFollowsTheRunningCamera_data()
    {
        // setup picks how channel 2 is prepared: run starts a camera, stale stores a choice
        // without starting it, flag sets only the model's flag, broken asks for a link the row
        // expects to fail, none does nothing.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("modelLinked");
        QTest::addColumn<bool>("active");
        QTest::newRow("running camera") << "run" << true << true;
        QTest::newRow("running camera, no model") << "run" << false << true;
        QTest::newRow("stale choice, model flag clear") << "stale" << true << false;
        QTest::newRow("stale choice, no model") << "stale" << false << false;
        QTest::newRow("no camera, model flag set") << "flag" << true << true;
        QTest::newRow("camera that failed to open") << "broken" << true << false;
        QTest::newRow("nothing") << "none" << true << false;
    }
    void activeFollowsTheRunningCamera()
    {
        QFETCH(QString, setup);
        QFETCH(bool, modelLinked);
        QFETCH(bool, active);
        // Unlinks the model for this row; cleanup links it again.
        if (!modelLinked)
            manager().setChannelsModel(nullptr);
        if (setup == QLatin1String("run"))
            manager().cameraAssignments().setCameraForChannel(2, QStringLiteral("korvex-test://1"), 640, 480, 30.0f);
        else if (setup == QLatin1String("stale"))
            manager().cameraAssignments().restoreStaleCameraForChannel(2, QStringLiteral("korvex-test://1"), 640, 480, 30.0f,
                                                   QStringLiteral("Default"));
        else if (setup == QLatin1String("flag"))
            m_model->setHasActiveVideo(2, true);
        else if (setup == QLatin1String("broken"))
            manager().cameraAssignments().setCameraForChannel(2, QStringLiteral("korvex-test://4"), 640, 480, 30.0f);

        // No row touches channel 4, so its name only shows whether the model is linked.
        QCOMPARE(!m_backend->channelStatus(4).channelName.isEmpty(), modelLinked); // "Source 4" from the model
        // The rule itself and the status document it feeds must agree.
        QCOMPARE(StatusDocument::isChannelActive(*m_backend, 2), active);
        const QJsonObject doc = status();
        QCOMPARE(channelEntry(doc, 2).value(QStringLiteral("active")).toBool(), active);
        // Channel 2 is the only channel prepared, so the count is 1 or 0.
        QCOMPARE(doc.value(QStringLiteral("activeVideoCount")).toInt(), active ? 1 : 0);
        if (setup == QLatin1String("stale"))
            QCOMPARE(channelEntry(doc, 2).value(QStringLiteral("deviceLink")).toString(), QStringLiteral("korvex-test://1"));
        if (!modelLinked)
            QCOMPARE(channelEntry(doc, 4).value(QStringLiteral("name")).toString(), QStringLiteral("Camera 4"));
    }

    // The phone shows whether the switched program gets a file of its own:
    // outside a take what the next take will do, during one what it does.
    void programRecordingReachesTheStatus()
    {
        RecordingSettings &settings = manager().recordingSettings();
        settings.setProgramRecording(false);
        // Outside a take the status reports the setting for the next take.
        QCOMPARE(status().value(QStringLiteral("programRecording")).toBool(), false);
        settings.setProgramRecording(true);
        QCOMPARE(status().value(QStringLiteral("programRecording")).toBool(), true);

        manager().cameraAssignments().setCameraForChannel(1, QStringLiteral("korvex-test://1"), 640, 480, 30.0f, QStringLiteral("Default"));
        RecordingSession &take = manager().take();
        QCOMPARE(json(exchange(m_port, request("/api/record"))).value(QStringLiteral("isRecording")).toBool(), true);
        // At least five frames must be written before the program file is checked.
        QVERIFY(QTest::qWaitFor([&] { return take.framesWritten() >= 5; }, 10000));
        QVERIFY(!take.programFilePath().isEmpty());
        QCOMPARE(status().value(QStringLiteral("programRecording")).toBool(), true);
        QCOMPARE(json(exchange(m_port, request("/api/record"))).value(QStringLiteral("isRecording")).toBool(), false);
        // The program file stays on disk after the take stops.
        QVERIFY(QFileInfo::exists(take.programFilePath()));

        settings.setProgramRecording(false);
        QCOMPARE(status().value(QStringLiteral("programRecording")).toBool(), false);
    }

    // The phone sees what the take counted: each camera's figures and the
    // take's losses come from the take itself, never a stand-in zero.
    void takeFiguresReachTheStatus()
    {
        manager().cameraAssignments().setCameraForChannel(1, QStringLiteral("korvex-test://1"), 640, 480, 30.0f, QStringLiteral("Default"));
        RecordingSession &take = manager().take();
        QCOMPARE(json(exchange(m_port, request("/api/record"))).value(QStringLiteral("isRecording")).toBool(), true);
        QVERIFY(take.isRecording());
        // Fifteen written frames give non-zero figures to compare.
        QVERIFY(QTest::qWaitFor([&] { return take.framesWritten() >= 15; }, 10000));
        // The recording time left on the take's disk, in whole seconds.
        const QJsonObject running = status();
        // At least 300 s, five minutes, of recording time left on the take's disk.
        QVERIFY(take.diskSecondsLeft() >= 300.0);
        QVERIFY(running.value(QStringLiteral("diskSecondsLeft")).isDouble());
        // The status and the take are read at different moments, so up to 5 s apart is accepted.
        QVERIFY(std::abs(running.value(QStringLiteral("diskSecondsLeft")).toDouble() - take.diskSecondsLeft()) <= 5.0);
        QCOMPARE(running.value(QStringLiteral("recordingNotice")).toString(), QString());
        QCOMPARE(json(exchange(m_port, request("/api/record"))).value(QStringLiteral("isRecording")).toBool(), false);
        QVERIFY(!take.isRecording());
        const QString folder = take.takeFolder();

        const QJsonObject doc = status();
        // Read after the take has stopped, so the figures no longer change between the status and
        // the take.
        const QVariantList telemetry = take.cameraTelemetry();
        QCOMPARE(telemetry.size(), 1);
        const QVariantMap counted = telemetry.first().toMap();
        QVERIFY(counted.value(QStringLiteral("written")).toLongLong() >= 15);
        const QJsonObject one = channelEntry(doc, 1);
        QCOMPARE(one.value(QStringLiteral("framesWritten")).toInteger(), counted.value(QStringLiteral("written")).toLongLong());
        QCOMPARE(one.value(QStringLiteral("framesDelivered")).toInteger(), counted.value(QStringLiteral("delivered")).toLongLong());
        QCOMPARE(one.value(QStringLiteral("framesRepeated")).toInteger(), counted.value(QStringLiteral("repeated")).toLongLong());
        QCOMPARE(one.value(QStringLiteral("framesDropped")).toInteger(), counted.value(QStringLiteral("dropped")).toLongLong());
        QCOMPARE(one.value(QStringLiteral("encoderQueue")).toInteger(), counted.value(QStringLiteral("queued")).toLongLong());
        QCOMPARE(one.value(QStringLiteral("recordingFps")).toDouble(), counted.value(QStringLiteral("fps")).toDouble());
        QCOMPARE(one.value(QStringLiteral("encoderFallingBehind")).toBool(), counted.value(QStringLiteral("fallingBehind")).toBool());
        // Channel 2 had no camera in the take, so it wrote zero frames.
        QCOMPARE(channelEntry(doc, 2).value(QStringLiteral("framesWritten")).toInteger(), 0); // no camera in the take
        QCOMPARE(doc.value(QStringLiteral("droppedFrames")).toInt(), take.droppedFrames());
        // The take's losses are the repeated plus the dropped frames of its one camera.
        QCOMPARE(doc.value(QStringLiteral("droppedFrames")).toInteger(),
                 counted.value(QStringLiteral("repeated")).toLongLong() + counted.value(QStringLiteral("dropped")).toLongLong());
        QCOMPARE(doc.value(QStringLiteral("currentFps")).toDouble(), take.currentFps());
        QCOMPARE(doc.value(QStringLiteral("recordingWarning")).toString(), take.recordingWarning());
        // Outside a take diskSecondsLeft is JSON null, not a number.
        QVERIFY(doc.value(QStringLiteral("diskSecondsLeft")).isNull()); // no take, no time left
        QCOMPARE(doc.value(QStringLiteral("sessionName")).toString(), manager().activeSessionName());
        QCOMPARE(doc.value(QStringLiteral("timecode")).toString(), take.timecode());
        QVERIFY(doc.value(QStringLiteral("timecode")).toString() != QStringLiteral("00:00:00:00"));
        // Removes the take's folder so recordings do not pile up across runs.
        QVERIFY(QDir(folder).removeRecursively());
    }

    // /api/record on a disk too small for five minutes: no take, and the
    // status document says why (a tmpfs of 64 MB mounted as the recording
    // folder; root only).
    void recordRefusedOnASmallDisk()
    {
        // Mounting needs root; other users skip the test.
        if (geteuid() != 0)
            QSKIP("Mounting a small tmpfs needs root: the refusal on a small disk is skipped here");
        QTemporaryDir base;
        const QString disk = base.filePath("disk");
        QVERIFY(QDir().mkpath(disk));
        // A 64 MB tmpfs without setuid or device files; if the mount fails, the test skips with
        // the system's error text.
        if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m") != 0)
            QSKIP(qPrintable(QStringLiteral("Cannot mount a tmpfs here (%1): skipped").arg(QString::fromLocal8Bit(std::strerror(errno)))));
        RecordingSettings &settings = manager().recordingSettings();
        const QString previous = settings.recordingPath();
        settings.setRecordingPath(disk);
        manager().cameraAssignments().setCameraForChannel(1, QStringLiteral("korvex-test://1"), 640, 480, 30.0f, QStringLiteral("Default"));
        const QJsonObject doc = json(exchange(m_port, request("/api/record")));
        // The path is restored and the disk unmounted before any check, so a failing comparison
        // cannot leave the setting on the mount.
        settings.setRecordingPath(previous);
        // MNT_DETACH unmounts even while files on it are still open; the result is checked last.
        const bool unmounted = ::umount2(QFile::encodeName(disk).constData(), MNT_DETACH) == 0;
        QCOMPARE(doc.value(QStringLiteral("isRecording")).toBool(), false);
        QVERIFY(!manager().take().isRecording());
        const QString notice = doc.value(QStringLiteral("recordingNotice")).toString();
        // The notice names the folder and then gives the reason.
        QVERIFY2(notice.startsWith(QStringLiteral("Recording did not start: not enough free space in %1: ").arg(disk)),
                 qPrintable(notice));
        QCOMPARE(notice, manager().take().lastRecordingNotice());
        QVERIFY(unmounted);
    }

    // /api/devices lists the cameras as they are now, not as the start-up
    // scan saw them: a camera that appears later is offered.
    void deviceListFollowsCamerasPluggedInLater()
    {
        // Runs the start-up scan, which finds the two test cameras that cleanup asked for.
        manager().runInitialization();
        QVERIFY(QTest::qWaitFor([&] { return manager().cameraAssignments().getAvailableCameras().size() == 2; }, 10000));
        // Asks /api/devices anew on each call and returns the video links in listed order.
        auto videoLinks = [&] {
            QStringList links;
            const QJsonObject doc = json(exchange(m_port, request("/api/devices")));
            for (const QJsonValue &device : doc.value(QStringLiteral("videoDevices")).toArray())
                links << device.toObject().value(QStringLiteral("link")).toString();
            return links;
        };
        QCOMPARE(videoLinks(), (QStringList{QStringLiteral("korvex-test://1"), QStringLiteral("korvex-test://2")}));

        // Raising the count makes the next query see a third camera.
        qputenv("KORVEX_TEST_CAMERAS", "3"); // a third camera is plugged in
        QCOMPARE(videoLinks().value(2), QStringLiteral("korvex-test://3"));
        // The start-up scan is not redone, so the manager's own list still has two.
        QCOMPARE(manager().cameraAssignments().getAvailableCameras().size(), 2); // the start-up scan is left as it was

        // The devices file gives the full entry of the third camera, including its formats.
        const QJsonObject doc = json(exchange(m_port, request("/devices_info.json")));
        QCOMPARE(doc.value(QStringLiteral("audioDevices")).toArray().first().toString(),
                 QStringLiteral("Default system input"));
        const QJsonObject third = doc.value(QStringLiteral("videoDevices")).toArray().at(2).toObject();
        QCOMPARE(third.value(QStringLiteral("name")).toString(), QStringLiteral("Korvex Test Camera 3"));
        QVERIFY(!third.value(QStringLiteral("formats")).toArray().isEmpty());
        QVERIFY(third.value(QStringLiteral("formats")).toArray().first().toObject().contains(QStringLiteral("fps")));

        // Lowering the count shrinks the next query's list.
        qputenv("KORVEX_TEST_CAMERAS", "1"); // and two are unplugged
        QCOMPARE(videoLinks(), QStringList{QStringLiteral("korvex-test://1")});
    }
};

// Qt Test's main runs initTestCase first, then each test slot in declaration order with cleanup
// after each, and cleanupTestCase last.
QTEST_MAIN(TestRemoteManagerBackend)
#include "tst_remote_manager_backend.moc"
