#include "capture/v4l2/InotifyDeviceWatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Long enough that a change seen stays pending for the whole test function.
constexpr std::chrono::milliseconds kNeverSettles = 1h;

bool createFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

// The inotify watcher over a temporary folder standing in for /dev: which
// entries count, one report per burst, and a folder that cannot be watched.
class TestDeviceWatcher : public QObject
{
    Q_OBJECT

private slots:
    void videoNodeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isVideoNode");
        QTest::newRow("video0") << "video0" << true;
        QTest::newRow("video99") << "video99" << true;
        QTest::newRow("bare prefix") << "video" << false;
        QTest::newRow("not a number") << "videoX" << false;
        QTest::newRow("trailing text") << "video1.bak" << false;
        QTest::newRow("v4l folder") << "v4l" << false;
        QTest::newRow("media node") << "media0" << false;
        QTest::newRow("vbi node") << "vbi0" << false;
        QTest::newRow("other device") << "hidraw3" << false;
    }
    void videoNodeNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, isVideoNode);
        QCOMPARE(InotifyDeviceWatcher::isVideoNodeName(name), isVideoNode);
    }

    // Each change of an entry, read in one pass of the event loop: only
    // video nodes make a change pending.
    void whichChangesCount_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pending");
        QTest::newRow("video node created") << "create" << "video99" << true;
        QTest::newRow("video node removed") << "remove" << "video99" << true;
        QTest::newRow("video node made accessible") << "chmod" << "video99" << true;
        QTest::newRow("other node created") << "create" << "hidraw3" << false;
        QTest::newRow("other node removed") << "remove" << "hidraw3" << false;
        QTest::newRow("folder created") << "mkdir" << "v4l" << false;
    }
    void whichChangesCount()
    {
        QFETCH(QString, change);
        QFETCH(QString, name);
        QFETCH(bool, pending);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(name);
        if (change != QLatin1String("create") && change != QLatin1String("mkdir"))
            QVERIFY(createFile(path));
        InotifyDeviceWatcher watcher(dir.path(), kNeverSettles);
        QVERIFY(watcher.start());
        QVERIFY(watcher.isWatching());

        if (change == QLatin1String("create"))
            QVERIFY(createFile(path));
        else if (change == QLatin1String("remove"))
            QVERIFY(QFile::remove(path));
        else if (change == QLatin1String("chmod"))
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadGroup | QFileDevice::WriteGroup));
        else
            QVERIFY(QDir(dir.path()).mkdir(name));
        // The kernel queued the event during the call above; one pass of the
        // event loop reads the descriptor.
        QCoreApplication::processEvents();
        QCOMPARE(watcher.isChangePending(), pending);
    }

    // A camera's burst (node created, made accessible, a second node, one
    // removed) gives one report once the folder is quiet; a later change
    // gives the next one.
    void aBurstGivesOneReport()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        InotifyDeviceWatcher watcher(dir.path(), 20ms);
        QSignalSpy changed(&watcher, &IDeviceWatcher::devicesChanged);
        QVERIFY(watcher.start());

        QVERIFY(createFile(dir.filePath("video99")));
        QVERIFY(QFile::setPermissions(dir.filePath("video99"), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        QVERIFY(createFile(dir.filePath("video100")));
        QVERIFY(QFile::remove(dir.filePath("video100")));
        QVERIFY(changed.wait(10000));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!watcher.isChangePending());
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 1);

        QVERIFY(QFile::remove(dir.filePath("video99")));
        QVERIFY(changed.wait(10000));
        QCOMPARE(changed.count(), 2);
        QVERIFY(!watcher.isChangePending());
    }

    // Changes read in separate passes (the kernel's node, then udev's
    // permissions) are not reported one by one: the report waits for quiet.
    void aReportWaitsForQuiet()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        InotifyDeviceWatcher watcher(dir.path(), kNeverSettles);
        QSignalSpy changed(&watcher, &IDeviceWatcher::devicesChanged);
        QVERIFY(watcher.start());
        QVERIFY(createFile(dir.filePath("video99")));
        QCoreApplication::processEvents();
        QVERIFY(watcher.isChangePending());
        QVERIFY(QFile::setPermissions(dir.filePath("video99"), QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        QCoreApplication::processEvents();
        QVERIFY(watcher.isChangePending());
        QCOMPARE(changed.count(), 0);
    }

    void folderThatCannotBeWatched_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("a file, not a folder") << "video0";
    }
    void folderThatCannotBeWatched()
    {
        QFETCH(QString, entry);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(createFile(dir.filePath("video0")));
        InotifyDeviceWatcher watcher(dir.filePath(entry));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[Capture\\] Cannot watch \".*%1\" for cameras: .+")
                                                    .arg(QRegularExpression::escape(entry))));
        QVERIFY(!watcher.start());
        QVERIFY(!watcher.isWatching());
    }

    // The watched folder removed: watching ends with a warning instead of
    // reading a dead descriptor.
    void aRemovedFolderEndsWatching()
    {
        QTemporaryDir parent;
        QVERIFY(parent.isValid());
        const QString folder = parent.filePath("dev");
        QVERIFY(QDir(parent.path()).mkdir("dev"));
        InotifyDeviceWatcher watcher(folder, kNeverSettles);
        QVERIFY(watcher.start());
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[Capture\\] Stopped watching \".*dev\" for cameras")));
        QVERIFY(QDir(parent.path()).rmdir("dev"));
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.isWatching(), 10000);
    }
};

QTEST_GUILESS_MAIN(TestDeviceWatcher)
#include "tst_device_watcher.moc"
