// A channel's "Record as" choice: offered by the format, kept with the
// channel's camera, turned back by a raw format, fixed during a take.
#include "app/InputChannelsModel.h"
#include "app/cameras/CameraAssignments.h"
#include "app/cameras/CameraEdit.h"
#include "app/cameras/RecordAsChoice.h"
#include "FakeCameraDevices.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// kMjpegCam and kOtherCam are the links of the two cameras that list the same formats, so a
// channel can move between them and stay in MJPEG.
const QString kMjpegCam = QStringLiteral("/dev/video0");
const QString kOtherCam = QStringLiteral("/dev/video2");
// Each entry reads size@rate then format. The 1280x720 mode exists only in MJPEG and the 640x480
// mode only in YUY2. The "by size and rate" rows depend on this: 640x480 lands on YUY2 and
// 1280x720 lands on MJPEG.
const QStringList kMjpegAndYuy2{"1920x1080@30/1 MJPEG", "1920x1080@30/1 YUY2", "1280x720@30/1 MJPEG",
                                "640x480@30/1 YUY2"};

// Matches only the start of the warning that setRecordAsForChannel logs when it refuses a value;
// \d admits single-digit channel numbers only. Tests pass it to QTest::ignoreMessage, so a refusal
// that logs no such warning fails the test.
const QRegularExpression kRefused(QStringLiteral("^\\[Cameras\\] Channel \\d keeps its \"Record as\" choice: "));

// Two cameras listing MJPEG and YUY2, a third with H.264 and MJPEG.
struct Rig
{
    // The fake holds the camera list, the set of links that can be opened (openable) and the
    // parameters of the last open (opened), which the tests read back or change.
    FakeDevices fake;
    // This is built only after the three cameras are added, from the fake's layer.
    std::unique_ptr<CameraAssignments> cameras;

    Rig()
    {
        fake.addCamera(L"Desk Cam", kMjpegCam.toStdWString(), kMjpegAndYuy2);
        fake.addCamera(L"Wide Cam", kOtherCam.toStdWString(), kMjpegAndYuy2);
        // Stream Cam is the only camera offering H264, so the H.264 rows use /dev/video4.
        fake.addCamera(L"Stream Cam", L"/dev/video4", {"1920x1080@30/1 H264", "1920x1080@30/1 MJPEG"});
        cameras = std::make_unique<CameraAssignments>(fake.layer());
    }

    // Assigns the camera at 30 fps with the "Default" setting, by default at 1920x1080. An empty
    // formatName leaves the format to be picked by size and rate.
    void put(int channel, const QString &link, const QString &formatName, int width = 1920, int height = 1080)
    {
        cameras->setCameraForChannel(channel, link, width, height, 30.0f, QStringLiteral("Default"), formatName);
    }
};

} // namespace

