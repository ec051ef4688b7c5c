/*
 * Loads the installer's QML page into a real window, with a real InstallerBackend exposed to QML
 * as installerBackend, then drives it by mouse clicks and checks which views are visible in each
 * backend state. The loopback HTTPS server starts once for the whole case and serves the
 * version.json and setup file that each test writes. init gives every test a fresh backend, and
 * cleanup tears down the window, the engine and then the backend before failing on any warning the
 * guard collected. Items are looked up by objectName, so the QML must keep those names.
 */
#include "LoopbackHttpsServer.h"
#include "SetupStandIn.h"
#include "WarningGuard.h"

#include "installer/InstallerBackend.h"
#include "platform/StandardLocations.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// The installer page as the program loads it, driven by a real backend
// against the loopback server. KORVEX_SCREENSHOT_DIR, when set, receives the
// three views as PNG files.
class TestInstallerPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void welcomeView();
    void progressAndErrorViews();
    void finishView();

private:
    // Creates a new engine, exposes backend to QML and loads the page. Returns null if no root
    // object appears or the window is not exposed in time; it sets m_window, which item, click and
    // save rely on.
    QQuickWindow *load(InstallerBackend &backend);
    // Looks up by objectName among the window's descendants; null before load or when no item has
    // that name.
    QQuickItem *item(const char *name) const;
    // Maps the item's centre into scene coordinates, because QTest::mouseClick takes window
    // coordinates; a null target fails the test.
    void click(QQuickItem *target);
    // Grabs the window and checks its size on every run; the PNG is written only when the
    // screenshot folder variable is set.
    void save(const QString &name);
    // A missing item counts as not shown, the same as a hidden one.
    bool viewShown(const char *name) const { return item(name) && item(name)->isVisible(); }

    // Lives for the whole case; each test overwrites version.json and the files it serves.
    LoopbackHttpsServer m_server;
    // Declared before the engine: the page never outlives its backend.
    std::unique_ptr<InstallerBackend> m_backend;
    // Recreated by each load and reset first in cleanup.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Not owned: it is the root object of m_engine and is cleared in cleanup before the engine
    // goes.
    QQuickWindow *m_window = nullptr;
    // Cleared in init and required empty in cleanup, so any warning fails the test that caused it.
    WarningGuard m_warnings;
};

void TestInstallerPage::initTestCase()
{
    // The temporary folder must exist before any test writes argument files or downloads into it.
    QDir().mkpath(StandardLocations::temporaryFolder());
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    // Called once after a successful start; every test then shares this server and its certificate
    // setup.
    m_server.trustOnly();
}

void TestInstallerPage::init()
{
    // A fresh backend per test, so state left by a finished or failed install does not reach the
    // next test.
    m_backend = std::make_unique<InstallerBackend>();
    m_warnings.clear();
}

void TestInstallerPage::cleanup()
{
    // Order matters: the window pointer is dropped and the engine is destroyed before the backend,
    // so the page is gone before its context property would dangle.
    m_window = nullptr;
    m_engine.reset();
    m_backend.reset();
    // Checked after teardown, so warnings emitted while the page is destroyed also fail the test.
    QVERIFY2(m_warnings.warnings().isEmpty(), qPrintable(m_warnings.warnings().join('\n')));
}

QQuickWindow *TestInstallerPage::load(InstallerBackend &backend)
{
    // Any previous engine, and with it the previous page and window, is destroyed here.
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // Set before load so bindings to installerBackend resolve on their first evaluation.
    m_engine->rootContext()->setContextProperty(QStringLiteral("installerBackend"), &backend);
    m_engine->load(QUrl(QStringLiteral("qrc:/ui/installer_qml/InstallerMain.qml")));
    if (m_engine->rootObjects().isEmpty())
        return nullptr;
    // If the root object is not a QQuickWindow, m_window becomes null and null is returned.
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    if (m_window && !QTest::qWaitForWindowExposed(m_window))
        return nullptr;
    return m_window;
}

QQuickItem *TestInstallerPage::item(const char *name) const
{
    return m_window ? m_window->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
}

void TestInstallerPage::click(QQuickItem *target)
{
    QVERIFY(target);
    // For example, a 120 by 40 button at scene position (300, 400) is clicked at (360, 420).
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void TestInstallerPage::save(const QString &name)
{
    const QString folder = qEnvironmentVariable("KORVEX_SCREENSHOT_DIR");
    const QImage image = m_window->grabWindow();
    QCOMPARE(image.size(), QSize(800, 500));
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        QVERIFY(image.save(folder + QLatin1Char('/') + name));
    }
}

void TestInstallerPage::welcomeView()
{
    InstallerBackend &backend = *m_backend;
    QString start;
    // Stands in for the folder dialog: it records the start folder passed as the second argument
    // and answers with a fixed path, so browsing needs no dialog.
    backend.setFolderChooser([&](const QString &, const QString &s) {
        start = s;
        return QStringLiteral("/tmp/Korvex Apps");
    });
    QVERIFY(load(backend));
    QCOMPARE(m_window->title(), QStringLiteral("Korvex Studio Installer"));
    QCOMPARE(m_window->size(), QSize(800, 500));
    QVERIFY(m_window->flags() & Qt::FramelessWindowHint);
    QVERIFY(viewShown("welcomeView"));
    QVERIFY(!viewShown("progressView"));
    QVERIFY(!viewShown("finishView"));
    QCOMPARE(item("pathField")->property("text").toString(), StandardLocations::defaultInstallFolder());
    save(QStringLiteral("installer_welcome.png"));

    click(item("browseButton"));
    // The chooser was opened at the field's current value, which is still the default.
    QCOMPARE(start, StandardLocations::defaultInstallFolder());
    QCOMPARE(item("pathField")->property("text").toString(), QStringLiteral("/tmp/Korvex Apps"));
    QVERIFY2(m_warnings.warnings().isEmpty(), qPrintable(m_warnings.warnings().join('\n')));
}

