#include "LoopbackHttpsServer.h"
#include "SetupStandIn.h"

#include "installer/InstallerBackend.h"
#include "installer/VersionDocument.h"
#include "platform/StandardLocations.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

namespace {

// Lower-case hex, 64 characters, since toHex writes lower-case digits; the tests build their
// digests from it.
QString sha256(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Permission bits of a file or folder (e.g. 0700), -1 when it does not exist.
int modeOf(const QString &path)
{
    // Zero-initialised so no stale bits are read when stat fails.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // 07777 drops the file-type bits and keeps the permission, setuid, setgid and sticky bits; a
    // folder made with mode 0700 gives 0700 (448 decimal).
    return int(info.st_mode & 07777);
}

} // namespace

// QTest runs these slots in declared order, and each slot ending in _data feeds rows to the slot
// of the same name without it.
class TestInstallerBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaults();
    void browsePath_data();
    void browsePath();
    void setupArguments();
    void installation_data();
    void installation();
    void downloadWithoutLength();
    void setupErrorsShown();
    void secondStartIgnored();
    void versionDocumentReading_data();
    void versionDocumentReading();
    void insecureServerRefused();

private:
    QString argsFile() const { return StandardLocations::temporaryFolder() + QStringLiteral("/setup_args.txt"); }
    // The tests write version.json at the server root for the backend to find from this base URL.
    void configure(InstallerBackend &backend) const { backend.setServerBaseUrl(m_server.url(QStringLiteral("/"))); }
    bool runToEnd(InstallerBackend &backend) const
    {
        backend.startInstallation();
        // Any state from Finish onward counts as an end, Error included, since the error rows pass
        // through here too; returns false after 30 seconds without one.
        return QTest::qWaitFor([&] { return backend.state() >= InstallerBackend::Finish; }, 30000);
    }

    LoopbackHttpsServer m_server;
};

void TestInstallerBackend::initTestCase()
{
    // The downloads go below this folder, so it has to exist before any test runs.
    QDir().mkpath(StandardLocations::temporaryFolder());
    // On failure the server's own error text becomes the test message.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    m_server.trustOnly();
}

void TestInstallerBackend::init()
{
    QFile::remove(argsFile());
}

void TestInstallerBackend::defaults()
{
    InstallerBackend backend;
    // The user's own folder: installing needs no root.
    QCOMPARE(backend.installPath(), QDir::homePath() + QStringLiteral("/.local/opt/korvex-studio"));
    // The literal path and the shared helper must agree, so the default cannot drift from the
    // helper.
    QCOMPARE(backend.installPath(), StandardLocations::defaultInstallFolder());
    QCOMPARE(backend.state(), int(InstallerBackend::Welcome));
    QCOMPARE(backend.downloadProgress(), 0.0f);
    QCOMPARE(backend.statusText(), QString());

    QSignalSpy spy(&backend, &InstallerBackend::installPathChanged);
    // Setting the current value again must not notify; only the real change to another folder
    // does.
    backend.setInstallPath(StandardLocations::defaultInstallFolder());
    QCOMPARE(spy.count(), 0);
    backend.setInstallPath(QStringLiteral("/srv/korvex"));
    QCOMPARE(spy.count(), 1);
}

void TestInstallerBackend::browsePath_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("notifications");
    const QString home = StandardLocations::defaultInstallFolder();
    // An empty answer from the chooser means cancelled: the path stays at the default and no
    // signal fires.
    QTest::newRow("cancelled keeps the default") << "" << home << 0;
    QTest::newRow("folder with spaces") << "/tmp/My Apps/Korvex" << "/tmp/My Apps/Korvex" << 1;
    QTest::newRow("same folder again") << home << home << 0;
}

void TestInstallerBackend::browsePath()
{
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    QFETCH(int, notifications);
    InstallerBackend backend;
    QString title;
    QString start;
    // The chooser is replaced by a lambda that records its title and start folder and returns the
    // row's choice, so no dialog opens.
    backend.setFolderChooser([&](const QString &t, const QString &s) {
        title = t;
        start = s;
        return chosen;
    });
    QSignalSpy spy(&backend, &InstallerBackend::installPathChanged);
    backend.browsePath();
    QCOMPARE(title, QStringLiteral("Select Installation Directory"));
    // The chooser opens at the current path, which here is still the default.
    QCOMPARE(start, StandardLocations::defaultInstallFolder());
    QCOMPARE(backend.installPath(), expected);
    QCOMPARE(spy.count(), notifications);
}

