#include "LoopbackHttpsServer.h"
#include "WarningGuard.h"

#include "platform/StandardLocations.h"
#include "update/UpdateManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// The update overlay inside a window of the main window's size, bound to a
// real UpdateManager that talks to the loopback HTTPS server: the whole flow
// from the check to the install, driven by clicks. KORVEX_SCREENSHOT_DIR, when
// set, receives the idle, downloading and ready views as PNG files.
class TestUpdateDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void cancelFromDialog();
    void plainChangelogAndNoDate();
    void refusedDownloadExplained();
    void packagedCopyOffersTheDownloadPage();
    // Last: it leaves a verified download ready to install.
    void fullFlow();

private:
    static QString digestOf(const QByteArray &data)
    {
        return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    }
    void serve(const QJsonObject &manifest);
    QQuickItem *item(const char *name) const { return m_window->findChild<QQuickItem *>(QLatin1String(name)); }
    QString text(const char *name) const { return item(name)->property("text").toString(); }
    bool shown(const char *name) const { return item(name)->isVisible(); }
    void click(const char *name);
    void save(const QString &name);

    LoopbackHttpsServer m_server;
    WarningGuard m_warnings;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    int m_serial = 0;
};

void TestUpdateDialog::initTestCase()
{
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QCoreApplication::setOrganizationName(QStringLiteral("Korvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvex"));
    QDir().mkpath(StandardLocations::temporaryFolder());
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    m_server.trustOnly();
    qmlRegisterSingletonInstance("Korvex", 1, 0, "UpdateManager", &UpdateManager::instance());

    // One engine for the whole run: a registered instance serves one engine only.
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->loadData("import QtQuick\nimport Korvex 1.0\n"
                       "Window { width: 1100; height: 720; visible: true; color: \"#000000\"\n"
                       "  Rectangle { anchors.fill: parent; anchors.margins: 40; color: \"#07090B\"; border.color: \"#182027\" }\n"
                       "  UpdateDialog {} }\n",
                       QUrl(QStringLiteral("qrc:/tests/UpdateDialogHost.qml")));
    QVERIFY(!m_engine->rootObjects().isEmpty());
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestUpdateDialog::init()
{
    UpdateManager::instance().dismissUpdate();
    m_warnings.clear();
}

void TestUpdateDialog::cleanup()
{
    UpdateManager::instance().cancelDownload();
    UpdateManager::instance().dismissUpdate();
    QVERIFY2(m_warnings.warnings().isEmpty(), qPrintable(m_warnings.warnings().join('\n')));
}

void TestUpdateDialog::cleanupTestCase()
{
    m_window = nullptr;
    m_engine.reset();
    QVERIFY2(m_warnings.warnings().isEmpty(), qPrintable(m_warnings.warnings().join('\n')));
}

void TestUpdateDialog::serve(const QJsonObject &manifest)
{
    const QString name = QStringLiteral("dialog_manifest_%1.json").arg(++m_serial);
    QVERIFY(m_server.writeFile(name, QJsonDocument(manifest).toJson()));
    UpdateManager &manager = UpdateManager::instance();
    manager.setServerUrl(m_server.url(QStringLiteral("/files/") + name).toString());
    manager.checkForUpdates(false);
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isChecking(), 20000);
}

