/*
 * Tests the application's start-up path: the manager's encoder probe finishes after construction
 * rather than during it, camera scans become per-link format lists, and the splash hand-off
 * replaces the splash window with a main window only when the status reads exactly "DONE".
 * initTestCase writes three QML documents into a temporary directory and installs a handler that
 * routes every log line into a shared list, which tests read to check the engine's load reports.
 * cleanup runs after every test function, destroying deferred-deleted windows and dropping
 * leftover messages so nothing carries into the next test. The ApplicationManager singleton is
 * shared across tests, and encoderProbeDoesNotHoldUpStartUp is declared first because it expects
 * the singleton's initial state.
 */
#include "app/ApplicationManager.h"
#include "app/CameraScan.h"
#include "app/SplashHandOff.h"
#include "capture/v4l2/InotifyDeviceWatcher.h"

#include <QGuiApplication>
#include <QMutex>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <thread>

namespace {

// Qt may call the message handler from any thread that logs, so every access to this list goes
// through g_messagesLock.
QStringList g_messages;
QMutex g_messagesLock;

// Type and context are ignored, so tests match on the message text alone; while installed, this
// handler takes the place of the default output.
void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    QMutexLocker lock(&g_messagesLock);
    g_messages.append(text);
}

QStringList takeMessages()
{
    QMutexLocker lock(&g_messagesLock);
    // std::exchange hands back the collected lines and leaves an empty list in one locked step, so
    // no message is read twice or lost between the read and the clear.
    return std::exchange(g_messages, {});
}

void writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // QVERIFY returns from this helper only; the failure is recorded, but the calling function
    // goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QStringList rootNames(const QQmlApplicationEngine &engine)
{
    QStringList names;
    for (QObject *o : engine.rootObjects())
        names.append(o->objectName());
    return names;
}

void flushDeletes()
{
    // Objects released with deleteLater are destroyed only when their DeferredDelete events are
    // delivered; a null receiver delivers them for every object, and processEvents then handles
    // whatever that destruction posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void encoderProbeDoesNotHoldUpStartUp();
    void cameraScan_data();
    void cameraScan();
    void loadReports();
    void statusOtherThanDoneLoadsNothing();
    void handOffSwapsWindows();
    void initializationReachesDoneTwice();
    void camerasPluggedInAfterStartUpAreListed();

private:
    QTemporaryDir m_dir;
    // File URLs of the documents written in initTestCase; m_broken names a document whose root
    // object the engine fails to create.
    QUrl m_splash, m_main, m_broken;
};

void TestStartup::initTestCase()
{
    // The %1 placeholder is replaced on a copy for each document, giving each window its own
    // objectName, which rootNames later reports.
    const QByteArray window = "import QtQuick\nimport QtQuick.Window\nWindow { objectName: \"%1\"; width: 120; height: 80; visible: true }\n";
    writeFile(m_dir.path() + "/Splash.qml", QByteArray(window).replace("%1", "splash"));
    writeFile(m_dir.path() + "/Main.qml", QByteArray(window).replace("%1", "main"));
    writeFile(m_dir.path() + "/Broken.qml", "import QtQuick\nWindow { nonsense: 1 }\n");
    m_splash = QUrl::fromLocalFile(m_dir.path() + "/Splash.qml");
    m_main = QUrl::fromLocalFile(m_dir.path() + "/Main.qml");
    m_broken = QUrl::fromLocalFile(m_dir.path() + "/Broken.qml");
    // From here on, log lines are collected rather than printed; tests read them with
    // takeMessages.
    qInstallMessageHandler(collect);
}

void TestStartup::cleanup()
{
    flushDeletes();
    takeMessages();
}

