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
#include <QDirIterator>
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

// Version given to this build's setup program; this one is installed first.
constexpr char kInstalledVersion[] = "2.4.6";
// The same files packaged again under a higher number, used as the update target.
constexpr char kNewerVersion[] = "2.4.7";
// Log line the installed program writes once its main QML file has loaded, taken as proof that it
// reached its main window.
const QString kMainWindowLoaded = QStringLiteral("QQmlApplicationEngine loaded root object for: QUrl(\"qrc:/Korvex/ui/qml/Main.qml\")");

QString setupName(const QString &version)
{
    // For example, setupName("2.4.6") gives korvex-studio-2.4.6-linux-x86_64.run.
    return QStringLiteral("korvex-studio-%1-linux-x86_64.run").arg(version);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // Empty for a missing or unreadable file, so callers compare bytes or check emptiness instead
    // of handling errors.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sha256(const QByteArray &data)
{
    // Lower-case hex, 64 characters, the form written into version.json and manifest.json.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

quint16 freePort()
{
    // Port 0 lets the system choose; the probe closes on return, and 0 is returned if listening
    // fails.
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
    // Canonical form, so it can equal the resolved targets of the /proc/<pid>/exe links.
    const QString wanted = QFileInfo(path).canonicalFilePath();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        // Entries that are not numbers, such as self or sys, fail the conversion and are skipped.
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
    // The application object is created here, because main routes to this function before creating
    // its own.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Korvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvex"));
    const QStringList args = app.arguments();
    // Expects the program, --update-driver, manifest URL, program folder and certificate file; any
    // other count exits with 10.
    if (args.size() != 5)
        return 10;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // The loopback server's certificate, written by the parent to a PEM file, becomes the CA list
    // for every connection in this process.
    ssl.setCaCertificates(QSslCertificate::fromPath(args.at(4)));
    QSslConfiguration::setDefaultConfiguration(ssl);

    UpdateManager manager;
    manager.setApplicationDirectory(args.at(3));
    manager.setServerUrl(args.at(2));
    manager.checkForUpdates(true);
    // The check runs asynchronously; qWaitFor spins the event loop until it ends or 30 s pass.
    // Codes 11, 12 and 13 tell the parent which stage failed.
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
    // After installAndRestart the download must still count as ready and the status must not start
    // with the failure word; otherwise the setup is taken as not started.
    if (!manager.updateReadyToInstall() || manager.statusMessage().startsWith(QStringLiteral("Neuspešno"))) {
        qCritical() << "setup not started:" << manager.statusMessage();
        return 13;
    }
    // Returning ends this process, while the parent goes on to wait for the setup it started.
    return 0;
}

} // namespace

// Builds two setup programs, checks the setup program's argument handling and damage check
// directly, then installs through InstallerBackend and updates through UpdateManager run in a
// child process. installerInstallsAndProgramStarts leaves the installed copy that the update test
// then replaces.
class TestInstallable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void setupProgramArguments_data();
    void setupProgramArguments();
    void damagedSetupLeavesCopyAlone();
    void installerInstallsAndProgramStarts();
    void updateInstallsNewerVersionAndRestarts();

private:
    // The space in My Apps makes installer, setup and menu entry all handle a path with a space.
    QString prefix() const { return m_root.path() + QStringLiteral("/My Apps/korvex-studio"); }
    QString installedProgram() const { return prefix() + QStringLiteral("/bin/Korvex"); }
    // The log goes in the state folder derived from the installed bin folder;
    // checkReachedMainWindow also requires that nothing is written in bin itself.
    QString stateLog() const { return StandardLocations::stateFolder(prefix() + QStringLiteral("/bin")) + QStringLiteral("/qt_log.txt"); }
    // Shared by the installed program and the update driver, so both run offscreen with the same
    // test variables.
    QProcessEnvironment programEnvironment() const;
    void checkInstalledLayout(const QString &version);
    // Waits for the message log to show the main window, and checks that no
    // QML module or plugin was missing on the way.
    void checkReachedMainWindow();

    // Holds the packages, the install prefix and the certificate file; removed together with the
    // test object.
    QTemporaryDir m_root;
    QString m_packages;
    LoopbackHttpsServer m_server;
    // Passed to the program as KORVEX_REMOTE_PORT; 0 means no free port was found.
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
        // The script takes the build folder, the output folder and the version number; each build
        // may take up to 180 s.
        make.start(QStringLiteral("bash"), {QStringLiteral(KORVEX_SOURCE_DIR "/packaging/make-setup-program.sh"),
                                            QStringLiteral(KORVEX_BUILD_DIR), m_packages, QString::fromLatin1(version)});
        QVERIFY(make.waitForFinished(180000));
        QCOMPARE(make.exitCode(), 0);
        // Both setup programs must exist before any test runs, or the whole case stops here.
        QVERIFY(QFileInfo(m_packages + '/' + setupName(QString::fromLatin1(version))).isExecutable());
    }
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    m_server.trustOnly();
    m_remotePort = freePort();
    QVERIFY(m_remotePort != 0);

    // The installed program must not ask the real update server at start.
    QCoreApplication::setOrganizationName(QStringLiteral("Korvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvex"));
    // The same organization and application names the update driver sets; sync writes the value to
    // disk before any program starts.
    QSettings settings(QStringLiteral("Korvex"), QStringLiteral("Korvex"));
    settings.setValue(QStringLiteral("Updates/autoCheckOnStartup"), false);
    settings.sync();
}