// Every slot builds its own Rig, so channel assignments and choices never carry from one test
// function to the next.
class TestCameraRecordAs : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and hides debug output, so only the warnings the tests expect
    // or ignore are printed.
    void init() { QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false")); }

    // Each row gives a format name, the option texts expected in order, and the codec tag. The
    // spellings "H264" and "H.264" both yield the tag "H.264".
    void choiceLabels_data()
    {
        QTest::addColumn<QString>("formatName");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("tag");
        QTest::newRow("MJPEG") << "MJPEG" << QStringList{"Encode", "Camera's own (MJPEG)"} << "MJPEG";
        QTest::newRow("H264") << "H264" << QStringList{"Encode", "Camera's own (H.264)"} << "H.264";
        QTest::newRow("H.264") << "H.264" << QStringList{"Encode", "Camera's own (H.264)"} << "H.264";
        QTest::newRow("YUY2") << "YUY2" << QStringList{"Encode"} << "";
        QTest::newRow("RGB24") << "RGB24" << QStringList{"Encode"} << "";
        QTest::newRow("Unknown") << "Unknown" << QStringList{"Encode"} << "";
        QTest::newRow("none") << "" << QStringList{"Encode"} << "";
    }
    void choiceLabels()
    {
        QFETCH(QString, formatName);
        QFETCH(QStringList, texts);
        QFETCH(QString, tag);
        // Each option is a map with a "text" shown to the user and a "value" that
        // setRecordAsForChannel takes.
        const QVariantList options = RecordAsChoice::options(formatName);
        QStringList shown, values;
        for (const QVariant &o : options) {
            shown << o.toMap().value("text").toString();
            values << o.toMap().value("value").toString();
        }
        QCOMPARE(shown, texts);
        // The values are the first texts.size() entries of encode, camera. MJPEG has two texts and
        // gets both values; YUY2 has one text and gets only "encode".
        QCOMPARE(values, (QStringList{"encode", "camera"}.mid(0, texts.size())));
        QCOMPARE(RecordAsChoice::codecLabel(formatName), tag);
        // A format counts as compressed exactly when it has a codec tag. MJPEG and both H.264
        // spellings are compressed; YUY2, RGB24, Unknown and the empty name are not.
        QCOMPARE(RecordAsChoice::isCompressedFormat(formatName), !tag.isEmpty());
    }

    // Setting the choice on a channel whose camera runs in a format.
    void setChoice_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("formatName");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("tag");
        // "stored" is what the channel reports after the call. A refused value leaves the default
        // "encode" in place.
        QTest::newRow("MJPEG: camera's own") << kMjpegCam << "MJPEG" << "camera" << true << "camera"
                                             << "Camera's own (MJPEG)" << "MJPEG";
        QTest::newRow("H.264: camera's own") << "/dev/video4" << "H264" << "camera" << true << "camera"
                                             << "Camera's own (H.264)" << "H.264";
        QTest::newRow("MJPEG: encode") << kMjpegCam << "MJPEG" << "encode" << true << "encode" << "Encode" << "";
        QTest::newRow("YUY2 refuses camera's own") << kMjpegCam << "YUY2" << "camera" << false << "encode" << "Encode"
                                                   << "";
        // Only the words "encode" and "camera" are accepted; any other word, or none, is refused
        // with the warning.
        QTest::newRow("another word") << kMjpegCam << "MJPEG" << "copy" << false << "encode" << "Encode" << "";
        QTest::newRow("empty word") << kMjpegCam << "MJPEG" << "" << false << "encode" << "Encode" << "";
    }
    void setChoice()
    {
        QFETCH(QString, link);
        QFETCH(QString, formatName);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QFETCH(QString, stored);
        QFETCH(QString, label);
        QFETCH(QString, tag);
        Rig rig;
        // Assigning the camera opens it. The next two checks confirm that the channel keeps the
        // format name and that the fake camera was opened in that format.
        rig.put(1, link, formatName);
        QCOMPARE(rig.cameras->getCameraFormatNameForChannel(1), formatName);
        QCOMPARE(QString::fromStdString(rig.fake.opened.formatName), formatName);
        QCOMPARE(rig.cameras->getRecordAsForChannel(1), QStringLiteral("encode")); // the default
        // The spy is created after the assignment, so it counts only what setRecordAsForChannel
        // emits.
        QSignalSpy changed(rig.cameras.get(), &CameraAssignments::channelRecordAsChanged);
        if (!accepted)
            QTest::ignoreMessage(QtWarningMsg, kRefused);
        QCOMPARE(rig.cameras->setRecordAsForChannel(1, value), accepted);
        QCOMPARE(rig.cameras->getRecordAsForChannel(1), stored);
        QCOMPARE(rig.cameras->recordAsLabelForChannel(1), label);
        QCOMPARE(rig.cameras->recordAsTagForChannel(1), tag);
        // The signal fires only when the choice actually changes to "camera". Setting "encode"
        // over the default "encode" emits nothing, and neither does a refusal.
        QCOMPARE(changed.size(), stored == QLatin1String("camera") ? 1 : 0);
        // Only channels whose stored choice is "camera" are listed.
        QCOMPARE(rig.cameras->channelsRecordingOwnFormat(), stored == QLatin1String("camera") ? QList<int>{1} : QList<int>{});
    }

    void aChannelWithoutCameraIsEncoded()
    {
        Rig rig;
        // A channel with no camera reports the default. "encode" is accepted because it is already
        // the choice, while "camera" is refused because there is no compressed format to keep.
        QCOMPARE(rig.cameras->getRecordAsForChannel(2), QStringLiteral("encode"));
        QCOMPARE(rig.cameras->recordAsLabelForChannel(2), QStringLiteral("Encode"));
        QVERIFY(rig.cameras->setRecordAsForChannel(2, QStringLiteral("encode")));
        QTest::ignoreMessage(QtWarningMsg, kRefused);
        QVERIFY(!rig.cameras->setRecordAsForChannel(2, QStringLiteral("camera")));
        QVERIFY(rig.cameras->channelsRecordingOwnFormat().isEmpty());
    }

    // A channel recorded as the camera's own gets another camera or format.
    void formatChangeKeepsOrTurnsBack_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("formatName");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("recordAs");
        QTest::addColumn<QString>("tag");
        // "changes" counts the channelRecordAsChanged signals emitted by the second assignment
        // alone.
        QTest::addColumn<int>("changes");
        QTest::newRow("same format, same size") << kMjpegCam << "MJPEG" << 1920 << 1080 << "camera" << "MJPEG" << 0;
        QTest::newRow("MJPEG at another size") << kMjpegCam << "MJPEG" << 1280 << 720 << "camera" << "MJPEG" << 0;
        // A change of size or camera that stays in MJPEG keeps "camera" and emits nothing.
        QTest::newRow("another camera in MJPEG") << kOtherCam << "MJPEG" << 1920 << 1080 << "camera" << "MJPEG" << 0;
        // Moving to H.264 keeps "camera" because H.264 is compressed, yet emits once because the
        // channel's tag changes from MJPEG to H.264.
        QTest::newRow("H.264 on another camera") << "/dev/video4" << "H264" << 1920 << 1080 << "camera" << "H.264" << 1;
        // A raw format turns the choice back to "encode" and emits once.
        QTest::newRow("a raw format") << kMjpegCam << "YUY2" << 1920 << 1080 << "encode" << "" << 1;
        QTest::newRow("by size and rate onto a raw format") << kMjpegCam << "" << 640 << 480 << "encode" << "" << 1;
        // With no format named, 1280x720 selects the camera's MJPEG mode, so the choice is kept
        // without a signal.
        QTest::newRow("by size and rate onto MJPEG") << kMjpegCam << "" << 1280 << 720 << "camera" << "MJPEG" << 0;
    }
    void formatChangeKeepsOrTurnsBack()
    {
        QFETCH(QString, link);
        QFETCH(QString, formatName);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, recordAs);
        QFETCH(QString, tag);
        QFETCH(int, changes);
        Rig rig;
        // Channel 3 starts on the desk camera in MJPEG with "camera" chosen. The spy comes after
        // this setup, so the setup's signal is not counted.
        rig.put(3, kMjpegCam, QStringLiteral("MJPEG"));
        QVERIFY(rig.cameras->setRecordAsForChannel(3, QStringLiteral("camera")));
        QSignalSpy changed(rig.cameras.get(), &CameraAssignments::channelRecordAsChanged);
        rig.put(3, link, formatName, width, height);
        QCOMPARE(rig.cameras->getRecordAsForChannel(3), recordAs);
        QCOMPARE(rig.cameras->recordAsTagForChannel(3), tag);
        QCOMPARE(changed.size(), changes);
        // When a signal fired, its only argument is the channel number, 3.
        if (changes)
            QCOMPARE(changed.first(), QVariantList{3});
        // Back to MJPEG: a choice turned back stays "encode" until chosen again.
        rig.put(3, kMjpegCam, QStringLiteral("MJPEG"));
        // Returning to MJPEG does not restore a turned-back choice. Rows that kept "camera" still
        // show it, and rows that fell back to "encode" still show "encode".
        QCOMPARE(rig.cameras->getRecordAsForChannel(3), recordAs);
    }

    // During a take the choice stays as the take started with it; a raw
    // format chosen meanwhile turns it back once the take has ended.
    void fixedDuringATake()
    {
        Rig rig;
        // Both channels run MJPEG, so outside a take either value would be accepted on either
        // channel.
        rig.put(1, kMjpegCam, QStringLiteral("MJPEG"));
        rig.put(2, kOtherCam, QStringLiteral("MJPEG"));
        QVERIFY(rig.cameras->setRecordAsForChannel(1, QStringLiteral("camera")));
        rig.cameras->setTakeRunning(true);
        QVERIFY(rig.cameras->isTakeRunning());

        // Both real changes are refused while a take runs, each logging a warning that ends this
        // way.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot change during a take$")));
        QVERIFY(!rig.cameras->setRecordAsForChannel(1, QStringLiteral("encode")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot change during a take$")));
        QVERIFY(!rig.cameras->setRecordAsForChannel(2, QStringLiteral("camera")));
        // Only a value that differs from the current one is refused during a take.
        QVERIFY(rig.cameras->setRecordAsForChannel(1, QStringLiteral("camera"))); // what it is already
        QCOMPARE(rig.cameras->getRecordAsForChannel(1), QStringLiteral("camera"));
        QCOMPARE(rig.cameras->getRecordAsForChannel(2), QStringLiteral("encode"));

        // The spy starts here, so the changes made by the frozen-choice checks above are not
        // counted.
        QSignalSpy changed(rig.cameras.get(), &CameraAssignments::channelRecordAsChanged);
        // The warning gives the new raw format and says the turn-back waits for the next take.
        QTest::ignoreMessage(QtWarningMsg, "[Cameras] Channel 1 now gives YUY2 pictures: it records as Encode from the next take");
        rig.put(1, kMjpegCam, QStringLiteral("YUY2"));
        // During the take the stored choice stays "camera". channelsRecordingOwnFormat already
        // leaves the channel out because its format is raw.
        QCOMPARE(rig.cameras->getRecordAsForChannel(1), QStringLiteral("camera"));
        QCOMPARE(changed.size(), 1); // its format changed
        QVERIFY(rig.cameras->channelsRecordingOwnFormat().isEmpty()); // raw pictures are never the file's own

        // Ending the take applies the pending turn-back. This emits a second signal carrying
        // channel 1.
        rig.cameras->setTakeRunning(false);
        QCOMPARE(rig.cameras->getRecordAsForChannel(1), QStringLiteral("encode"));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.last(), QVariantList{1});
        // Once the take has ended, choices can be changed again.
        QVERIFY(rig.cameras->setRecordAsForChannel(2, QStringLiteral("camera")));
        QCOMPARE(rig.cameras->channelsRecordingOwnFormat(), QList<int>{2});
    }

    // The choice and the format stay with the channel: the camera opened
    // again after a loss is opened in its format by name, a cancelled edit
    // puts both back, a stale choice keeps them, taking the camera off
    // clears them.
    // Only a channel that keeps its camera's own pictures lets the camera
    // skip the whole decode; every other channel's encoder needs it.
    void onlyTheCamerasOwnPicturesSkipTheWholeDecode()
    {
        Rig rig;
        rig.put(1, kMjpegCam, QStringLiteral("MJPEG"));
        // The lambda reads the channel's current source on every call, so it sees the new source
        // after reopenCameraForChannel.
        const auto wholeNeeded = [&] { return rig.cameras->cameraSourceForChannel(1)->fullPictureNeeded(); };
        QVERIFY(wholeNeeded());
        QVERIFY(rig.cameras->setRecordAsForChannel(1, QStringLiteral("camera")));
        QVERIFY(!wholeNeeded());
        // Reopening the camera keeps the choice, so the full decode stays off.
        QVERIFY(rig.cameras->reopenCameraForChannel(1));
        QVERIFY(!wholeNeeded());
        QVERIFY(rig.cameras->setRecordAsForChannel(1, QStringLiteral("encode")));
        QVERIFY(wholeNeeded());
        QVERIFY(rig.cameras->setRecordAsForChannel(1, QStringLiteral("camera")));
        rig.put(1, kMjpegCam, QStringLiteral("YUY2")); // a raw format turns the channel back to Encode
        QVERIFY(wholeNeeded());
    }

    void theChoiceStaysWithTheChannel()
    {
        Rig rig;
        // This model is passed only to the CameraEdit objects below.
        InputChannelsModel model;
        // A non-default size is used so the reopen can be checked to keep it, rather than fall
        // back to put's 1920x1080.
        rig.put(1, kMjpegCam, QStringLiteral("MJPEG"), 1280, 720);
        QVERIFY(rig.cameras->setRecordAsForChannel(1, QStringLiteral("camera")));

        // Clearing the fake's record means the checks below see only what the reopen opened.
        rig.fake.opened = {};
        QVERIFY(rig.cameras->reopenCameraForChannel(1));
        QCOMPARE(rig.fake.opened.formatName, std::string("MJPEG"));
        QCOMPARE(rig.fake.opened.width, 1280);
        QCOMPARE(rig.cameras->getRecordAsForChannel(1), QStringLiteral("camera"));

        {
            // The edit switches to YUY2 with "encode". The rollback must restore the format, the
            // width and the "camera" choice.
            CameraEdit edit(*rig.cameras, &model, 1);
            edit.apply(kMjpegCam, 1920, 1080, 30.0, QStringLiteral("Default"), QStringLiteral("YUY2"), QStringLiteral("encode"));
            QCOMPARE(rig.cameras->getRecordAsForChannel(1), QStringLiteral("encode"));
            QCOMPARE(rig.cameras->getCameraFormatNameForChannel(1), QStringLiteral("YUY2"));
            edit.rollback();
        }
        QCOMPARE(rig.cameras->getCameraFormatNameForChannel(1), QStringLiteral("MJPEG"));
        QCOMPARE(rig.cameras->getCameraWidthForChannel(1), 1280);
        QCOMPARE(rig.cameras->getRecordAsForChannel(1), QStringLiteral("camera"));

        {
            // an edit that keeps the channel's choice (no "Record as" given)
            CameraEdit edit(*rig.cameras, &model, 1);
            // No "Record as" is passed, so the channel keeps "camera" on the other camera, which
            // also offers MJPEG.
            edit.apply(kOtherCam, 1920, 1080, 30.0, QStringLiteral("Default"), QStringLiteral("MJPEG"));
            edit.commit(QStringLiteral("Wide"));
        }
        QCOMPARE(rig.cameras->getCameraLinkForChannel(1), kOtherCam);
        QCOMPARE(rig.cameras->getRecordAsForChannel(1), QStringLiteral("camera"));

        // a camera choice kept without its camera running
        rig.cameras->restoreStaleCameraForChannel(2, kMjpegCam, 1920, 1080, 30.0f, QStringLiteral("Default"),
                                                  QStringLiteral("MJPEG"), QStringLiteral("camera"));
        // A stale assignment with a compressed format keeps "camera" and is listed in channel
        // order after channel 1.
        QCOMPARE(rig.cameras->getRecordAsForChannel(2), QStringLiteral("camera"));
        QCOMPARE(rig.cameras->channelsRecordingOwnFormat(), (QList<int>{1, 2}));
        // ... which cannot name the camera's own pictures of a raw format
        rig.cameras->restoreStaleCameraForChannel(2, kMjpegCam, 1920, 1080, 30.0f, QStringLiteral("Default"),
                                                  QStringLiteral("YUY2"), QStringLiteral("camera"));
        // With the raw YUY2 format the given "camera" is stored as "encode". No refusal warning is
        // expected here.
        QCOMPARE(rig.cameras->getRecordAsForChannel(2), QStringLiteral("encode"));

        QSignalSpy changed(rig.cameras.get(), &CameraAssignments::channelRecordAsChanged);
        // Taking the camera off emits once. It also clears both the format name and the choice,
        // which falls back to "encode".
        rig.cameras->removeCameraFromChannel(1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(rig.cameras->getRecordAsForChannel(1), QStringLiteral("encode"));
        QCOMPARE(rig.cameras->getCameraFormatNameForChannel(1), QString());
        QVERIFY(rig.cameras->channelsRecordingOwnFormat().isEmpty());
    }

    // A camera that did not open leaves the channel's choice as it was.
    void aFailedOpenKeepsTheChoice()
    {
        Rig rig;
        InputChannelsModel model;
        rig.put(1, kMjpegCam, QStringLiteral("MJPEG"));
        QVERIFY(rig.cameras->setRecordAsForChannel(1, QStringLiteral("camera")));
        // Removing the other camera from the fake's openable set makes the edit's open fail.
        rig.fake.openable.erase(kOtherCam.toStdWString());
        CameraEdit edit(*rig.cameras, &model, 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[ApplicationManager\\] Could not open camera")));
        edit.apply(kOtherCam, 1920, 1080, 30.0, QStringLiteral("Default"), QStringLiteral("YUY2"), QStringLiteral("encode"));
        // After the failed apply, the channel keeps its old camera link as well as its "camera"
        // choice.
        QCOMPARE(rig.cameras->getCameraLinkForChannel(1), kMjpegCam);
        QCOMPARE(rig.cameras->getRecordAsForChannel(1), QStringLiteral("camera"));
    }
};

// The test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestCameraRecordAs)
#include "tst_camera_record_as.moc"