// The manager comes up without waiting for the probe encodes: at the end of
// its construction the list is still empty and the hardware texts are the
// initial ones; the list arrives later through its notify signal, with the
// splash's initialization running meanwhile.
void TestStartup::encoderProbeDoesNotHoldUpStartUp()
{
    ApplicationManager &manager = ApplicationManager::instance();
    QVERIFY(manager.hardware().encoderCapabilities().isEmpty());
    QCOMPARE(manager.hardware().hardwareSummary(), QStringLiteral("Scanning hardware acceleration..."));
    QCOMPARE(manager.hardware().hardwareGpuInfo(), QStringLiteral("Detecting GPU..."));
    QVERIFY(manager.hardware().isProbing());
    QSignalSpy list(&manager.hardware(), &HardwareCapabilities::encoderCapabilitiesChanged);
    QSignalSpy info(&manager.hardware(), &HardwareCapabilities::hardwareInfoChanged);
    // Waits up to 60 s for the probe result; by then the hardware texts must have changed exactly
    // once.
    QVERIFY(list.wait(60000));
    QCOMPARE(info.count(), 1);
    const QVariantList entries = manager.hardware().encoderCapabilities();
    QVERIFY(entries.size() >= 2);
    QCOMPARE(entries.at(0).toMap().value("name").toString(), QStringLiteral("Software H.264"));
    QCOMPARE(entries.at(1).toMap().value("name").toString(), QStringLiteral("Software HEVC"));
    QVERIFY(manager.hardware().hardwareSummary().startsWith('['));
    QVERIFY(!manager.hardware().isProbing());
}

void TestStartup::cameraScan_data()
{
    QTest::addColumn<int>("denominator");
    QTest::addColumn<double>("fps");
    // 30000/1001 gives about 29.97 fps; the rows with denominator 0 and -1 expect 30.0, so a
    // non-positive denominator must not be used as a divisor.
    QTest::newRow("30000/1001") << 1001 << 30000.0 / 1001;
    QTest::newRow("denominator 0") << 0 << 30.0;
    QTest::newRow("denominator -1") << -1 << 30.0;
}

void TestStartup::cameraScan()
{
    QFETCH(int, denominator);
    QFETCH(double, fps);
    std::vector<CameraScanDevice> devices{
        {"Desk cam", "/dev/video0", {{1920, 1080, 30000, denominator, "MJPG"}, {640, 480, 30, 1, "YUYV"}}},
        {"Wide", "/dev/video2", {}},
        {"Desk cam again", "/dev/video0", {{1280, 720, 60, 1, "MJPG"}}},
    };
    const CameraScanResult first = buildCameraScan({devices.at(0)});
    const QVariantMap format = first.formats.value("/dev/video0").toList().value(0).toMap();
    QCOMPARE(format.value("width").toInt(), 1920);
    QCOMPARE(format.value("height").toInt(), 1080);
    QCOMPARE(format.value("fps").toDouble(), fps);
    QCOMPARE(format.value("formatName").toString(), QStringLiteral("MJPG"));
    // Both formats of the first device are kept, in the order listed: index 0 is the 1920x1080
    // one.
    QCOMPARE(first.formats.value("/dev/video0").toList().size(), 2);

    // A second device with the same link replaces the first one's formats.
    const CameraScanResult all = buildCameraScan(devices);
    // All three devices stay in the camera list despite the repeated link, but formats are keyed
    // by link, so there are only two entries.
    QCOMPARE(all.cameras.size(), 3);
    QCOMPARE(all.cameras.at(1).toMap(), (QVariantMap{{"name", "Wide"}, {"link", "/dev/video2"}}));
    QCOMPARE(all.formats.size(), 2);
    QCOMPARE(all.formats.value("/dev/video0").toList().size(), 1);
    QCOMPARE(all.formats.value("/dev/video0").toList().at(0).toMap().value("width").toInt(), 1280);
    // The formats map still holds a key for a device with no formats; that is why its size is 2
    // rather than 1.
    QVERIFY(all.formats.value("/dev/video2").toList().isEmpty());
}

void TestStartup::loadReports()
{
    QQmlApplicationEngine engine;
    // Connected before either load so that both the successful and the failing load are reported.
    SplashHandOff::reportLoadedDocuments(engine);
    engine.load(m_splash);
    engine.load(m_broken);
    const QStringList messages = takeMessages();
    QVERIFY2(messages.contains("QQmlApplicationEngine loaded root object for: QUrl(\"" + m_splash.toString() + "\")"),
             qPrintable(messages.join('\n')));
    QVERIFY2(messages.contains("QQmlApplicationEngine failed to create root object for: QUrl(\"" + m_broken.toString() + "\")"),
             qPrintable(messages.join('\n')));
}

void TestStartup::statusOtherThanDoneLoadsNothing()
{
    QQmlApplicationEngine engine;
    engine.load(m_splash);
    int calls = 0;
    // Only the exact text "DONE" hands off: lowercase, a trailing space and an empty string each
    // return false without calling the callback.
    for (const QString &status : {QStringLiteral("Scanning for devices..."), QStringLiteral("done"),
                                  QStringLiteral("DONE "), QString()}) {
        QVERIFY(!SplashHandOff::handOff(engine, *qGuiApp, status, m_main, [&calls] { ++calls; }));
    }
    flushDeletes();
    QCOMPARE(rootNames(engine), QStringList{"splash"});
    QCOMPARE(calls, 0);
}