void TestInstallable::cleanupTestCase()
{
    // Also reaches a copy restarted by a setup program, which the test never held as a QProcess.
    for (const qint64 pid : processesRunning(installedProgram()))
        ::kill(pid_t(pid), SIGKILL);
}

QProcessEnvironment TestInstallable::programEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display is needed for the program to build its main window.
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
    // trimmed drops the trailing newline, so the file must hold exactly this version.
    QCOMPARE(readAll(prefix() + QStringLiteral("/share/korvex/installed-version")).trimmed(), version.toLatin1());
    QVERIFY(StandardLocations::isInstalledLayout(bin));
    QVERIFY(!StandardLocations::isPackageManaged(bin));

    // The help window's manuals and the Resolve script, where the installed program looks.
    Diagnostics diagnostics(bin, nullptr);
    for (const QString &lang : {QStringLiteral("en"), QStringLiteral("sr")}) {
        const QString manual = diagnostics.manualFilePath(lang);
        // Each manual must come from share/doc under the prefix and match the source copy byte for
        // byte.
        QVERIFY2(manual.startsWith(prefix() + QStringLiteral("/share/doc/korvex/")), qPrintable(manual));
        QCOMPARE(diagnostics.manualContent(lang).toUtf8(),
                 readAll(QStringLiteral(KORVEX_SOURCE_DIR "/docs/manual/") + QFileInfo(manual).fileName()));
    }
    QCOMPARE(readAll(StandardLocations::scriptsFolder(bin) + QStringLiteral("/Korvex_AutoImport.py")),
             readAll(QStringLiteral(KORVEX_SOURCE_DIR "/scripts/Korvex_AutoImport.py")));

    // The menu entry points at this copy.
    const QByteArray entry = readAll(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/studio.korvex.Korvex.desktop"));
    // Exec is quoted because the prefix holds a space.
    QVERIFY2(entry.contains("\nExec=\"" + installedProgram().toUtf8() + "\"\n"), entry.constData());
    QVERIFY(entry.contains("\nIcon=" + prefix().toUtf8() + "/share/icons/hicolor/256x256/apps/studio.korvex.Korvex.png\n"));
}

void TestInstallable::checkReachedMainWindow()
{
    // The log is reread on every poll, for up to 90 s, because the program appends to it while
    // starting.
    QVERIFY(QTest::qWaitFor([&] { return readAll(stateLog()).contains(kMainWindowLoaded.toUtf8()); }, 90000));
    const QString log = QString::fromUtf8(readAll(stateLog()));
    // Any missing QML module, library or component on the way fails with the offending line.
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        QVERIFY2(!line.contains(QLatin1String("is not installed")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("Cannot load library")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("failed to load component")), qPrintable(line));
    }
    // Nothing is written beside the installed program.
    QVERIFY(!QFile::exists(prefix() + QStringLiteral("/bin/qt_log.txt")));
}