void TestInstallerBackend::setupArguments()
{
    // The setup program of packaging/: one argument, the folder as it is.
    QCOMPARE(InstallerBackend::setupArguments(QStringLiteral("/home/ana/My Apps/Korvex")),
             (QStringList{"--prefix=/home/ana/My Apps/Korvex"}));
    QCOMPARE(InstallerBackend::installedProgramPath(QStringLiteral("/home/ana/My Apps/Korvex")),
             QStringLiteral("/home/ana/My Apps/Korvex/bin/Korvex"));
}

void TestInstallerBackend::installation_data()
{
    QTest::addColumn<QString>("digestCase");   // lower, upper, none, short, wrong
    QTest::addColumn<QString>("documentCase"); // ok, noUrl, invalid, absent
    QTest::addColumn<QString>("downloadPath"); // where the setup is fetched from ("http": plain HTTP)
    // When true, the status hook in installation() rewrites the downloaded file right before it is
    // checked.
    QTest::addColumn<bool>("changeAfterDownload");
    QTest::addColumn<int>("exitCode");         // -1: not a runnable program
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("setupRan");
    QTest::addColumn<bool>("fileKept");

    // Stored as int because the state column is typed int.
    const int finish = InstallerBackend::Finish;
    const int error = InstallerBackend::Error;
    const QString done = QStringLiteral("Instalacija je uspešno završena!");
    const QString failed = QStringLiteral("Došlo je do greške prilikom instalacije.");
    const QString damaged = QStringLiteral("Greška: Fajl je oštećen (SHA256 ne odgovara)");
    const QString noDigest = QStringLiteral("Greška: version.json nema ispravnu SHA256 kontrolnu sumu");
    const QString setup = QStringLiteral("/files/setup.sh");
    // fileKept is true only for rows that fail on a digest mismatch (wrong digest, file changed
    // after download): the file stays behind after a failed check.
    QTest::newRow("verified, exit 0") << "lower" << "ok" << setup << false << 0 << finish << done << true << false;
    QTest::newRow("upper-case digest") << "upper" << "ok" << setup << false << 0 << finish << done << true << false;
    QTest::newRow("setup exits 2") << "lower" << "ok" << setup << false << 2 << error << failed << true << false;
    QTest::newRow("wrong digest") << "wrong" << "ok" << setup << false << 0 << error << damaged << false << true;
    QTest::newRow("no digest") << "none" << "ok" << setup << false << 0 << error << noDigest << false << false;
    QTest::newRow("short digest") << "short" << "ok" << setup << false << 0 << error << noDigest << false << false;
    QTest::newRow("plain HTTP link") << "lower" << "ok" << "http" << false << 0 << error
                                     << "Greška: URL za preuzimanje mora biti HTTPS adresa" << false << false;
    QTest::newRow("redirect to plain HTTP") << "lower" << "ok" << "/redirect-http/setup.sh" << false << 0 << error
                                            << "Greška: Preuzimanje instalacije nije uspelo (preusmerenje na nezaštićenu HTTP adresu je odbijeno)"
                                            << false << false;
    QTest::newRow("file changed after download") << "lower" << "ok" << setup << true << 0 << error << damaged << false << true;
    QTest::newRow("truncated transfer") << "lower" << "ok" << "/truncated/setup.sh" << false << 0 << error
                                        << "Greška: Preuzimanje instalacije nije uspelo" << false << false;
    QTest::newRow("no downloadUrl") << "lower" << "noUrl" << "" << false << 0 << error
                                    << "Greška: URL za preuzimanje nije pronađen" << false << false;
    QTest::newRow("invalid document") << "lower" << "invalid" << "" << false << 0 << error
                                      << "Greška: Neispravan format verzije" << false << false;
    QTest::newRow("document missing") << "lower" << "absent" << "" << false << 0 << error
                                      << "Greška: Nije moguće preuzeti version.json" << false << false;
    QTest::newRow("setup cannot start") << "lower" << "ok" << setup << false << -1 << error
                                        << "Greška: Nije moguće pokrenuti instalacioni program" << false << false;
}