void TestStartup::handOffSwapsWindows()
{
    QQmlApplicationEngine engine;
    engine.load(m_splash);
    QPointer<QObject> splash = engine.rootObjects().value(0);
    QVERIFY(splash);
    // Turned off so that hiding the splash cannot quit the test application; handOff is expected
    // to turn it back on.
    qGuiApp->setQuitOnLastWindowClosed(false);
    int calls = 0;

    QVERIFY(SplashHandOff::handOff(engine, *qGuiApp, QStringLiteral("DONE"), m_main, [&calls] { ++calls; }));
    // The splash is hidden at once but destroyed only through a deferred delete, which is why the
    // QPointer is checked after flushDeletes.
    QVERIFY(!qobject_cast<QQuickWindow *>(splash.data())->isVisible());
    flushDeletes();
    QVERIFY(!splash);
    QCOMPARE(rootNames(engine), QStringList{"main"});
    QVERIFY(qGuiApp->quitOnLastWindowClosed());
    QCOMPARE(calls, 1);

    // A second "DONE" loads another main window and retires the first.
    QPointer<QObject> firstMain = engine.rootObjects().value(0);
    QVERIFY(SplashHandOff::handOff(engine, *qGuiApp, QStringLiteral("DONE"), m_main, [&calls] { ++calls; }));
    flushDeletes();
    QVERIFY(!firstMain);
    QCOMPARE(rootNames(engine), QStringList{"main"});
    QCOMPARE(calls, 2);

    // A main document that fails leaves no window; the old ones still go.
    QVERIFY(SplashHandOff::handOff(engine, *qGuiApp, QStringLiteral("DONE"), m_broken));
    flushDeletes();
    QVERIFY(engine.rootObjects().isEmpty());
}

// The whole path: the worker lists cameras off the GUI thread, the queued
// completion fills the caches and says "DONE", and the connected hand-off
// swaps the windows, again on a second initialization.
void TestStartup::initializationReachesDoneTwice()
{
    ApplicationManager &manager = ApplicationManager::instance();
    QCOMPARE(manager.splashStatusText(), QStringLiteral("Initializing..."));
    const std::thread::id guiThread = std::this_thread::get_id();
    std::thread::id listerThread;
    // The lister records the thread it runs on, so the test can show that the scan left the GUI
    // thread.
    ApplicationManager::setCameraLister([&listerThread] {
        listerThread = std::this_thread::get_id();
        return std::vector<CameraScanDevice>{{"Desk cam", "/dev/video0", {{1280, 720, 60, 1, "MJPG"}}}};
    });

    QQmlApplicationEngine engine;
    engine.load(m_splash);
    int afterMain = 0;
    SplashHandOff::connectToManager(manager, engine, *qGuiApp, m_main, [&afterMain] { ++afterMain; });
    QSignalSpy status(&manager, &ApplicationManager::splashStatusTextChanged);

    manager.runInitialization();
    // runInitialization sets the scanning text before it returns and does not wait for the scan,
    // so the splash is still the only window.
    QCOMPARE(manager.splashStatusText(), QStringLiteral("Scanning for devices..."));
    QCOMPARE(rootNames(engine), QStringList{"splash"});
    QTRY_COMPARE(manager.splashStatusText(), QStringLiteral("DONE"));
    // Exactly two status changes: the scanning text, then "DONE".
    QCOMPARE(status.count(), 2);
    QVERIFY(listerThread != guiThread);
    QCOMPARE(manager.cameraAssignments().getAvailableCameras().size(), 1);
    QCOMPARE(manager.cameraAssignments().getCameraFormats("/dev/video0").value(0).toMap().value("fps").toDouble(), 60.0);
    flushDeletes();
    QCOMPARE(rootNames(engine), QStringList{"main"});
    QCOMPARE(afterMain, 1);
    QPointer<QObject> firstMain = engine.rootObjects().value(0);

    // No cameras the second time: the caches empty, the status still "DONE".
    ApplicationManager::setCameraLister({});
    manager.runInitialization();
    // Each run adds two status changes, so the second run ends at 4 and the third at 6.
    QTRY_COMPARE(status.count(), 4);
    QCOMPARE(manager.splashStatusText(), QStringLiteral("DONE"));
    QVERIFY(manager.cameraAssignments().getAvailableCameras().isEmpty());
    flushDeletes();
    QVERIFY(!firstMain);
    QCOMPARE(rootNames(engine), QStringList{"main"});
    QCOMPARE(afterMain, 2);

    // A lister that throws still ends in "DONE".
    ApplicationManager::setCameraLister([]() -> std::vector<CameraScanDevice> { throw std::runtime_error("no bus"); });
    manager.runInitialization();
    QTRY_COMPARE(status.count(), 6);
    QCOMPARE(manager.splashStatusText(), QStringLiteral("DONE"));
    ApplicationManager::setCameraLister({});
}