void TestInstallable::setupProgramArguments_data()
{
    // Paths: "ROOT" a fresh folder for the row (also the working folder),
    // "HOME" the home folder. missing: a package the stand-in dpkg-query
    // reports as not installed. installedAt: where bin/Korvex must appear
    // (empty: nowhere). entry: whether the menu entry is written.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("missing");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("installedAt");
    QTest::addColumn<bool>("entry");
    // ROOT, HOME and ROOTNAME are replaced by expand in setupProgramArguments; for example,
    // ROOT/Apps/korvex becomes the row folder followed by /Apps/korvex.
    QTest::newRow("chosen folder") << QStringList{"--prefix=ROOT/Apps/korvex"} << "" << 0
                                   << "is installed in ROOT/Apps/korvex" << "ROOT/Apps/korvex" << true;
    // A relative prefix is resolved against the working folder, which is ROOT.
    QTest::newRow("relative folder") << QStringList{"--prefix=rel/korvex"} << "" << 0 << "" << "ROOT/rel/korvex" << true;
    QTest::newRow("default folder") << QStringList{} << "" << 0 << "" << "HOME/.local/opt/korvex-studio" << true;
    // ROOT is created inside HOME, so ~/ROOTNAME reaches the row folder through the home
    // shorthand.
    QTest::newRow("home shorthand") << QStringList{"--prefix=~/ROOTNAME"} << "" << 0 << "" << "ROOT" << true;
    QTest::newRow("no menu entry") << QStringList{"--prefix=ROOT/k", "--no-desktop-entry"} << "" << 0 << ""
                                   << "ROOT/k" << false;
    // Argument errors exit with 1, the package manager's folder with 3 and a missing package with
    // 2.
    QTest::newRow("unknown argument") << QStringList{"--fast"} << "" << 1 << "unknown argument: --fast" << "" << false;
    QTest::newRow("bad process number") << QStringList{"--wait=12a"} << "" << 1 << "--wait needs a process number" << ""
                                        << false;
    QTest::newRow("dollar in folder") << QStringList{"--prefix=ROOT/a$b"} << "" << 1 << "may not hold" << "" << false;
    QTest::newRow("package manager's folder") << QStringList{"--prefix=/usr"} << "" << 3 << "belongs to the package manager"
                                              << "" << false;
    QTest::newRow("missing package") << QStringList{"--prefix=ROOT/k"} << "qml6-module-qtquick-dialogs" << 2
                                     << "sudo apt install qml6-module-qtquick-dialogs" << "" << false;
    // The missing package is still reported with its install command, but the install goes ahead
    // and exits 0.
    QTest::newRow("missing package ignored") << QStringList{"--prefix=ROOT/k", "--ignore-missing-packages"}
                                             << "qml6-module-qtquick-dialogs" << 0 << "sudo apt install qml6-module-qtquick-dialogs"
                                             << "ROOT/k" << true;
    // --check installs nothing and writes no menu entry.
    QTest::newRow("check, all there") << QStringList{"--check"} << "" << 0 << "Every Debian package" << "" << false;
    QTest::newRow("check, one missing") << QStringList{"--check"} << "libsdl2-2.0-0" << 2 << "sudo apt install libsdl2-2.0-0"
                                        << "" << false;
}

