// End to end: the setup program built from this build folder, served with its
// digest by a local HTTPS server, installed by the online installer's backend
// and then updated by the update manager to a newer version number; the
// installed program started offscreen each time must reach its main window
// with its manuals and QML modules found where the installed layout puts them.
#include "LoopbackHttpsServer.h"

#include "app/Diagnostics.h"
#include "installer/InstallerBackend.h"
#include "platform/StandardLocations.h"
#include "update/UpdateManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace {

constexpr char kInstalledVersion[] = "2.4.6";
constexpr char kNewerVersion[] = "2.4.7";
const QString kMainWindowLoaded = QStringLiteral("QQmlApplicationEngine loaded root object for: QUrl(\"qrc:/Korvex/ui/qml/Main.qml\")");

QString setupName(const QString &version)
{
    return QStringLiteral("korvex-studio-%1-linux-x86_64.run").arg(version);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sha256(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Processes whose program file is path (a copy started by a setup program,
// which the test did not start itself and so knows only by its file).
QList<qint64> processesRunning(const QString &path)
{
    QList<qint64> found;
    const QString wanted = QFileInfo(path).canonicalFilePath();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted)
            found.append(pid);
    }
    return found;
}

// Runs as a child process of the test: an update manager for the copy in
// applicationDirectory checks manifestUrl, downloads, verifies and starts the
// setup, exactly as in the program (which then quits, as this process does).
int runUpdateDriver(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Korvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvex"));
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 10;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(QSslCertificate::fromPath(args.at(4)));
    QSslConfiguration::setDefaultConfiguration(ssl);

    UpdateManager manager;
    manager.setApplicationDirectory(args.at(3));
    manager.setServerUrl(args.at(2));
    manager.checkForUpdates(true);
    if (!QTest::qWaitFor([&] { return !manager.isChecking(); }, 30000) || !manager.updateAvailable()) {
        qCritical() << "no update found:" << manager.statusMessage();
        return 11;
    }
    manager.startDownload();
    if (!QTest::qWaitFor([&] { return !manager.isDownloading(); }, 60000) || !manager.updateReadyToInstall()) {
        qCritical() << "download not ready:" << manager.statusMessage();
        return 12;
    }
    manager.installAndRestart();
    if (!manager.updateReadyToInstall() || manager.statusMessage().startsWith(QStringLiteral("Neuspešno"))) {
        qCritical() << "setup not started:" << manager.statusMessage();
        return 13;
    }
    return 0;
}

} // namespace

class TestInstallable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void installerInstallsAndProgramStarts();
    void updateInstallsNewerVersionAndRestarts();

private:
    QString prefix() const { return m_root.path() + QStringLiteral("/My Apps/korvex-studio"); }
    QString installedProgram() const { return prefix() + QStringLiteral("/bin/Korvex"); }
    QString stateLog() const { return StandardLocations::stateFolder(prefix() + QStringLiteral("/bin")) + QStringLiteral("/qt_log.txt"); }
    QProcessEnvironment programEnvironment() const;
    void checkInstalledLayout(const QString &version);
    // Waits for the message log to show the main window, and checks that no
    // QML module or plugin was missing on the way.
    void checkReachedMainWindow();

    QTemporaryDir m_root;
    QString m_packages;
    LoopbackHttpsServer m_server;
    quint16 m_remotePort = 0;
};

void TestInstallable::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_packages = m_root.path() + QStringLiteral("/packages");
    // The setup program of this build, and the same files numbered as a newer release.
    for (const char *version : {kInstalledVersion, kNewerVersion}) {
        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedChannels);
        make.start(QStringLiteral("bash"), {QStringLiteral(KORVEX_SOURCE_DIR "/packaging/make-setup-program.sh"),
                                            QStringLiteral(KORVEX_BUILD_DIR), m_packages, QString::fromLatin1(version)});
        QVERIFY(make.waitForFinished(180000));
        QCOMPARE(make.exitCode(), 0);
        QVERIFY(QFileInfo(m_packages + '/' + setupName(QString::fromLatin1(version))).isExecutable());
    }
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    m_server.trustOnly();
    m_remotePort = freePort();
    QVERIFY(m_remotePort != 0);

    // The installed program must not ask the real update server at start.
    QCoreApplication::setOrganizationName(QStringLiteral("Korvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvex"));
    QSettings settings(QStringLiteral("Korvex"), QStringLiteral("Korvex"));
    settings.setValue(QStringLiteral("Updates/autoCheckOnStartup"), false);
    settings.sync();
}

void TestInstallable::cleanupTestCase()
{
    for (const qint64 pid : processesRunning(installedProgram()))
        ::kill(pid_t(pid), SIGKILL);
}

QProcessEnvironment TestInstallable::programEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KORVEX_TEST_CAMERAS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KORVEX_REMOTE_PORT"), QString::number(m_remotePort));
    return environment;
}