void TestInstallerBackend::installation()
{
    QFETCH(QString, digestCase);
    QFETCH(QString, documentCase);
    QFETCH(QString, downloadPath);
    QFETCH(bool, changeAfterDownload);
    QFETCH(int, exitCode);
    QFETCH(int, state);
    QFETCH(QString, status);
    QFETCH(bool, setupRan);
    QFETCH(bool, fileKept);

    // With exitCode -1 the served file is 5000 repeated bytes that form no script, so starting it
    // must fail.
    QByteArray setup = exitCode >= 0 ? setupStandInScript(argsFile(), exitCode) : QByteArray(5000, '\x7f');
    // Pad the script so the truncated transfer cuts it well inside its body.
    if (exitCode >= 0)
        setup += QByteArray(200000, '#') + "\n";
    QVERIFY(m_server.writeFile("setup.sh", setup));
    // The digest is taken after padding, so it covers exactly the bytes the server sends.
    QString digest = sha256(setup);
    if (digestCase == "upper")
        digest = digest.toUpper();
    else if (digestCase == "none")
        digest.clear();
    else if (digestCase == "short")
        digest.chop(1);
    else if (digestCase == "wrong")
        digest = sha256("another file");

    QJsonObject document{{"version", "2.5.0"}};
    if (digestCase != "none")
        document.insert("sha256", digest);
    // Rows whose document fails before any download, and the plain-HTTP row, all use the ordinary
    // file link.
    const bool plainFile = downloadPath.isEmpty() || downloadPath == "http";
    QString link = m_server.url(plainFile ? QStringLiteral("/files/setup.sh") : downloadPath).toString();
    // Only the scheme changes; host and port still name the loopback server.
    if (downloadPath == "http")
        link.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    if (documentCase != "noUrl")
        document.insert("downloadUrl", link);
    // Removes any document an earlier row left, so the "absent" row finds none.
    QFile::remove(m_server.rootDir() + "/version.json");
    if (documentCase == "invalid")
        QVERIFY(m_server.writeFile("version.json", "[\"not an object\"]"));
    else if (documentCase != "absent")
        QVERIFY(m_server.writeFile("version.json", QJsonDocument(document).toJson()));

    InstallerBackend backend;
    configure(backend);
    // A folder with spaces checks that the prefix argument reaches the setup as one element.
    backend.setInstallPath(QStringLiteral("/tmp/My Apps/Korvex Studio"));
    QList<int> states;
    // Records every state change, so the test can check both the first state and whether Install
    // was ever entered.
    connect(&backend, &InstallerBackend::stateChanged, this, [&] { states.append(backend.state()); });
    // The moment the download is complete and about to be checked: note the
    // folder's mode and, for that row, let someone rewrite the file (with a
    // script that would leave its arguments behind if it were ever run).
    int folderMode = -1;
    connect(&backend, &InstallerBackend::statusTextChanged, this, [&] {
        // The hook fires on every status change and acts only at the text shown while the file is
        // being checked.
        if (backend.statusText() != QStringLiteral("Provera fajla..."))
            return;
        // Read while the download still exists; it stays -1 when the check stage is never reached.
        folderMode = modeOf(QFileInfo(backend.downloadedFilePath()).absolutePath());
        if (changeAfterDownload) {
            QFile file(backend.downloadedFilePath());
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(setupStandInScript(argsFile(), 0) + "# changed\n");
        }
    });
    QVERIFY(runToEnd(backend));
    QCOMPARE(backend.state(), state);
    // startsWith, because a failing setup may append its error output below the failure text.
    QVERIFY2(backend.statusText().startsWith(status), qPrintable(backend.statusText()));
    // Even rows that fail before downloading, such as a missing document, enter DL first.
    QCOMPARE(states.first(), int(InstallerBackend::DL));
    // Install is entered when the setup ran, or when it was attempted but could not start
    // (exitCode below 0).
    QCOMPARE(states.contains(InstallerBackend::Install), setupRan || exitCode < 0);

    // A downloaded file lives in a fresh private folder under the temporary
    // folder; it is gone once the setup ran, and kept only after a failed check.
    const QString downloaded = backend.downloadedFilePath();
    if (!downloaded.isEmpty()) {
        const QString folder = QFileInfo(downloaded).absolutePath();
        // The private folder's parent must be the temporary folder itself.
        QCOMPARE(QFileInfo(folder).dir().absolutePath(), QFileInfo(StandardLocations::temporaryFolder()).absoluteFilePath());
        QCOMPARE(QFileInfo(downloaded).fileName(), StandardLocations::installerSetupFileName());
        if (folderMode != -1)
            QCOMPARE(folderMode, 0700);
        // File and folder share one fate: both kept or both gone.
        QCOMPARE(QFile::exists(downloaded), fileKept);
        QCOMPARE(QFileInfo::exists(folder), fileKept);
        // Cleared so a kept folder does not linger into the next row.
        if (fileKept)
            QVERIFY(QDir(folder).removeRecursively());
    } else {
        QVERIFY(!fileKept);
    }

    // Empty when the setup never ran, since init() deleted the file.
    const QStringList arguments = recordedArguments(argsFile());
    if (setupRan)
        QCOMPARE(arguments, (QStringList{"--prefix=/tmp/My Apps/Korvex Studio"}));
    else
        QVERIFY(arguments.isEmpty());

    // Final states stay final.
    backend.startInstallation();
    QCOMPARE(backend.state(), state);
}

