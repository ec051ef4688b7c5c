/*
 * Checks CameraAssignments, which keeps one camera request per channel, together with
 * CameraFormatChoice and the CameraEdit transaction. Most tests pass a FakeDevices layer into the
 * constructor, so the listed devices, their formats and which links open are all scripted, and
 * each open is recorded in fake.opened, fake.openedLink and fake.opens. A test fills fake.devices,
 * fake.formats and fake.openable, calls setCameraForChannel or reopenCameraForChannel, and then
 * reads back the stored request, the format that was really opened, and the channelVideoChanged
 * and channelCameraFailureChanged signals through QSignalSpy. Tests that use the default
 * constructor go through the system device layer, and the virtual-camera tests choose how many
 * korvex-test cameras are listed by setting KORVEX_TEST_CAMERAS before they refresh the list.
 */
#include "app/cameras/CameraAssignments.h"
#include "app/InputChannelsModel.h"
#include "app/cameras/CameraEdit.h"
#include "app/cameras/CameraFormatChoice.h"
#include "capture/CameraCapture.h"
#include "FakeCameraDevices.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <set>

using FakeCameraDevices::parseFormats;

class TestCameraAssignments : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the offered formats as "WxH@num/den NAME" strings, the requested size, rate
    // and format name, and the capabilityIndex that choose must return.
    void formatChoice_data()
    {
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<float>("fps");
        QTest::addColumn<QString>("formatName");
        QTest::addColumn<int>("chosen");
        // The first two entries share 1920x1080@30, so only the format name can pick index 1;
        // index 2 is the only 1280x720 entry.
        const QStringList yuyAndMjpeg{"1920x1080@30/1 YUY2", "1920x1080@30/1 MJPEG", "1280x720@30/1 YUY2"};
        // All entries are 1080p and come in pairs of a whole rate and a /1001 rate:
        // 10000000/333333 ≈ 30.00003, 30000/1001 ≈ 29.97, 60000/1001 ≈ 59.94, 24000/1001 ≈ 23.976.
        // Each request must land on its own member of the pair.
        const QStringList ntscAndFull{"1920x1080@10000000/333333 YUY2", "1920x1080@30000/1001 YUY2",
                                      "1920x1080@60/1 YUY2", "1920x1080@60000/1001 YUY2",
                                      "1920x1080@24/1 YUY2", "1920x1080@24000/1001 YUY2"};
        // An empty name takes the first entry that matches size and rate, so YUY2 at index 0 wins
        // over MJPEG at index 1.
        QTest::newRow("default takes the first listed") << yuyAndMjpeg << 1920 << 1080 << 30.0f << "" << 0;
        QTest::newRow("format name picks MJPEG") << yuyAndMjpeg << 1920 << 1080 << 30.0f << "MJPEG" << 1;
        QTest::newRow("an unlisted name takes the first match") << yuyAndMjpeg << 1920 << 1080 << 30.0f << "H264" << 0;
        // A colour-range string in the name slot matches no format, so the choice falls back to
        // the first match, just as with an empty name.
        QTest::newRow("a colour range names no format") << yuyAndMjpeg << 1920 << 1080 << 30.0f << "Full (0-255 PC)" << 0;
        // The name outranks the rate: 60 fps is requested, MJPEG is offered only at 30, and index
        // 1 is still chosen.
        QTest::newRow("a name keeps its format at another rate")
            << QStringList{"1920x1080@60/1 YUY2", "1920x1080@30/1 MJPEG"} << 1920 << 1080 << 60.0f << "MJPEG" << 1;
        // The name also outranks the size: 1080p is requested, MJPEG is offered only at 720p and
        // 480p, and the first MJPEG entry listed (index 1) is chosen.
        QTest::newRow("a name keeps its format at another size")
            << QStringList{"1920x1080@30/1 YUY2", "1280x720@30/1 MJPEG", "640x480@30/1 MJPEG"} << 1920 << 1080 << 30.0f
            << "MJPEG" << 1;
        QTest::newRow("H264 by name") << QStringList{"1920x1080@30/1 MJPEG", "1920x1080@30/1 H264"} << 1920 << 1080
                                      << 30.0f << "H264" << 1;
        QTest::newRow("a raw format by name") << yuyAndMjpeg << 1920 << 1080 << 30.0f << "YUY2" << 0;
        QTest::newRow("other size") << yuyAndMjpeg << 1280 << 720 << 30.0f << "" << 2;
        // With no entry at the requested size, the first listed entry is opened.
        QTest::newRow("no matching size opens the first") << QStringList{"1280x720@30/1 YUY2", "640x480@30/1 YUY2"}
                                                          << 1920 << 1080 << 30.0f << "" << 0;
        // 30 picks index 0 (≈30.00003), not the 29.97 entry at index 1.
        QTest::newRow("30 opens 30") << ntscAndFull << 1920 << 1080 << 30.0f << "" << 0;
        QTest::newRow("29.97 opens 29.97") << ntscAndFull << 1920 << 1080 << 29.97f << "" << 1;
        QTest::newRow("59.94 opens 59.94") << ntscAndFull << 1920 << 1080 << 59.94f << "" << 3;
        QTest::newRow("23.976 opens 23.976") << ntscAndFull << 1920 << 1080 << 23.976f << "" << 5;
        // No exact 30 exists at 1080p, so the 29.97 entry at index 1 is accepted. The 720p entry
        // at index 0 is passed over because its size does not match.
        QTest::newRow("29.97 matches a request of 30") << QStringList{"1280x720@30/1 YUY2", "1920x1080@30000/1001 YUY2"}
                                                      << 1920 << 1080 << 30.0f << "" << 1;
        // 25 is not close enough to 30, so the choice falls back to index 0 (60 fps) and not to
        // the 25 fps entry.
        QTest::newRow("25 does not match 30") << QStringList{"1920x1080@60/1 YUY2", "1920x1080@25/1 YUY2"}
                                             << 1920 << 1080 << 30.0f << "" << 0;
        QTest::newRow("25 matches 25") << QStringList{"1920x1080@60/1 YUY2", "1920x1080@25/1 YUY2"}
                                      << 1920 << 1080 << 25.0f << "" << 1;
    }
    void formatChoice()
    {
        QFETCH(QStringList, formats);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(float, fps);
        QFETCH(QString, formatName);
        QFETCH(int, chosen);
        const auto list = parseFormats(formats);
        QCOMPARE(CameraFormatChoice::choose(list, width, height, fps, formatName).capabilityIndex, chosen);
    }

    void aDeviceWithoutFormatsGetsTheRequest()
    {
        // With no formats, the request is returned as given. The rate is stored as a fraction over
        // 1000, so 29.97 becomes 29970/1000, and the format name is left empty.
        const VideoFormatInfo f = CameraFormatChoice::choose({}, 1280, 720, 29.97f);
        QCOMPARE(f.capabilityIndex, 0);
        QCOMPARE(f.width, 1280);
        QCOMPARE(f.height, 720);
        QCOMPARE(f.fpsNumerator, 29970);
        QCOMPARE(f.fpsDenominator, 1000);
        QVERIFY(f.formatName.empty());
    }

    // The dialog's colour range is asked of the device as it opens.
    void colorRangeChoiceIsAskedOfTheCamera_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("range");
        // Each dialog string maps to a CameraRange given to the device when it opens; a format
        // name in this slot asks for the device default.
        QTest::newRow("default") << "Default" << int(CameraRange::DeviceDefault);
        QTest::newRow("full") << "Full (0-255 PC)" << int(CameraRange::Full);
        QTest::newRow("partial") << "Partial (16-235 TV)" << int(CameraRange::Limited);
        QTest::newRow("a format name") << "MJPEG" << int(CameraRange::DeviceDefault);
    }
    void colorRangeChoiceIsAskedOfTheCamera()
    {
        QFETCH(QString, choice);
        QFETCH(int, range);
        FakeDevices fake;
        fake.devices = {{L"Desk Cam", L"/dev/video0"}};
        fake.formats[L"/dev/video0"] = parseFormats({"1280x720@30/1 YUY2"});
        fake.openable = {L"/dev/video0"};
        CameraAssignments cameras(fake.layer());
        cameras.setCameraForChannel(1, QStringLiteral("/dev/video0"), 1280, 720, 30.0f, choice);
        // fake.opened holds the request that reached the open call, so this checks the range that
        // was actually sent.
        QCOMPARE(int(fake.opened.range), range);
        // The getter returns the string exactly as it was set, even when that string is a format
        // name.
        QCOMPARE(cameras.getCameraColorRangeForChannel(1), choice);
    }

    // The call gives only a link, so the default request of 1920x1080@30 is stored. The device
    // offers only 1280x720, so that is what opens, and the stored request stays unchanged.
    void assignmentKeepsTheRequestNotTheOpenedFormat()
    {
        FakeDevices fake;
        fake.devices = {{L"Desk Cam", L"/dev/video0"}};
        fake.formats[L"/dev/video0"] = parseFormats({"1280x720@30/1 YUY2"});
        fake.openable = {L"/dev/video0"};
        CameraAssignments cameras(fake.layer());
        QSignalSpy video(&cameras, &CameraAssignments::channelVideoChanged);

        // An ignored message that is never emitted fails the test, so these lines also check the
        // log text.
        QTest::ignoreMessage(QtDebugMsg, "[ApplicationManager] Setting camera for channel 1 to \"/dev/video0\"");
        QTest::ignoreMessage(QtDebugMsg, "[ApplicationManager] Successfully started camera capture for channel 1 : \"Desk Cam\"");
        cameras.setCameraForChannel(1, QStringLiteral("/dev/video0"));
        QCOMPARE(fake.opened.width, 1280);
        QCOMPARE(cameras.getCameraLinkForChannel(1), QStringLiteral("/dev/video0"));
        QCOMPARE(cameras.getCameraNameForChannel(1), QStringLiteral("Desk Cam"));
        QCOMPARE(cameras.getCameraWidthForChannel(1), 1920);
        QCOMPARE(cameras.getCameraHeightForChannel(1), 1080);
        QCOMPARE(cameras.getCameraFramerateForChannel(1), 30.0f);
        QCOMPARE(cameras.getCameraColorRangeForChannel(1), QStringLiteral("Default"));
        QVERIFY(cameras.cameraSourceForChannel(1));
        QCOMPARE(video.size(), 1);
        // The signal carries the channel and whether it now has video.
        QCOMPARE(video.at(0), QVariantList({1, true}));
    }

    // The link opens but is missing from the device list, so its name falls back to "Camera "
    // followed by the channel number.
    void aDeviceGoneFromTheListIsNamedForItsChannel()
    {
        FakeDevices fake;
        fake.openable = {L"/dev/video5"};
        CameraAssignments cameras(fake.layer());
        cameras.setCameraForChannel(3, QStringLiteral("/dev/video5"), 640, 480, 30.0f, QStringLiteral("Default"));
        QCOMPARE(cameras.getCameraNameForChannel(3), QStringLiteral("Camera 3"));
    }

    void aFailedOpenLeavesAStaleAssignment()
    {
        FakeDevices fake;
        fake.devices = {{L"Desk Cam", L"/dev/video0"}};
        fake.openable = {L"/dev/video0"};
        CameraAssignments cameras(fake.layer());
        // This first, successful assignment (1280x720@25) is what must survive the failed open
        // below. The spies are created afterwards, so they see only what follows.
        cameras.setCameraForChannel(2, QStringLiteral("/dev/video0"), 1280, 720, 25.0f, QStringLiteral("Default"));
        QSignalSpy video(&cameras, &CameraAssignments::channelVideoChanged);
        QTest::ignoreMessage(QtDebugMsg, "[ApplicationManager] Setting camera for channel 2 to \"/dev/video9\"");
        // a warning naming the device and why it did not open
        QTest::ignoreMessage(QtWarningMsg, "[ApplicationManager] Could not open camera \"/dev/video9\" for channel 2: "
                                           "\"the test device refuses to open\"");
        QSignalSpy failure(&cameras, &CameraAssignments::channelCameraFailureChanged);
        cameras.setCameraForChannel(2, QStringLiteral("/dev/video9"));
        // The failed open drops the source but keeps the earlier link and rate, which leaves a
        // stale assignment.
        QVERIFY(!cameras.cameraSourceForChannel(2));
        QCOMPARE(cameras.getCameraLinkForChannel(2), QStringLiteral("/dev/video0"));
        QCOMPARE(cameras.getCameraFramerateForChannel(2), 25.0f);
        // the channel shows no video and why
        QCOMPARE(video.size(), 1);
        QCOMPARE(video.at(0), QVariantList({2, false}));
        // The failure text is "<link>: <reason>", naming the link that failed rather than the one
        // kept.
        const QString why = QStringLiteral("/dev/video9: the test device refuses to open");
        QCOMPARE(cameras.cameraFailureForChannel(2), why);
        QCOMPARE(failure.size(), 1);
        QCOMPARE(failure.at(0), QVariantList({2, why}));
        // a camera that opens clears it
        cameras.setCameraForChannel(2, QStringLiteral("/dev/video0"));
        QCOMPARE(cameras.cameraFailureForChannel(2), QString());
        QCOMPARE(failure.size(), 2);
        QCOMPARE(failure.at(1), QVariantList({2, QString()}));
    }

    // Cameras that do not open, through the system's own device layer: the
    // reason comes from the capture backend and names no success.
    void systemCamerasThatDoNotOpen_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("missing device node") << QStringLiteral("/dev/video-korvex-missing");
        QTest::newRow("not a device") << QStringLiteral("/proc/self/status");
    }
    // The default constructor uses the system layer. Both signals are wired into the model, so the
    // model must mirror the failure and the lack of video.
    void systemCamerasThatDoNotOpen()
    {
        QFETCH(QString, link);
        CameraAssignments cameras;
        InputChannelsModel model;
        QObject::connect(&cameras, &CameraAssignments::channelVideoChanged, &model, &InputChannelsModel::setHasActiveVideo);
        QObject::connect(&cameras, &CameraAssignments::channelCameraFailureChanged, &model, &InputChannelsModel::setVideoFailure);
        // A pattern is used because the reason after the link comes from the system and is not
        // fixed text.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Could not open camera"));
        CameraEdit edit(cameras, &model, 1);
        edit.apply(link, 1280, 720, 30.0, QStringLiteral("Default"));
        QVERIFY(!cameras.cameraSourceForChannel(1));
        QVERIFY(!cameras.isCameraRunningForChannel(1));
        QVERIFY(!model.hasActiveVideo(1));
        QVERIFY(cameras.cameraFailureForChannel(1).startsWith(link + QStringLiteral(": ")));
        // The failure must carry some reason after the "link: " prefix, not just the prefix.
        QVERIFY(cameras.cameraFailureForChannel(1).size() > link.size() + 2);
        QCOMPARE(model.videoFailure(1), cameras.cameraFailureForChannel(1));
        // its tile stays (saying why) and the channel is not free for a new source
        QCOMPARE(model.tiledChannelIds(), QList<int>{1});
        QCOMPARE(model.activeChannelIds(), QList<int>{});
        QCOMPARE(model.firstInactiveChannelId(), 2);
        // Rolling back the edit clears both the failure and the tile.
        edit.rollback();
        QCOMPARE(model.videoFailure(1), QString());
        QCOMPARE(model.tiledChannelIds(), QList<int>{});
    }

    // The source dialog's transaction against the fake devices (the running
    // paths are covered with virtual cameras in the dialog's own test).
    void cameraEditRollsBackOnceAndCommitsAName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("typed") << QStringLiteral("  WIDE ") << QStringLiteral("WIDE");
        // Text made only of spaces trims to nothing, so the name falls back to "CAM " followed by
        // the channel id; in the other row, "  WIDE " is trimmed to "WIDE".
        QTest::newRow("empty") << QStringLiteral("   ") << QStringLiteral("CAM 3");
    }
    void cameraEditRollsBackOnceAndCommitsAName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        FakeDevices fake;
        fake.openable = {L"/dev/video0", L"/dev/video1"};
        CameraAssignments cameras(fake.layer());
        InputChannelsModel model;
        {
            // a channel without camera: rollback takes the applied one off again
            CameraEdit edit(cameras, &model, 3);
            edit.apply(QStringLiteral("/dev/video0"), 640, 480, 25.0, QStringLiteral("Default"));
            QVERIFY(model.hasActiveVideo(3));
            // Channel 3 had no camera before the edit, so rollback removes the camera that apply
            // set and marks the edit finished.
            edit.rollback();
            QVERIFY(edit.finished());
            QVERIFY(!model.hasActiveVideo(3));
            QCOMPARE(cameras.getCameraLinkForChannel(3), QString());
        }
        CameraEdit edit(cameras, &model, 3);
        edit.apply(QStringLiteral("/dev/video0"), 640, 480, 25.0, QStringLiteral("Default"));
        // commit stores the trimmed name and keeps the camera that apply set.
        edit.commit(typed);
        QCOMPARE(model.getChannelName(3), name);
        QCOMPARE(cameras.getCameraLinkForChannel(3), QStringLiteral("/dev/video0"));
        // finished: neither a late rollback nor a late choice changes the channel
        edit.rollback();
        edit.apply(QStringLiteral("/dev/video1"), 1280, 720, 30.0, QStringLiteral("Default"));
        QCOMPARE(cameras.getCameraLinkForChannel(3), QStringLiteral("/dev/video0"));
        QVERIFY(model.hasActiveVideo(3));
    }

    void defaultsWithoutAssignment()
    {
        FakeDevices fake;
        CameraAssignments cameras(fake.layer());
        QCOMPARE(cameras.getCameraLinkForChannel(4), QString());
        QCOMPARE(cameras.getCameraNameForChannel(4), QString());
        // With no assignment, the getters report the default request of 1920x1080@30 with the
        // "Default" range.
        QCOMPARE(cameras.getCameraWidthForChannel(4), 1920);
        QCOMPARE(cameras.getCameraHeightForChannel(4), 1080);
        QCOMPARE(cameras.getCameraFramerateForChannel(4), 30.0f);
        QCOMPARE(cameras.getCameraColorRangeForChannel(4), QStringLiteral("Default"));
        QVERIFY(!cameras.isCameraRunningForChannel(4));
        // The per-channel link number is stored separately and starts at 0 until it is set.
        QCOMPARE(cameras.getChannelCameraLink(3), 0);
        cameras.setChannelCameraLink(3, 7);
        QCOMPARE(cameras.getChannelCameraLink(3), 7);
        QVERIFY(cameras.getAvailableCameras().isEmpty());
        QVERIFY(cameras.getCameraFormats(QStringLiteral("/dev/video0")).isEmpty());
    }

    void scanResultsAnswerTheInterface()
    {
        FakeDevices fake;
        CameraAssignments cameras(fake.layer());
        const QVariantList list{QVariantMap{{"name", "Cam"}, {"link", "/dev/video0"}}};
        const QVariantList formats{QVariantMap{{"width", 640}, {"height", 480}, {"fps", 30.0}, {"formatName", "YUY2"}}};
        // setScanResults fills the lists the interface answers from; a link without an entry in
        // the map yields an empty format list.
        cameras.setScanResults(list, QVariantMap{{"/dev/video0", formats}});
        QCOMPARE(cameras.getAvailableCameras(), list);
        QCOMPARE(cameras.getCameraFormats(QStringLiteral("/dev/video0")), formats);
        QVERIFY(cameras.getCameraFormats(QStringLiteral("/dev/video1")).isEmpty());
    }

    // The list the dialog offers, listed again through the device layer:
    // cameras plugged in or pulled out, and formats that changed, are
    // reported once; a listing that finds the same is not reported.
    void cameraListFollowsTheDevices_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("changed");
        const QString cam0 = QStringLiteral("/dev/video0|640x480@30/1 YUY2");
        const QString cam2 = QStringLiteral("/dev/video2|1920x1080@30/1 MJPEG;1280x720@60/1 MJPEG");
        QTest::newRow("first camera plugged in") << QStringList{} << QStringList{cam0} << true;
        QTest::newRow("second camera plugged in") << QStringList{cam0} << QStringList{cam0, cam2} << true;
        QTest::newRow("camera pulled out") << QStringList{cam0, cam2} << QStringList{cam2} << true;
        QTest::newRow("last camera pulled out") << QStringList{cam0} << QStringList{} << true;
        QTest::newRow("formats changed") << QStringList{cam0} << QStringList{"/dev/video0|1280x720@30/1 YUY2"} << true;
        QTest::newRow("nothing changed") << QStringList{cam0, cam2} << QStringList{cam0, cam2} << false;
    }
    void cameraListFollowsTheDevices()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, changed);
        FakeDevices fake;
        // "link|format;format": the device named "Cam <link>"
        const auto plug = [&fake](const QStringList &specs) {
            fake.devices.clear();
            fake.formats.clear();
            for (const QString &spec : specs) {
                const QString link = spec.section('|', 0, 0);
                fake.devices.push_back({(QStringLiteral("Cam ") + link).toStdWString(), link.toStdWString()});
                fake.formats[link.toStdWString()] = parseFormats(spec.section('|', 1).split(';'));
            }
        };
        CameraAssignments cameras(fake.layer());
        plug(before);
        cameras.refreshCameraList();
        // The spy starts after the first refresh, so only changes between before and after are
        // counted.
        QSignalSpy listChanged(&cameras, &CameraAssignments::availableCamerasChanged);

        plug(after);
        cameras.refreshCameraList();
        QCOMPARE(listChanged.count(), changed ? 1 : 0);
        QStringList links;
        for (const QVariant &camera : cameras.getAvailableCameras()) {
            const QVariantMap map = camera.toMap();
            QCOMPARE(map.value("name").toString(), QStringLiteral("Cam ") + map.value("link").toString());
            links << map.value("link").toString();
        }
        QStringList expectedLinks;
        for (const QString &spec : after) {
            const QString link = spec.section('|', 0, 0);
            expectedLinks << link;
            // Each listed link must report as many formats as its spec gives, and the first one
            // must have the spec's size; for cam2 that is "1920x1080", the text before '@'.
            const QVariantList formats = cameras.getCameraFormats(link);
            QCOMPARE(formats.size(), spec.section('|', 1).split(';').size());
            const QVariantMap first = formats.value(0).toMap();
            QCOMPARE(QStringLiteral("%1x%2").arg(first.value("width").toInt()).arg(first.value("height").toInt()),
                     spec.section('|', 1).section('@', 0, 0));
        }
        QCOMPARE(links, expectedLinks);
        // A link that was pulled out must no longer answer with formats.
        for (const QString &spec : before)
            if (!expectedLinks.contains(spec.section('|', 0, 0)))
                QVERIFY(cameras.getCameraFormats(spec.section('|', 0, 0)).isEmpty());

        // Refreshing again without any change must not emit a second time.
        cameras.refreshCameraList();
        QCOMPARE(listChanged.count(), changed ? 1 : 0);
    }

    // The rest runs real virtual cameras.

    // A test camera added to the inventory while running is listed with its
    // formats; one taken away is no longer listed, and the channel running it
    // keeps it.
    void aChannelKeepsItsCameraWhenTheListChanges()
    {
        // The virtual-camera count is read from the environment, so two cameras are listed here.
        qputenv("KORVEX_TEST_CAMERAS", "2");
        CameraAssignments cameras;
        cameras.refreshCameraList();
        QCOMPARE(cameras.getAvailableCameras().size(), 2);
        cameras.setCameraForChannel(1, QStringLiteral("korvex-test://2"), 640, 480, 30.0f, QStringLiteral("Default"));
        QVERIFY(cameras.isCameraRunningForChannel(1));
        QSignalSpy video(&cameras, &CameraAssignments::channelVideoChanged);
        const auto links = [&cameras] {
            QStringList list;
            for (const QVariant &camera : cameras.getAvailableCameras())
                list << camera.toMap().value("link").toString();
            return list;
        };

        qputenv("KORVEX_TEST_CAMERAS", "3");
        cameras.refreshCameraList();
        // Raising the count to three lists the new camera in link order, with its name and
        // formats.
        QCOMPARE(links(), (QStringList{"korvex-test://1", "korvex-test://2", "korvex-test://3"}));
        QCOMPARE(cameras.getAvailableCameras().at(2).toMap().value("name").toString(),
                 QStringLiteral("Korvex Test Camera 3"));
        QVERIFY(!cameras.getCameraFormats(QStringLiteral("korvex-test://3")).isEmpty());

        qputenv("KORVEX_TEST_CAMERAS", "1");
        cameras.refreshCameraList();
        QCOMPARE(links(), QStringList{"korvex-test://1"});
        QVERIFY(cameras.isCameraRunningForChannel(1));
        QCOMPARE(cameras.getCameraLinkForChannel(1), QStringLiteral("korvex-test://2"));
        QCOMPARE(cameras.getCameraWidthForChannel(1), 640);
        QCOMPARE(video.count(), 0);
        // The count goes back to 2, the value the other virtual-camera tests set as well.
        qputenv("KORVEX_TEST_CAMERAS", "2");
    }

    void liveEmptyLinkAndRemoval()
    {
        qputenv("KORVEX_TEST_CAMERAS", "2");
        CameraAssignments cameras;
        QSignalSpy video(&cameras, &CameraAssignments::channelVideoChanged);
        cameras.setCameraForChannel(2, QStringLiteral("korvex-test://1"), 640, 480, 30.0f, QStringLiteral("Default"));
        QCOMPARE(cameras.getCameraNameForChannel(2), QStringLiteral("Korvex Test Camera 1"));
        // The test keeps its own shared_ptr to the capture, so the capture outlives the channel
        // dropping it.
        const std::shared_ptr<CameraCapture> reader = cameras.cameraSourceForChannel(2);
        QVERIFY(reader && reader->isRunning());
        QVERIFY(cameras.isCameraRunningForChannel(2));
        QCOMPARE(video.size(), 1);

        QTest::ignoreMessage(QtDebugMsg, "[ApplicationManager] Setting camera for channel 2 to \"\"");
        QTest::ignoreMessage(QtDebugMsg, "[ApplicationManager] Disabled camera capture for channel 2");
        // An empty link stops capture but keeps the stored link, and it emits no video signal (the
        // count stays at 1).
        cameras.setCameraForChannel(2, QString());
        QVERIFY(!cameras.cameraSourceForChannel(2));
        QVERIFY(!cameras.isCameraRunningForChannel(2));
        QVERIFY(!reader->isRunning()); // stopped, but alive for the reader that holds it
        std::vector<uint8_t> frame;
        reader->getLatestFrame(frame);
        // The stopped capture still hands out its last frame, at 4 bytes per pixel: 640*480*4 =
        // 1,228,800 bytes.
        QCOMPARE(frame.size(), std::size_t(640 * 480 * 4));
        QCOMPARE(cameras.getCameraLinkForChannel(2), QStringLiteral("korvex-test://1"));
        QCOMPARE(video.size(), 1);

        // Only removal clears the link; it emits (2, false).
        cameras.removeCameraFromChannel(2);
        QCOMPARE(cameras.getCameraLinkForChannel(2), QString());
        QCOMPARE(video.size(), 2);
        QCOMPARE(video.at(1), QVariantList({2, false}));
    }

    void replacingASourceStopsTheOldOne()
    {
        qputenv("KORVEX_TEST_CAMERAS", "2");
        CameraAssignments cameras;
        cameras.setCameraForChannel(1, QStringLiteral("korvex-test://1"), 640, 480, 30.0f, QStringLiteral("Default"));
        const auto first = cameras.cameraSourceForChannel(1);
        cameras.setCameraForChannel(1, QStringLiteral("korvex-test://2"), 1280, 720, 60.0f, QStringLiteral("Default"));
        const auto second = cameras.cameraSourceForChannel(1);
        // The replacement is a new capture object; the old one is stopped and the new one runs at
        // the new width.
        QVERIFY(first && second && first != second);
        QVERIFY(!first->isRunning());
        QVERIFY(second->isRunning());
        QCOMPARE(second->width(), 1280);
    }

    void aStaleAssignmentCanBePutBack()
    {
        qputenv("KORVEX_TEST_CAMERAS", "2");
        CameraAssignments cameras;
        cameras.setCameraForChannel(3, QStringLiteral("korvex-test://2"), 640, 480, 30.0f, QStringLiteral("Default"));
        QSignalSpy video(&cameras, &CameraAssignments::channelVideoChanged);
        // Restoring a stale assignment stores the link, rate and range without opening anything or
        // emitting a signal. The name is looked up from the virtual-camera list.
        cameras.restoreStaleCameraForChannel(3, QStringLiteral("korvex-test://1"), 1280, 720, 29.97f,
                                             QStringLiteral("Partial (16-235 TV)"));
        QVERIFY(!cameras.cameraSourceForChannel(3));
        QCOMPARE(cameras.getCameraLinkForChannel(3), QStringLiteral("korvex-test://1"));
        QCOMPARE(cameras.getCameraNameForChannel(3), QStringLiteral("Korvex Test Camera 1"));
        QCOMPARE(cameras.getCameraFramerateForChannel(3), 29.97f);
        QCOMPARE(cameras.getCameraColorRangeForChannel(3), QStringLiteral("Partial (16-235 TV)"));
        QCOMPARE(video.size(), 0);
    }

    // A lost camera is opened again at its path, or where the same camera
    // (name and bus) shows up now, in the format chosen for it and into the
    // channel's same source; another camera is not taken for it.
    void reopenFindsTheSameCamera_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("bus");
        QTest::addColumn<QString>("opens"); // the link opened, empty when none
        // A row opens a camera at its old path whatever its bus is, or at a new path only when
        // both the name and the bus match.
        QTest::newRow("same path") << "Desk Cam" << "/dev/video0" << "usb-1" << "/dev/video0";
        QTest::newRow("same path, other bus") << "Desk Cam" << "/dev/video0" << "usb-2" << "/dev/video0";
        QTest::newRow("same name and bus, new path") << "Desk Cam" << "/dev/video2" << "usb-1" << "/dev/video2";
        QTest::newRow("same name, other bus") << "Desk Cam" << "/dev/video2" << "usb-2" << "";
        QTest::newRow("other camera, same bus") << "Room Cam" << "/dev/video2" << "usb-1" << "";
        QTest::newRow("not connected") << "" << "" << "" << "";
    }
    void reopenFindsTheSameCamera()
    {
        QFETCH(QString, name);
        QFETCH(QString, link);
        QFETCH(QString, bus);
        QFETCH(QString, opens);
        FakeDevices fake;
        fake.devices = {{L"Desk Cam", L"/dev/video0", L"usb-1"}};
        fake.formats[L"/dev/video0"] = parseFormats({"1920x1080@30/1 YUY2", "1280x720@30/1 YUY2"});
        fake.openable = {L"/dev/video0"};
        CameraAssignments cameras(fake.layer());
        cameras.setCameraForChannel(2, QStringLiteral("/dev/video0"), 1280, 720, 30.0f);
        const std::shared_ptr<CameraCapture> source = cameras.cameraSourceForChannel(2);
        QVERIFY(source);

        // Unplugged, then back as the row says.
        fake.devices.clear();
        fake.formats.clear();
        if (!link.isEmpty()) {
            fake.devices = {{name.toStdWString(), link.toStdWString(), bus.toStdWString()}};
            fake.formats[link.toStdWString()] = parseFormats({"1920x1080@30/1 YUY2", "1280x720@30/1 YUY2"});
            fake.openable = {link.toStdWString()};
        }
        // The open counter shows that no open is tried when no camera matches.
        const int opensBefore = fake.opens;
        const CaptureStart start = cameras.reopenCameraForChannel(2);
        QCOMPARE(bool(start), !opens.isEmpty());
        // Whatever the outcome, the channel keeps the same source object, which the reopen fills
        // again.
        QCOMPARE(cameras.cameraSourceForChannel(2), source);
        if (opens.isEmpty()) {
            QCOMPARE(QString::fromStdString(start.failure), QStringLiteral("the camera is not connected"));
            QCOMPARE(fake.opens, opensBefore);
            QCOMPARE(cameras.getCameraLinkForChannel(2), QStringLiteral("/dev/video0"));
            return;
        }
        QCOMPARE(QString::fromStdWString(fake.openedLink), opens);
        // The reopen asks for the stored 1280x720 request, not the device's first-listed 1080p
        // format.
        QCOMPARE(fake.opened.width, 1280);
        QCOMPARE(fake.opened.height, 720);
        QCOMPARE(cameras.getCameraLinkForChannel(2), opens);
        QCOMPARE(cameras.getCameraNameForChannel(2), QStringLiteral("Desk Cam"));
    }

    void reopenWithoutACameraOnTheChannelFails()
    {
        FakeDevices fake;
        CameraAssignments cameras(fake.layer());
        // A channel with no assignment fails at once without trying to open anything.
        QVERIFY(!cameras.reopenCameraForChannel(1));
        QCOMPARE(fake.opens, 0);
    }

    void inventoryDocument_data()
    {
        QTest::addColumn<bool>("withCamera");
        QTest::addColumn<QByteArray>("expected");
        // Keys appear in alphabetical order in compact JSON. The 30000/1001 rate shows as the
        // double value of the float 29.97003, and only the MJPEG format is marked compressed.
        QTest::newRow("no camera") << false
            << QByteArray("{\"audioDevices\":[\"Default system input\",\"USB Mic\"],\"videoDevices\":[]}");
        QTest::newRow("one camera") << true
            << QByteArray("{\"audioDevices\":[\"Default system input\",\"USB Mic\"],\"videoDevices\":[{\"formats\":["
                          "{\"compressed\":true,\"formatName\":\"MJPEG\",\"fps\":29.970029830932617,\"height\":1080,\"width\":1920},"
                          "{\"compressed\":false,\"formatName\":\"YUY2\",\"fps\":30,\"height\":480,\"width\":640},"
                          "{\"compressed\":false,\"formatName\":\"Unknown\",\"fps\":30,\"height\":240,\"width\":320}],"
                          "\"link\":\"/dev/v4l/by-id/usb-cam\",\"name\":\"Desk \\\"Cam\\\"\"}]}");
    }
    void inventoryDocument()
    {
        QFETCH(bool, withCamera);
        QFETCH(QByteArray, expected);
        FakeDevices fake;
        if (withCamera) {
            // The quotes inside the name must come out escaped in the document.
            fake.devices = {{L"Desk \"Cam\"", L"/dev/v4l/by-id/usb-cam"}};
            fake.formats[L"/dev/v4l/by-id/usb-cam"] =
                parseFormats({"1920x1080@30000/1001 MJPEG", "640x480@30/1 YUY2", "320x240@30/0 Unknown"});
        }
        CameraAssignments cameras(fake.layer());
        const QStringList audio{QStringLiteral("Default system input"), QStringLiteral("USB Mic")};
        QCOMPARE(cameras.buildDevicesInfoDocument(audio), expected);

        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        {
            QFile old(QStringLiteral("devices_info.json"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            // A longer existing file is written first, so the exact comparison below proves the
            // save replaces the whole file rather than overwriting only its start.
            old.write(QByteArray(4096, 'x'));
        }
        cameras.saveDevicesInfoFile(audio);
        QFile file(QStringLiteral("devices_info.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
        QDir::setCurrent(previous);
    }
};

// The test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestCameraAssignments)
#include "tst_camera_assignments.moc"