void TestUpdateDialog::click(const char *name)
{
    QQuickItem *target = item(name);
    QVERIFY(target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void TestUpdateDialog::save(const QString &name)
{
    const QImage image = m_window->grabWindow();
    QCOMPARE(image.size(), QSize(1100, 720));
    const QString folder = qEnvironmentVariable("KORVEX_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        QVERIFY(image.save(folder + QLatin1Char('/') + name));
    }
}

void TestUpdateDialog::fullFlow()
{
    UpdateManager &manager = UpdateManager::instance();
    QVERIFY(!shown("updateDialog"));

    const QString marker = StandardLocations::temporaryFolder() + QStringLiteral("/dialog_setup_ran.txt");
    QFile::remove(marker);
    // A setup stand-in large enough for the download to be watched.
    const QByteArray setup = "#!/bin/sh\necho started > '" + marker.toUtf8() + "'\nexit 0\n"
        + QByteArray(3 * 1024 * 1024, '#') + "\n";
    QVERIFY(m_server.writeFile("dialog_setup.sh", setup));
    serve({{"version", "v2.5.0"}, {"releaseDate", "2026-12-01"},
           {"changelog_en", "- Four cameras recorded side by side\n- Faster HEVC encoder\n- Remote control shows the take time"},
           {"sha256", digestOf(setup).toUpper()},
           {"downloadUrl", m_server.url("/held/dialog_setup.sh").toString()}});

    QVERIFY(shown("updateDialog"));
    QCOMPARE(item("updateCard")->height(), 620.0);
    QCOMPARE(text("releaseLine"), QStringLiteral("Korvex Studio 2.5.0 (2026-12-01)"));
    QCOMPARE(text("mainText"), QStringLiteral("PREUZMI I AŽURIRAJ SADA"));
    QCOMPARE(text("laterText"), QStringLiteral("KASNIJE"));
    QVERIFY(!shown("progressBlock"));
    // The backdrop swallows clicks: the overlay stays.
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QVERIFY(shown("updateDialog"));
    save(QStringLiteral("update_overlay_idle.png"));

    click("mainButton");
    QVERIFY(manager.isDownloading());
    QVERIFY(shown("progressBlock"));
    QCOMPARE(item("progressFill")->width(), 4.0); // 0 % still shows a sliver
    QCOMPARE(text("mainText"), QStringLiteral("PREUZIMA SE..."));
    QCOMPARE(text("laterText"), QStringLiteral("OTKAŽI"));
    QCOMPARE(text("progressTitle"), QStringLiteral("Preuzimanje u toku..."));
    click("mainButton"); // does nothing while downloading
    QVERIFY(manager.isDownloading());
    // Half the file arrives, the rest only once the test lets it.
    QTRY_VERIFY_WITH_TIMEOUT(manager.downloadProgress() > 0.35f, 30000);
    QVERIFY(manager.isDownloading());
    QVERIFY(text("progressText").contains(QStringLiteral("% (")));
    save(QStringLiteral("update_overlay_downloading.png"));
    QVERIFY(m_server.release(QStringLiteral("dialog_setup.sh")));

    QTRY_VERIFY_WITH_TIMEOUT(manager.updateReadyToInstall(), 60000);
    QCOMPARE(text("mainText"), QStringLiteral("INSTALIRAJ I RESTARTUJ"));
    QCOMPARE(text("progressTitle"), QStringLiteral("Preuzimanje završeno!"));
    QCOMPARE(text("progressText"), QStringLiteral("100%"));
    QVERIFY(!shown("laterButton"));
    QCOMPARE(item("progressFill")->width(), item("progressBar")->width());
    save(QStringLiteral("update_overlay_ready.png"));

    click("mainButton");
    const auto markerText = [&] {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    };
    QTRY_COMPARE_WITH_TIMEOUT(markerText(), QByteArray("started"), 10000);
    // The setup was started from its private folder, which it keeps using.
    QVERIFY(QDir(QFileInfo(manager.downloadedFilePath()).absolutePath()).removeRecursively());
}

void TestUpdateDialog::cancelFromDialog()
{
    UpdateManager &manager = UpdateManager::instance();
    const QByteArray big(4 * 1024 * 1024, 'z');
    QVERIFY(m_server.writeFile("dialog_big.bin", big));
    serve({{"version", "2.6"}, {"sha256", digestOf(big)}, {"downloadUrl", m_server.url("/held/dialog_big.bin").toString()}});
    QVERIFY(shown("updateDialog"));
    click("mainButton");
    QVERIFY(manager.isDownloading());
    QSignalSpy errors(&manager, &UpdateManager::updateError);
    click("laterButton");
    QVERIFY(!manager.isDownloading());
    QVERIFY(!shown("updateDialog"));
    QCOMPARE(manager.statusMessage(), QStringLiteral("Preuzimanje otkazano."));
    QTest::qWait(200);
    QCOMPARE(errors.count(), 0);

    // The close button on an idle overlay only puts the update aside.
    serve({{"version", "2.6"}, {"sha256", digestOf(big)}, {"downloadUrl", m_server.url("/held/dialog_big.bin").toString()}});
    QVERIFY(shown("updateDialog"));
    click("closeButton");
    QVERIFY(!shown("updateDialog"));
    QCOMPARE(manager.latestVersion(), QStringLiteral("2.6"));
}

void TestUpdateDialog::plainChangelogAndNoDate()
{
    serve({{"version", "2.7"}, {"changelog_en", "<b>not bold</b>"}, {"sha256", digestOf("none")},
           {"downloadUrl", m_server.url("/files/none").toString()}});
    QCOMPARE(text("releaseLine"), QStringLiteral("Korvex Studio 2.7"));
    QCOMPARE(item("changelogText")->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(text("changelogText"), QStringLiteral("<b>not bold</b>"));

    serve({{"version", "2.8"}, {"sha256", digestOf("none")}, {"downloadUrl", m_server.url("/files/none").toString()}});
    QCOMPARE(text("changelogText"), QStringLiteral("Nema opisa za ovu verziju."));
}

// A copy installed from the Debian package is updated by apt: the button says
// it opens the download page rather than installing over it.
void TestUpdateDialog::packagedCopyOffersTheDownloadPage()
{
    UpdateManager &manager = UpdateManager::instance();
    manager.setApplicationDirectory(QStringLiteral("/usr/bin"));
    QVERIFY(manager.installedByPackageManager());
    serve({{"version", "2.9"}, {"sha256", digestOf("none")}, {"downloadUrl", m_server.url("/files/none").toString()}});
    QCOMPARE(text("mainText"), QStringLiteral("OTVORI STRANICU ZA PREUZIMANJE"));
    manager.setApplicationDirectory(QString()); // the test program's own folder again
    QVERIFY(!manager.installedByPackageManager());
    QCOMPARE(text("mainText"), QStringLiteral("PREUZMI I AŽURIRAJ SADA"));
}

void TestUpdateDialog::refusedDownloadExplained()
{
    // The server's file does not match the published digest: the overlay
    // says so instead of silently going back to its download button.
    UpdateManager &manager = UpdateManager::instance();
    QVERIFY(m_server.writeFile("dialog_tampered.bin", QByteArray(64 * 1024, 't')));
    // Held, so the second attempt below is still running when it is looked
    // at; released once for the first one (the server uses a release up).
    QVERIFY(m_server.release(QStringLiteral("dialog_tampered.bin")));
    serve({{"version", "2.9"}, {"sha256", digestOf("the real setup")},
           {"downloadUrl", m_server.url("/held/dialog_tampered.bin").toString()}});
    QVERIFY(shown("updateDialog"));
    QVERIFY(!shown("failureText"));
    click("mainButton");
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isDownloading(), 30000);
    QVERIFY(!manager.updateReadyToInstall());
    QVERIFY(shown("failureText"));
    QCOMPARE(text("failureText"), QStringLiteral("Integritet instalacionog fajla je narušen (SHA-256 se ne poklapa sa serverom). Preuzimanje je obustavljeno radi bezbednosti."));
    QCOMPARE(item("failureText")->property("textFormat").toInt(), int(Qt::PlainText));
    QCOMPARE(text("mainText"), QStringLiteral("PREUZMI I AŽURIRAJ SADA"));
    save(QStringLiteral("update_overlay_refused.png"));

    // A new attempt clears the reason while it runs.
    click("mainButton");
    QVERIFY(manager.isDownloading());
    QVERIFY(!shown("failureText"));
    QVERIFY(m_server.release(QStringLiteral("dialog_tampered.bin")));
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isDownloading(), 30000);
    QVERIFY(shown("failureText"));
}

QTEST_MAIN(TestUpdateDialog)
#include "tst_update_dialog.moc"