void TestInstallerPage::progressAndErrorViews()
{
    // 3 MiB served under /held/, which is not finished until release below; this keeps the page in
    // its progress view while it is checked.
    const QByteArray setup = QByteArray(3 * 1024 * 1024, 'x');
    QVERIFY(m_server.writeFile("page_setup.bin", setup));
    QVERIFY(m_server.writeFile("version.json", QJsonDocument(QJsonObject{
        {"downloadUrl", m_server.url("/held/page_setup.bin").toString()},
        {"sha256", QString(64, QLatin1Char('0'))}}).toJson()));
    InstallerBackend &backend = *m_backend;
    // Points the backend at the loopback server, which serves the version.json written above.
    backend.setServerBaseUrl(m_server.url(QStringLiteral("/")));
    QVERIFY(load(backend));
    click(item("installButton"));
    // The click puts the backend into the download state at once, before any reply arrives.
    QCOMPARE(backend.state(), int(InstallerBackend::DL));
    QTRY_VERIFY_WITH_TIMEOUT(backend.downloadProgress() > 0.3f, 30000);
    QVERIFY(viewShown("progressView"));
    QVERIFY(!viewShown("welcomeView"));
    QVERIFY(viewShown("progressBar"));
    QCOMPARE(item("progressHeading")->property("text").toString(), QStringLiteral("Please wait..."));
    QVERIFY(item("progressStatus")->property("text").toString().startsWith(QStringLiteral("Preuzeto: ")));
    // Fill as a fraction of the bar: progress 0.4 on a 600 px bar expects a fill near 240 px,
    // within 0.05 (30 px).
    const qreal fill = item("progressFill")->width() / item("progressBar")->width();
    QVERIFY(qAbs(fill - backend.downloadProgress()) < 0.05);
    save(QStringLiteral("installer_progress.png"));
    // Lets the held download complete so the digest check can run.
    QVERIFY(m_server.release(QStringLiteral("page_setup.bin")));

    // The digest does not match: the same view turns into the error view.
    QTRY_COMPARE_WITH_TIMEOUT(backend.state(), int(InstallerBackend::Error), 60000);
    QVERIFY(viewShown("progressView"));
    // The error reuses the progress view with the bar hidden.
    QVERIFY(!viewShown("progressBar"));
    QCOMPARE(item("progressHeading")->property("text").toString(), QStringLiteral("Error"));
    QCOMPARE(item("progressStatus")->property("text").toString(), QStringLiteral("Greška: Fajl je oštećen (SHA256 ne odgovara)"));
    save(QStringLiteral("installer_error.png"));
    QVERIFY2(m_warnings.warnings().isEmpty(), qPrintable(m_warnings.warnings().join('\n')));
}

void TestInstallerPage::finishView()
{
    const QString args = StandardLocations::temporaryFolder() + QStringLiteral("/page_args.txt");
    const QByteArray setup = setupStandInScript(args, 0);
    QVERIFY(m_server.writeFile("page_setup.sh", setup));
    QVERIFY(m_server.writeFile("version.json", QJsonDocument(QJsonObject{
        {"downloadUrl", m_server.url("/files/page_setup.sh").toString()},
        {"sha256", QString::fromLatin1(QCryptographicHash::hash(setup, QCryptographicHash::Sha256).toHex())}}).toJson()));
    InstallerBackend &backend = *m_backend;
    backend.setServerBaseUrl(m_server.url(QStringLiteral("/")));
    QVERIFY(load(backend));
    click(item("installButton"));
    QTRY_COMPARE_WITH_TIMEOUT(backend.state(), int(InstallerBackend::Finish), 30000);
    QVERIFY(viewShown("finishView"));
    QVERIFY(!viewShown("progressView"));
    // Without browsing, the backend starts the setup with a single --prefix argument naming the
    // default folder.
    QCOMPARE(recordedArguments(args), QStringList{"--prefix=" + StandardLocations::defaultInstallFolder()});
    save(QStringLiteral("installer_finish.png"));
    // The stand-in installed nothing: Finish cannot start the program, says
    // so and leaves the installer open instead of quitting as if it had.
    click(item("finishButton"));
    QVERIFY(viewShown("finishView"));
    // The message names the path the backend computes for the installed program in the default
    // folder.
    QCOMPARE(backend.statusText(), QStringLiteral("Greška: Nije moguće pokrenuti ")
                                       + InstallerBackend::installedProgramPath(StandardLocations::defaultInstallFolder()));
    QVERIFY2(m_warnings.warnings().isEmpty(), qPrintable(m_warnings.warnings().join('\n')));
}

QTEST_MAIN(TestInstallerPage)
#include "tst_installer_page.moc"