void TestInstallable::setupProgramArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, missing);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, installedAt);
    QFETCH(bool, entry);

    QTemporaryDir home;
    // Made inside the temporary home so the ~ shorthand row can name it.
    QTemporaryDir root(home.path() + QStringLiteral("/rowXXXXXX"));
    QVERIFY(root.isValid());
    // ROOTNAME is replaced first; replacing ROOT first would turn ROOTNAME into the row path
    // followed by NAME.
    const auto expand = [&](QString text) {
        text.replace("ROOTNAME", QFileInfo(root.path()).fileName());
        text.replace("ROOT", root.path());
        text.replace("HOME", home.path());
        return text;
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    // Both point into the temporary home, so the default folder and the menu entry land there and
    // not in the real home.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    if (!missing.isEmpty()) {
        // dpkg-query as the setup program asks it, with one package not installed.
        const QString stubs = root.path() + QStringLiteral("/stubs");
        QVERIFY(QDir().mkpath(stubs));
        QFile stub(stubs + QStringLiteral("/dpkg-query"));
        QVERIFY(stub.open(QIODevice::WriteOnly));
        // The stub walks to its last argument, the package name, and reports not-installed only
        // for the row's missing package.
        stub.write("#!/bin/sh\nfor last; do :; done\n"
                   "if [ \"$last\" = '" + missing.toUtf8() + "' ]; then printf not-installed; else printf installed; fi\n");
        stub.close();
        QVERIFY(stub.setPermissions(stub.permissions() | QFileDevice::ExeOwner));
        // Put first on PATH, so the setup program finds it before the system's dpkg-query.
        environment.insert(QStringLiteral("PATH"), stubs + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    }
    QStringList expanded;
    for (const QString &argument : arguments)
        expanded.append(expand(argument));

    QProcess setup;
    setup.setProcessEnvironment(environment);
    // The working folder that a relative prefix resolves against.
    setup.setWorkingDirectory(root.path());
    setup.start(m_packages + '/' + setupName(QString::fromLatin1(kInstalledVersion)), expanded);
    QVERIFY(setup.waitForFinished(60000));
    // Both streams are joined, so the expected text may come from either.
    const QString said = QString::fromLocal8Bit(setup.readAllStandardOutput() + setup.readAllStandardError());
    QVERIFY2(setup.exitCode() == exitCode, qPrintable(said));
    // An empty expected output always matches.
    QVERIFY2(said.contains(expand(output)), qPrintable(said));

    const QString desktopEntry = home.path() + QStringLiteral("/data/applications/studio.korvex.Korvex.desktop");
    if (installedAt.isEmpty()) {
        // Nothing installed anywhere: no program under the row's folders, no menu entry.
        QDirIterator it(home.path(), {QStringLiteral("Korvex")}, QDir::Files, QDirIterator::Subdirectories);
        QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
    } else {
        const QString folder = expand(installedAt);
        QVERIFY(QFileInfo(folder + QStringLiteral("/bin/Korvex")).isExecutable());
        QCOMPARE(readAll(folder + QStringLiteral("/share/korvex/installed-version")).trimmed(), QByteArray(kInstalledVersion));
        // No staging folder is left behind.
        QCOMPARE(QDir(folder).entryList({QStringLiteral(".korvex-setup.*")}, QDir::AllEntries | QDir::Hidden), QStringList());
        if (entry)
            QVERIFY(readAll(desktopEntry).contains("\nExec=\"" + folder.toUtf8() + "/bin/Korvex\"\n"));
    }
    // The entry exists only when expected, and this also holds for rows that install nothing.
    QCOMPARE(QFile::exists(desktopEntry), entry);
}