void TestInstallerBackend::setupErrorsShown()
{
    // What the setup program says on its error output when it refuses (here:
    // missing Debian packages, exit 2) reaches the user below the failure.
    const QByteArray message = "Korvex Studio needs these Debian packages, which are not installed:\n"
                               "  qml6-module-qtquick-dialogs\nInstall them with:\n"
                               "  sudo apt install qml6-module-qtquick-dialogs";
    // "progress" goes to standard output and the message to standard error; the exact comparison
    // below shows only the error output is appended.
    const QByteArray setup = "#!/bin/sh\necho progress\nprintf '%s\\n' '" + message + "' >&2\nexit 2\n";
    QVERIFY(m_server.writeFile("setup_refuses.sh", setup));
    QVERIFY(m_server.writeFile("version.json", QJsonDocument(QJsonObject{
        {"downloadUrl", m_server.url("/files/setup_refuses.sh").toString()}, {"sha256", sha256(setup)}}).toJson()));
    InstallerBackend backend;
    configure(backend);
    QVERIFY(runToEnd(backend));
    QCOMPARE(backend.state(), int(InstallerBackend::Error));
    QCOMPARE(backend.statusText(), QStringLiteral("Došlo je do greške prilikom instalacije.\n") + QString::fromUtf8(message));
    // After a failed installation the backend refuses to launch the program.
    QVERIFY(!backend.launchInstalledProgram());
}

void TestInstallerBackend::downloadWithoutLength()
{
    // The /nolength path is expected to send no total; 1500000 bytes show as 1.4 MB (1500000 /
    // 1048576 ≈ 1.43).
    const QByteArray setup = setupStandInScript(argsFile(), 0) + QByteArray(1500000, '#') + "\n";
    QVERIFY(m_server.writeFile("setup_nolength.sh", setup));
    QVERIFY(m_server.writeFile("version.json", QJsonDocument(QJsonObject{
        {"downloadUrl", m_server.url("/nolength/setup_nolength.sh").toString()}, {"sha256", sha256(setup)}}).toJson()));

    InstallerBackend backend;
    configure(backend);
    QStringList texts;
    QList<float> bars;
    connect(&backend, &InstallerBackend::statusTextChanged, this, [&] {
        if (backend.state() == InstallerBackend::DL)
            texts.append(backend.statusText());
    });
    connect(&backend, &InstallerBackend::downloadProgressChanged, this, [&] { bars.append(backend.downloadProgress()); });
    QVERIFY(runToEnd(backend));
    QCOMPARE(backend.state(), int(InstallerBackend::Finish));
    // Only the very end (Qt reports the total with the last bytes) may move
    // the bar; until then it stays at 0 and the status keeps its text.
    QVERIFY(!bars.isEmpty());
    QCOMPARE(bars.first(), 0.0f);
    const qsizetype moved = bars.indexOf(1.0f);
    // When 1.0 never appears, every recorded value must be 0.
    for (qsizetype i = 0; i < (moved < 0 ? bars.size() : moved); ++i)
        QCOMPARE(bars[i], 0.0f);
    QCOMPARE(texts.at(0), QStringLiteral("Povezivanje sa serverom..."));
    QCOMPARE(texts.at(1), QStringLiteral("Preuzimanje instalacije..."));
    // Later texts may only be the final total or the checking text; a partial total would mean a
    // length was guessed.
    for (qsizetype i = 2; i < texts.size(); ++i)
        QVERIFY2(texts[i] == QStringLiteral("Preuzeto: 1.4 MB / 1.4 MB") || texts[i] == QStringLiteral("Provera fajla..."),
                 qPrintable(texts.join(" | ")));
}