// Cameras plugged in or pulled out after start-up reach the camera list
// through the device watcher, without a restart. A report that comes while
// the start-up scan is still listing is acted on after the scan, so the
// scan's older listing does not hide the new camera.
void TestStartup::camerasPluggedInAfterStartUpAreListed()
{
    ApplicationManager &manager = ApplicationManager::instance();
    QTemporaryDir dev; // stands in for /dev
    QVERIFY(dev.isValid());
    auto watcher = std::make_unique<InotifyDeviceWatcher>(dev.path(), std::chrono::milliseconds(10));
    QSignalSpy reports(watcher.get(), &IDeviceWatcher::devicesChanged);
    manager.setDeviceWatcher(std::move(watcher));
    QSignalSpy listChanged(&manager.cameraAssignments(), &CameraAssignments::availableCamerasChanged);
    // Only test links are kept, so any real cameras on the host cannot change the comparisons.
    const auto testCameraLinks = [&manager] {
        QStringList links;
        for (const QVariant &camera : manager.cameraAssignments().getAvailableCameras())
            if (const QString link = camera.toMap().value("link").toString(); link.startsWith("korvex-test://"))
                links << link;
        return links;
    };
    // The environment variable is set before the file is created or removed, so the new count is
    // already in place when the watcher reports the file event.
    const auto plug = [&dev](const char *count, const QString &node, bool in) {
        qputenv("KORVEX_TEST_CAMERAS", count);
        QFile file(dev.filePath(node));
        return in ? file.open(QIODevice::WriteOnly) : file.remove();
    };

    // The scan lists one camera and is held until a second one is plugged in.
    struct Release
    {
        std::promise<void> promise;
        ~Release() { promise.set_value(); } // never leaves the worker waiting
    };
    // Held in a unique_ptr so that reset() releases the scan at a chosen moment; if a check
    // returns early, the destructor still releases it.
    auto release = std::make_unique<Release>();
    std::shared_future<void> released = release->promise.get_future().share();
    // The shared_future is captured by value, so the lister's copy stays valid after release is
    // destroyed.
    ApplicationManager::setCameraLister([released] {
        released.wait();
        return std::vector<CameraScanDevice>{{"Korvex Test Camera 1", "korvex-test://1", {}}};
    });
    manager.runInitialization();
    // The scan is now blocked inside the lister; the second camera appears and is reported while
    // it is still listing, and only then is the scan let go.
    QVERIFY(plug("2", "video98", true));
    QVERIFY(reports.wait(10000));
    release.reset();
    QTRY_COMPARE(manager.splashStatusText(), QStringLiteral("DONE"));
    QCOMPARE(testCameraLinks(), (QStringList{"korvex-test://1", "korvex-test://2"}));
    QVERIFY(!manager.cameraAssignments().getCameraFormats("korvex-test://2").isEmpty());
    ApplicationManager::setCameraLister({});

    // Counting restarts here, so the checks below see only changes caused by the later plugs.
    listChanged.clear();
    QVERIFY(plug("3", "video99", true));
    QVERIFY(listChanged.wait(10000));
    QCOMPARE(testCameraLinks(), (QStringList{"korvex-test://1", "korvex-test://2", "korvex-test://3"}));

    QVERIFY(plug("1", "video98", false));
    QVERIFY(listChanged.wait(10000));
    QCOMPARE(testCameraLinks(), QStringList{"korvex-test://1"});
    // Detaches the watcher from the singleton before the temporary directory it watches is removed
    // at the end of this scope.
    manager.setDeviceWatcher(nullptr);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