void TestInstallable::damagedSetupLeavesCopyAlone()
{
    // A setup program cut short in its download: it says so, exits 4 and the
    // copy it was to replace stays as it was.
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/korvex");
    const QString setupPath = m_packages + '/' + setupName(QString::fromLatin1(kInstalledVersion));
    // A good install first; QProcess::execute returns the setup's exit code.
    QCOMPARE(QProcess::execute(setupPath, {QStringLiteral("--prefix=") + folder, QStringLiteral("--no-desktop-entry")}), 0);
    const QByteArray program = readAll(folder + QStringLiteral("/bin/Korvex"));
    QVERIFY(!program.isEmpty());

    const QByteArray whole = readAll(setupPath);
    const QString damaged = root.path() + QStringLiteral("/damaged.run");
    QFile file(damaged);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two thirds of the file, for example 20 MB of a 30 MB setup, which cuts into its payload.
    file.write(whole.left(whole.size() * 2 / 3));
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    QProcess setup;
    setup.start(damaged, {QStringLiteral("--prefix=") + folder, QStringLiteral("--no-desktop-entry")});
    QVERIFY(setup.waitForFinished(60000));
    // A damaged setup exits with 4 before touching the copy.
    QCOMPARE(setup.exitCode(), 4);
    QVERIFY(QString::fromLocal8Bit(setup.readAllStandardError()).contains(QLatin1String("is damaged")));
    // The installed program is unchanged byte for byte.
    QCOMPARE(readAll(folder + QStringLiteral("/bin/Korvex")), program);
    QCOMPARE(QDir(folder).entryList({QStringLiteral(".korvex-setup.*")}, QDir::AllEntries | QDir::Hidden), QStringList());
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
    // The prefix with a space, under the temporary root.
    backend.setInstallPath(prefix());
    backend.startInstallation();
    // Waits for Finish or any state valued above it; the next line accepts only Finish and shows
    // statusText otherwise.
    QVERIFY(QTest::qWaitFor([&] { return backend.state() >= InstallerBackend::Finish; }, 120000));
    QVERIFY2(backend.state() == InstallerBackend::Finish, qPrintable(backend.statusText()));
    checkInstalledLayout(QString::fromLatin1(kInstalledVersion));

    QProcess program;
    program.setProcessEnvironment(programEnvironment());
    // Errors stay visible in the test log, while standard output is discarded.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(installedProgram(), {});
    QVERIFY(program.waitForStarted(10000));
    checkReachedMainWindow();
    // Still running after reaching the main window, so it did not fail on the way.
    QCOMPARE(program.state(), QProcess::Running);
    program.kill();
    QVERIFY(program.waitForFinished(10000));
}

void TestInstallable::updateInstallsNewerVersionAndRestarts()
{
    // Depends on installerInstallsAndProgramStarts having run first; when it has not, the setup
    // program installs the copy directly.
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
    // The driver is a separate process, so it receives the server's first CA certificate as a PEM
    // file.
    const QString certificate = m_root.path() + QStringLiteral("/server.pem");
    {
        QFile file(certificate);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(m_server.sslConfiguration().caCertificates().value(0).toPem());
    }
    // Removes the earlier log so the main window line can only come from the restarted copy.
    QFile::remove(stateLog());

    // The running copy is a process of its own that quits once the setup is started.
    QProcess driver;
    driver.setProcessEnvironment(programEnvironment());
    driver.setProcessChannelMode(QProcess::ForwardedChannels);
    // This test binary again; main routes --update-driver to runUpdateDriver.
    driver.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--update-driver"), m_server.url(QStringLiteral("/files/manifest.json")).toString(),
                  prefix() + QStringLiteral("/bin"), certificate});
    QVERIFY(driver.waitForFinished(120000));
    QCOMPARE(driver.exitCode(), 0);

    // The setup installs over the copy, then starts it from there.
    QVERIFY(QTest::qWaitFor([&] {
        // Polls the installed version file until the setup has replaced the copy, for up to 60 s.
        return readAll(prefix() + QStringLiteral("/share/korvex/installed-version")).trimmed() == kNewerVersion;
    }, 60000));
    checkInstalledLayout(QString::fromLatin1(kNewerVersion));
    checkReachedMainWindow();
    const QList<qint64> restarted = processesRunning(installedProgram());
    // Exactly one copy runs from the prefix, the one the setup restarted; cleanupTestCase catches
    // any left if this fails.
    QCOMPARE(restarted.size(), 1);
    ::kill(pid_t(restarted.first()), SIGKILL);
}

int main(int argc, char *argv[])
{
    // Checked before any application object exists, since runUpdateDriver creates its own.
    if (argc > 1 && qstrcmp(argv[1], "--update-driver") == 0)
        return runUpdateDriver(argc, argv);
    QCoreApplication app(argc, argv);
    TestInstallable test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_installable.moc"