void TestInstallerBackend::secondStartIgnored()
{
    // 600000 bytes show as 0.6 MB (600000 / 1048576 ≈ 0.57), the total the pattern below expects.
    const QByteArray setup = setupStandInScript(argsFile(), 0) + QByteArray(600000, '#') + "\n";
    QVERIFY(m_server.writeFile("setup_held.sh", setup));
    QVERIFY(m_server.writeFile("version.json", QJsonDocument(QJsonObject{
        {"downloadUrl", m_server.url("/held/setup_held.sh").toString()}, {"sha256", sha256(setup)}}).toJson()));
    InstallerBackend backend;
    configure(backend);
    QStringList texts;
    connect(&backend, &InstallerBackend::statusTextChanged, this, [&] { texts.append(backend.statusText()); });
    backend.startInstallation();
    // Called twice in a row: the second call must not start another download, which the single
    // connecting text below confirms.
    backend.startInstallation();
    // The server holds the second half until the third click has been made.
    QTRY_VERIFY_WITH_TIMEOUT(!backend.downloadedFilePath().isEmpty() && QFileInfo(backend.downloadedFilePath()).size() > 0, 20000);
    QCOMPARE(backend.state(), int(InstallerBackend::DL));
    // A start during the download must leave the state at DL.
    backend.startInstallation();
    // Lets the server send the held second half so the download can finish.
    QVERIFY(m_server.release(QStringLiteral("setup_held.sh")));
    QTRY_COMPARE_WITH_TIMEOUT(backend.state(), int(InstallerBackend::Finish), 30000);
    QCOMPARE(texts.count(QStringLiteral("Povezivanje sa serverom...")), 1);
    // Progress with a known total reads like "Preuzeto: 0.3 MB / 0.6 MB".
    static const QRegularExpression progress(QStringLiteral("^Preuzeto: \\d+\\.\\d MB / 0\\.6 MB$"));
    QVERIFY2(texts.indexOf(progress) >= 0, qPrintable(texts.join(" | ")));
}

void TestInstallerBackend::versionDocumentReading_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("problem");
    // Hex digest of the bytes "setup", reused by the good rows and compared in
    // versionDocumentReading().
    const QByteArray digest = sha256("setup").toLatin1();
    const QByteArray https = "\"https://updates.example/setup.exe\"";
    using P = VersionDocument::Problem;
    QTest::newRow("good") << QByteArray("{\"downloadUrl\": " + https + ", \"sha256\": \"" + digest + "\"}") << int(P::None);
    QTest::newRow("upper-case digest, other keys") << QByteArray("{\"version\": 3, \"downloadUrl\": " + https + ", \"sha256\": \"" + digest.toUpper() + "\"}") << int(P::None);
    QTest::newRow("no digest") << QByteArray("{\"downloadUrl\": " + https + "}") << int(P::NoValidDigest);
    // 32 digits is half of the 64 a SHA-256 digest needs.
    QTest::newRow("digest of 32 digits") << QByteArray("{\"downloadUrl\": " + https + ", \"sha256\": \"" + digest.left(32) + "\"}") << int(P::NoValidDigest);
    QTest::newRow("digest not a string") << QByteArray("{\"downloadUrl\": " + https + ", \"sha256\": true}") << int(P::NoValidDigest);
    QTest::newRow("plain HTTP link") << QByteArray("{\"downloadUrl\": \"http://updates.example/s.exe\", \"sha256\": \"" + digest + "\"}") << int(P::InsecureUrl);
    QTest::newRow("no link") << QByteArray("{\"sha256\": \"" + digest + "\"}") << int(P::NoDownloadUrl);
    QTest::newRow("array") << QByteArray("[\"not an object\"]") << int(P::NotAnObject);
    // The explicit length keeps the NUL byte, which a plain literal would end on.
    QTest::newRow("binary junk") << QByteArray("\x00\xff{\x01", 4) << int(P::NotAnObject);
}

void TestInstallerBackend::versionDocumentReading()
{
    QFETCH(QByteArray, body);
    QFETCH(int, problem);
    const VersionDocument document = VersionDocument::read(body);
    QCOMPARE(int(document.problem), problem);
    if (document.problem == VersionDocument::Problem::None)
        QCOMPARE(document.sha256.toLower(), sha256("setup"));
}

void TestInstallerBackend::insecureServerRefused()
{
    // The version document names the file and its digest: a server that is
    // not HTTPS is never asked.
    InstallerBackend backend;
    // Only the scheme changes to http; the host and port are unchanged.
    backend.setServerBaseUrl(QUrl(m_server.url(QStringLiteral("/")).toString().replace("https://", "http://")));
    backend.startInstallation();
    QCOMPARE(backend.state(), int(InstallerBackend::Error));
    QCOMPARE(backend.statusText(), QStringLiteral("Greška: Server mora koristiti HTTPS"));
    // Refused before any request, so no download path was ever set.
    QVERIFY(backend.downloadedFilePath().isEmpty());
}

// Runs the tests under a QCoreApplication with no GUI, enough for the network and process work
// here.
QTEST_GUILESS_MAIN(TestInstallerBackend)
#include "tst_installer_backend.moc"