void TestInstallable::checkInstalledLayout(const QString &version)
{
    const QString bin = prefix() + QStringLiteral("/bin");
    QVERIFY(QFileInfo(installedProgram()).isExecutable());
    QVERIFY(QFileInfo(bin + QStringLiteral("/KorvexInstallerApp")).isExecutable());
    QCOMPARE(readAll(prefix() + QStringLiteral("/share/korvex/installed-version")).trimmed(), version.toLatin1());
    QVERIFY(StandardLocations::isInstalledLayout(bin));
    QVERIFY(!StandardLocations::isPackageManaged(bin));

    // The help window's manuals and the Resolve script, where the installed program looks.
    Diagnostics diagnostics(bin, nullptr);
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("sr")}) {
        const QString manual = diagnostics.manualFilePath(lang);
        QVERIFY2(manual.startsWith(prefix() + QStringLiteral("/share/doc/korvex/")), qPrintable(manual));
        QCOMPARE(diagnostics.manualContent(lang).toUtf8(),
                 readAll(QStringLiteral(KORVEX_SOURCE_DIR "/docs/manual/") + QFileInfo(manual).fileName()));
    }
    QCOMPARE(readAll(StandardLocations::scriptsFolder(bin) + QStringLiteral("/Korvex_AutoImport.py")),
             readAll(QStringLiteral(KORVEX_SOURCE_DIR "/scripts/Korvex_AutoImport.py")));

    // The menu entry points at this copy.
    const QByteArray entry = readAll(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/studio.korvex.Korvex.desktop"));
    QVERIFY2(entry.contains("\nExec=\"" + installedProgram().toUtf8() + "\"\n"), entry.constData());
    QVERIFY(entry.contains("\nIcon=" + prefix().toUtf8() + "/share/icons/hicolor/256x256/apps/studio.korvex.Korvex.png\n"));
}

void TestInstallable::checkReachedMainWindow()
{
    QVERIFY(QTest::qWaitFor([&] { return readAll(stateLog()).contains(kMainWindowLoaded.toUtf8()); }, 90000));
    const QString log = QString::fromUtf8(readAll(stateLog()));
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        QVERIFY2(!line.contains(QLatin1String("is not installed")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("Cannot load library")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("failed to load component")), qPrintable(line));
    }
    // Nothing is written beside the installed program.
    QVERIFY(!QFile::exists(prefix() + QStringLiteral("/bin/qt_log.txt")));
}

void TestInstallable::installerInstallsAndProgramStarts()
{
    const QString name = setupName(QString::fromLatin1(kInstalledVersion));
    const QByteArray setup = readAll(m_packages + '/' + name);
    QVERIFY(!setup.isEmpty());
    QVERIFY(m_server.writeFile(name, setup));
    QVERIFY(m_server.writeFile(QStringLiteral("version.json"), QJsonDocument(QJsonObject{
        {"downloadUrl", m_server.url(QStringLiteral("/files/") + name).toString()}, {"sha256", sha256(setup)}}).toJson()));

    InstallerBackend backend;
    backend.setServerBaseUrl(m_server.url(QStringLiteral("/")));
    backend.setInstallPath(prefix());
    backend.startInstallation();
    QVERIFY(QTest::qWaitFor([&] { return backend.state() >= InstallerBackend::Finish; }, 120000));
    QVERIFY2(backend.state() == InstallerBackend::Finish, qPrintable(backend.statusText()));
    checkInstalledLayout(QString::fromLatin1(kInstalledVersion));

    QProcess program;
    program.setProcessEnvironment(programEnvironment());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(installedProgram(), {});
    QVERIFY(program.waitForStarted(10000));
    checkReachedMainWindow();
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    QVERIFY(program.waitForFinished(10000));
}

void TestInstallable::updateInstallsNewerVersionAndRestarts()
{
    if (!QFileInfo(installedProgram()).isExecutable()) {
        // Run on its own: the copy to update comes straight from the setup program.
        QCOMPARE(QProcess::execute(m_packages + '/' + setupName(QString::fromLatin1(kInstalledVersion)),
                                   {QStringLiteral("--prefix=") + prefix()}), 0);
    }
    const QString name = setupName(QString::fromLatin1(kNewerVersion));
    const QByteArray setup = readAll(m_packages + '/' + name);
    QVERIFY(m_server.writeFile(name, setup));
    QVERIFY(m_server.writeFile(QStringLiteral("manifest.json"), QJsonDocument(QJsonObject{
        {"version", QString::fromLatin1(kNewerVersion)}, {"releaseDate", "2026-12-13"}, {"changelog_en", "Newer"},
        {"changelog", "Novije"}, {"mandatory", false}, {"sha256", sha256(setup)},
        {"downloadUrl", m_server.url(QStringLiteral("/files/") + name).toString()}}).toJson()));
    const QString certificate = m_root.path() + QStringLiteral("/server.pem");
    {
        QFile file(certificate);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_server.sslConfiguration().caCertificates().value(0).toPem());
    }
    QFile::remove(stateLog());

    // The running copy is a process of its own that quits once the setup is started.
    QProcess driver;
    driver.setProcessEnvironment(programEnvironment());
    driver.setProcessChannelMode(QProcess::ForwardedChannels);
    driver.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--update-driver"), m_server.url(QStringLiteral("/files/manifest.json")).toString(),
                  prefix() + QStringLiteral("/bin"), certificate});
    QVERIFY(driver.waitForFinished(120000));
    QCOMPARE(driver.exitCode(), 0);

    // The setup installs over the copy, then starts it from there.
    QVERIFY(QTest::qWaitFor([&] {
        return readAll(prefix() + QStringLiteral("/share/korvex/installed-version")).trimmed() == kNewerVersion;
    }, 60000));
    checkInstalledLayout(QString::fromLatin1(kNewerVersion));
    checkReachedMainWindow();
    const QList<qint64> restarted = processesRunning(installedProgram());
    QCOMPARE(restarted.size(), 1);
    ::kill(pid_t(restarted.first()), SIGKILL);
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--update-driver") == 0)
        return runUpdateDriver(argc, argv);
    QCoreApplication app(argc, argv);
    TestInstallable test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_installable.moc"
