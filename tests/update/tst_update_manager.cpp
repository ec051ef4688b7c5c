/*
 * Exercises the update code end to end against a local HTTPS server. It covers version parsing and
 * comparison, SHA-256 checks of files, manifest validation, the private download folder, and
 * UpdateManager's check, download, cancel and install paths. Each manager test points a manager at
 * a manifest written to the server (serveManifest), runs checkForUpdates and startDownload to
 * completion through runCheck and runDownload, then inspects properties, signal spies and the
 * requests the server recorded. initTestCase starts the server once, and init clears stored
 * settings and recorded requests before every test, so no test sees another's server URL or
 * requests. Setup files that must or must not start are shell scripts that write a marker file
 * when run, so a missing marker shows nothing was started.
 */
#include "LoopbackHttpsServer.h"

#include "platform/StandardLocations.h"
#include "update/DownloadFolder.h"
#include "update/FileDigest.h"
#include "update/FileDownload.h"
#include "update/UpdateManager.h"
#include "update/UpdateManifest.h"
#include "update/VersionNumber.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {

// Builds size bytes of a repeating, non-constant pattern so that digests and cut transfers show.
// Byte i is (i*131+7) & 0xff, so bytes 0, 1 and 2 are 7, 138 and 13 (269 & 0xff).
QByteArray payload(qsizetype size)
{
    // The buffer starts uninitialized, but the loop overwrites every byte, so no byte of the
    // result is left undefined.
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131 + 7) & 0xff);
    return data;
}

// Lower-case hex SHA-256 of data, always 64 characters, so manifests built from it carry a
// well-formed digest.
QString sha256(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Permission bits of a file or folder (e.g. 0700), -1 when it does not exist.
int modeOf(const QString &path)
{
    struct stat info {};
    // stat() follows a symbolic link and reports the mode of its target; a path that does not
    // exist gives -1.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits, so a folder whose st_mode is 040700 (octal) reads as 0700.
    return int(info.st_mode & 07777);
}

// The private folder a download landed in.
QString folderOf(const QString &file)
{
    // Used with downloadedFilePath(): each download sits in a folder of its own, so the parent
    // path is what the tests expect to be created and later removed.
    return QFileInfo(file).absolutePath();
}

} // namespace

// Receives the addresses QDesktopServices would open in a browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Keeps a reference, not a copy, so the list passed in must outlive the recorder.
    explicit UrlRecorder(QList<QUrl> &opened) : m_opened(opened) {}
public slots:
    // The slot is named open because QDesktopServices::setUrlHandler is given that name and calls
    // it by name; each URL is appended in the order it was opened.
    void open(const QUrl &url) { m_opened.append(url); }
private:
    QList<QUrl> &m_opened;
};

// QtTest runs each private slot as a test function, and a slot with a _data twin runs once per row
// of its table. initTestCase runs once before all tests and init before each one.
class TestUpdateManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void parseVersion_data();
    void parseVersion();
    void compareVersions_data();
    void compareVersions();

    void fileDigest_data();
    void fileDigest();
    void manifestReading_data();
    void manifestReading();
    void downloadFolder();
    void settingsAndServerUrl();
    void invalidServerUrl();
    void insecureServerUrl();
    void untrustedServerRefused();

    void checkResult_data();
    void checkResult();
    void checkSendsHeaders();
    void incompleteManifest_data();
    void incompleteManifest();
    void unreadableManifest_data();
    void unreadableManifest();
    void failedCheckKeepsEarlierInfo();

    void refusals_data();
    void refusals();
    void downloadVerified_data();
    void downloadVerified();
    void downloadWithoutLength();
    void downloadFailures_data();
    void downloadFailures();
    void cancelMidDownload();
    void checkDuringDownloadIgnored();
    void progressTexts_data();
    void progressTexts();

    void installStartsSetup_data();
    void installStartsSetup();
    void packageManagedCopyNeverRunsSetup();
    void installFailures();

private:
    // Points the manager at manifest content served from the loopback server.
    void serveManifest(UpdateManager &manager, const QJsonObject &manifest);
    // Starts a check and waits up to 20 s for it to end. False means the manager never entered the
    // checking state or did not leave it in time, so a check refused synchronously returns false
    // here; those tests call checkForUpdates directly instead.
    bool runCheck(UpdateManager &manager, bool silent);
    // Same pattern for a download with a 30 s limit. Returns false when startDownload began no
    // transfer, as after a refused manifest or for a copy managed by a package manager, and true
    // once a started transfer has ended, whether it succeeded or not.
    bool runDownload(UpdateManager &manager);
    // A well-formed digest for manifests whose file is never downloaded.
    static QString anyDigest() { return sha256("not downloaded"); }

    // One server for the whole run, started in initTestCase. Written files are served under
    // /files/, and the other path prefixes used below (/held/, /nolength/, /truncated/,
    // /redirect-http/) select the serving behaviour that the test comments describe.
    LoopbackHttpsServer m_server;
    // Never reset between tests, so every manifest written during the run gets a file name of its
    // own.
    int m_manifestSerial = 0;
};

void TestUpdateManager::initTestCase()
{
    // Organization and application name select the QSettings store that init clears and
    // settingsAndServerUrl reads back.
    QCoreApplication::setOrganizationName(QStringLiteral("Korvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvex"));
    // Download folders are created directly under this folder, so it must exist before any
    // download test runs.
    QDir().mkpath(StandardLocations::temporaryFolder());
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    // Called once here and again by untrustedServerRefused after that test replaces the default
    // TLS configuration, so every other test runs with the setup left by this call.
    m_server.trustOnly();
}

void TestUpdateManager::init()
{
    // Clearing the stored settings gives each test the default server URL and auto-check flag;
    // settingsAndServerUrl relies on this for its defaults.
    QSettings(QStringLiteral("Korvex"), QStringLiteral("Korvex")).clear();
    // Drops requests recorded by earlier tests, so request counts in the next test start from
    // zero.
    m_server.takeRequests();
}

void TestUpdateManager::serveManifest(UpdateManager &manager, const QJsonObject &manifest)
{
    // Each call gets a new file name and therefore a new URL, which matters because setServerUrl
    // ignores a URL equal to the current one (see settingsAndServerUrl). For example, the third
    // call of the run writes manifest_3.json.
    const QString name = QStringLiteral("manifest_%1.json").arg(++m_manifestSerial);
    QVERIFY(m_server.writeFile(name, QJsonDocument(manifest).toJson()));
    // This only points the manager at /files/<name> over HTTPS; nothing is fetched until a check
    // runs.
    manager.setServerUrl(m_server.url(QStringLiteral("/files/") + name).toString());
}

bool TestUpdateManager::runCheck(UpdateManager &manager, bool silent)
{
    QSignalSpy checking(&manager, &UpdateManager::isCheckingChanged);
    manager.checkForUpdates(silent);
    // A check refused before any request is sent turns isChecking on and off inside
    // checkForUpdates, so it is already false by this point.
    if (!manager.isChecking())
        return false;
    // qWaitFor spins the event loop, which the network replies need in order to be delivered.
    return QTest::qWaitFor([&] { return !manager.isChecking(); }, 20000);
}

bool TestUpdateManager::runDownload(UpdateManager &manager)
{
    manager.startDownload();
    if (!manager.isDownloading())
        return false;
    return QTest::qWaitFor([&] { return !manager.isDownloading(); }, 30000);
}

// Each row maps a text to the numbers parsed from it. Blanks and a leading v or V are dropped,
// runs of digits become pieces (rc2 adds a fourth piece, 2), and lists shorter than three are
// padded with zeros. 1.99999999999.2 loses its oversized middle piece and becomes 1.2.0, and text
// with no digits gives 0.0.0.
void TestUpdateManager::parseVersion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("letter suffix") << "2.4.6b" << QList<int>{2, 4, 6};
    QTest::newRow("v prefix padded") << "v2.5" << QList<int>{2, 5, 0};
    QTest::newRow("upper V, blanks") << "  V3.1.2 " << QList<int>{3, 1, 2};
    QTest::newRow("release candidate") << "2.4.6-rc2" << QList<int>{2, 4, 6, 2};
    QTest::newRow("single number") << "3" << QList<int>{3, 0, 0};
    QTest::newRow("too large piece dropped") << "1.99999999999.2" << QList<int>{1, 2, 0};
    QTest::newRow("no digits") << "beta" << QList<int>{0, 0, 0};
    QTest::newRow("only one v removed") << "vv1.2" << QList<int>{1, 2, 0};
}

void TestUpdateManager::parseVersion()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, numbers);
    QCOMPARE(VersionNumber::parseVersion(text), numbers);
}

void TestUpdateManager::compareVersions_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");
    QTest::newRow("patch") << "2.4.7" << "2.4.6b" << true;
    QTest::newRow("letters equal") << "2.4.6c" << "2.4.6b" << false;
    QTest::newRow("older") << "2.4" << "2.4.6b" << false;
    QTest::newRow("major") << "3" << "2.4.6b" << true;
    QTest::newRow("longer list wins") << "2.4.6.1" << "2.4.6" << true;
    QTest::newRow("trailing zero equal") << "2.4.6.0" << "2.4.6" << false;
    QTest::newRow("numeric not textual") << "2.10.0" << "2.9.9" << true;
}

void TestUpdateManager::compareVersions()
{
    QFETCH(QString, candidate);
    QFETCH(QString, current);
    QFETCH(bool, newer);
    QCOMPARE(VersionNumber::isNewerVersion(candidate, current), newer);
}

void TestUpdateManager::fileDigest_data()
{
    // The result column holds the enum as an int, and the test casts verify's result the same way
    // before comparing.
    QTest::addColumn<QString>("target"); // file, missing, folder
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("result");
    const QString digest = sha256("setup bytes");
    QTest::newRow("match") << "file" << digest << int(FileDigest::Result::Verified);
    // The expected digest is trimmed and compared without regard to case.
    QTest::newRow("upper case with blanks") << "file" << (" " + digest.toUpper() + " ") << int(FileDigest::Result::Verified);
    QTest::newRow("mismatch") << "file" << sha256("other") << int(FileDigest::Result::Mismatch);
    // A path that cannot be read, whether missing or a folder, gives Unreadable and never
    // Mismatch, so a missing file can be told apart from a changed one.
    QTest::newRow("missing file is not verified") << "missing" << digest << int(FileDigest::Result::Unreadable);
    QTest::newRow("unreadable (a folder) is not verified") << "folder" << digest << int(FileDigest::Result::Unreadable);
}

void TestUpdateManager::fileDigest()
{
    QFETCH(QString, target);
    QFETCH(QString, expected);
    QFETCH(int, result);
    QTemporaryDir dir;
    QString path = dir.filePath("setup");
    if (target == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("setup bytes");
    } else if (target == "folder") {
        QVERIFY(QDir().mkpath(path));
    }
    QString actual;
    // verify stores the digest it computed in actual whenever it could read the file.
    QCOMPARE(int(FileDigest::verify(path, expected, &actual)), result);
    // actual stays empty exactly for Unreadable; a mismatch still reports the digest that was
    // found.
    QCOMPARE(actual.isEmpty(), result == int(FileDigest::Result::Unreadable));
}

// Rows cover the manifest rules: JSON must be an object, version and downloadUrl must be present,
// sha256 must be a string of 64 hex digits (trimmed, any case), and downloadUrl must be an
// absolute https URL with a host.
void TestUpdateManager::manifestReading_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("problem");
    const QByteArray digest = sha256("setup").toLatin1();
    // Builds a manifest with version v2.5. sha and url are inserted raw, so callers pass quoted
    // JSON strings, or a bare number to test a digest that is not a string.
    const auto manifest = [&](const QByteArray &sha, const QByteArray &url) {
        return "{\"version\": \"v2.5\", \"sha256\": " + sha + ", \"downloadUrl\": " + url + "}";
    };
    const QByteArray https = "\"https://updates.example/setup.exe\"";
    using P = UpdateManifest::Problem;
    QTest::newRow("good") << manifest('"' + digest + '"', https) << int(P::None);
    QTest::newRow("upper-case digest with blanks") << manifest("\" " + digest.toUpper() + " \"", https) << int(P::None);
    QTest::newRow("HTTPS in capitals") << manifest('"' + digest + '"', "\"HTTPS://updates.example/setup.exe\"") << int(P::None);
    QTest::newRow("no digest") << QByteArray("{\"version\": \"2.5\", \"downloadUrl\": " + https + "}") << int(P::NoValidDigest);
    QTest::newRow("empty digest") << manifest("\"\"", https) << int(P::NoValidDigest);
    QTest::newRow("digest not a string") << manifest("12345", https) << int(P::NoValidDigest);
    // 63 and 65 digits sit on either side of the required 64.
    QTest::newRow("63 digits") << manifest('"' + digest.left(63) + '"', https) << int(P::NoValidDigest);
    QTest::newRow("65 digits") << manifest('"' + digest + "0\"", https) << int(P::NoValidDigest);
    QTest::newRow("non-hex digit") << manifest('"' + digest.left(63) + "x\"", https) << int(P::NoValidDigest);
    // The blank replaces the 33rd digit: 32 + 1 + 31 characters keep the length at 64. Only the
    // blank inside is refused, unlike the outer blanks that are trimmed.
    QTest::newRow("blank inside the digest") << manifest('"' + digest.left(32) + ' ' + digest.mid(33) + '"', https) << int(P::NoValidDigest);
    QTest::newRow("plain HTTP link") << manifest('"' + digest + '"', "\"http://updates.example/setup.exe\"") << int(P::InsecureUrl);
    QTest::newRow("FTP link") << manifest('"' + digest + '"', "\"ftp://updates.example/setup.exe\"") << int(P::InsecureUrl);
    // A relative link, like plain http, ftp, file, or https without a host, is reported as
    // InsecureUrl rather than Incomplete.
    QTest::newRow("relative link") << manifest('"' + digest + '"', "\"/setup.exe\"") << int(P::InsecureUrl);
    QTest::newRow("file link") << manifest('"' + digest + '"', "\"file:///tmp/setup.exe\"") << int(P::InsecureUrl);
    QTest::newRow("https without host") << manifest('"' + digest + '"', "\"https:///setup.exe\"") << int(P::InsecureUrl);
    // Missing link or version gives Incomplete. The "no digest" row above keeps both and gets
    // NoValidDigest instead, so the digest is judged separately from completeness.
    QTest::newRow("no link") << QByteArray("{\"version\": \"2.5\", \"sha256\": \"" + digest + "\"}") << int(P::Incomplete);
    QTest::newRow("no version") << QByteArray("{\"sha256\": \"" + digest + "\", \"downloadUrl\": " + https + "}") << int(P::Incomplete);
    QTest::newRow("array") << QByteArray("[1, 2]") << int(P::NotAnObject);
    QTest::newRow("cut short") << QByteArray("{\"version\": ") << int(P::NotAnObject);
    // An empty body, cut-short JSON and a top-level array all give NotAnObject.
    QTest::newRow("empty body") << QByteArray() << int(P::NotAnObject);
}

void TestUpdateManager::manifestReading()
{
    QFETCH(QByteArray, body);
    QFETCH(int, problem);
    const UpdateManifest manifest = UpdateManifest::read(body);
    QCOMPARE(int(manifest.problem), problem);
    if (manifest.problem == UpdateManifest::Problem::None) {
        // The v of v2.5 is removed from the stored version.
        QCOMPARE(manifest.version, QStringLiteral("2.5"));
        // The stored digest may keep its original case (checkResult expects it upper-case), so it
        // is lowered before comparing.
        QCOMPARE(manifest.sha256.toLower(), sha256("setup"));
    }
}

void TestUpdateManager::downloadFolder()
{
    // Absolute form, so it compares equal to the parent of each created folder.
    const QString temporary = QFileInfo(StandardLocations::temporaryFolder()).absoluteFilePath();
    const auto downloadFolders = [&] {
        return QDir(temporary).entryList({QStringLiteral("Korvex_Download_*")}, QDir::Dirs);
    };
    // Folders already present from other runs are recorded here, so only folders made by this test
    // are counted below.
    const QStringList before = downloadFolders();
    QString keptPath;
    {
        // Both folders and the downloads live only in this block; their destructors run at its
        // end, which is what the count after the block checks.
        DownloadFolder first;
        DownloadFolder second;
        QVERIFY2(first.isValid(), qPrintable(first.errorString()));
        QVERIFY2(second.isValid(), qPrintable(second.errorString()));
        // Fresh, distinct, under the temporary folder, open to this user only.
        QVERIFY(first.path() != second.path());
        QCOMPARE(QFileInfo(first.path()).dir().absolutePath(), temporary);
        QCOMPARE(modeOf(first.path()), 0700);
        QCOMPARE(modeOf(second.path()), 0700);

        // The download file is created, never reused: an existing file or a
        // link planted under that name makes open() fail and stays untouched.
        FileDownload download;
        // The first open creates setup in first's folder; cancel() ends that download, and the
        // file is still expected to exist below.
        QVERIFY(download.open(first.filePath("setup")));
        download.cancel();
        FileDownload again;
        // Opening the same name again fails because the file now exists.
        QVERIFY(!again.open(first.filePath("setup")));
        QFile planted(second.filePath("planted"));
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write("planted");
        planted.close();
        // A symbolic link named setup that points at planted must also make open fail, rather than
        // write through the link.
        QVERIFY(QFile::link(second.filePath("planted"), second.filePath("setup")));
        QVERIFY(!again.open(second.filePath("setup")));
        // planted still holds its own bytes, so the failed open did not follow the link.
        QVERIFY(planted.open(QIODevice::ReadOnly));
        QCOMPARE(planted.readAll(), QByteArray("planted"));

        keptPath = second.path();
        // keep() leaves second's folder on disk after destruction; first's folder is removed with
        // setup inside it.
        second.keep();
        QVERIFY(QFile::exists(first.filePath("setup")));
        QVERIFY(QFile::exists(first.path()));
    }
    // Removed with its content unless kept.
    QStringList added = downloadFolders();
    for (const QString &name : before)
        added.removeOne(name);
    // Exactly one new folder survives the block, the kept one, and the test removes it itself.
    QCOMPARE(added, QStringList{QFileInfo(keptPath).fileName()});
    QVERIFY(QDir(keptPath).removeRecursively());
}

void TestUpdateManager::settingsAndServerUrl()
{
    {
        UpdateManager manager;
        // These defaults hold because init cleared the stored settings; the current version 2.4.6b
        // is also what later tests compare against.
        QCOMPARE(manager.currentVersion(), QStringLiteral("2.4.6b"));
        QCOMPARE(manager.serverUrl(), QStringLiteral("https://updates.korvex.studio/repos/nolvane/Korvex/releases/latest"));
        QCOMPARE(manager.autoCheckOnStartup(), true);
        QCOMPARE(manager.statusMessage(), QStringLiteral("Up to date"));
        QCOMPARE(manager.downloadProgressText(), QStringLiteral("0%"));

        QSignalSpy urlSpy(&manager, &UpdateManager::serverUrlChanged);
        // A blank URL is ignored, and setting the URL already held emits nothing, so no signal has
        // fired up to here.
        manager.setServerUrl(QStringLiteral("   "));
        manager.setServerUrl(manager.serverUrl());
        QCOMPARE(urlSpy.count(), 0);
        // Surrounding blanks are trimmed before the URL is stored.
        manager.setServerUrl(QStringLiteral("  https://example.test/manifest.json  "));
        QCOMPARE(urlSpy.count(), 1);
        QCOMPARE(manager.serverUrl(), QStringLiteral("https://example.test/manifest.json"));

        QSignalSpy autoSpy(&manager, &UpdateManager::autoCheckOnStartupChanged);
        // Same rule as for the URL: setting the current value emits nothing.
        manager.setAutoCheckOnStartup(true);
        QCOMPARE(autoSpy.count(), 0);
        manager.setAutoCheckOnStartup(false);
        QCOMPARE(autoSpy.count(), 1);
    }
    // After the manager is destroyed, both values are found under Updates/ in the settings store,
    // and a new manager loads them.
    QSettings settings(QStringLiteral("Korvex"), QStringLiteral("Korvex"));
    QCOMPARE(settings.value(QStringLiteral("Updates/serverUrl")).toString(), QStringLiteral("https://example.test/manifest.json"));
    QCOMPARE(settings.value(QStringLiteral("Updates/autoCheckOnStartup")).toBool(), false);
    UpdateManager reloaded;
    QCOMPARE(reloaded.serverUrl(), QStringLiteral("https://example.test/manifest.json"));
    QCOMPARE(reloaded.autoCheckOnStartup(), false);
}

void TestUpdateManager::invalidServerUrl()
{
    UpdateManager manager;
    manager.setServerUrl(QStringLiteral("no scheme here"));
    QSignalSpy errors(&manager, &UpdateManager::updateError);
    QSignalSpy checking(&manager, &UpdateManager::isCheckingChanged);
    // Even a silent check reports a URL without a scheme through updateError, before
    // checkForUpdates returns.
    manager.checkForUpdates(true);
    QCOMPARE(manager.isChecking(), false);
    // Two changes: isChecking went true and then false inside the call.
    QCOMPARE(checking.count(), 2);
    QCOMPARE(manager.statusMessage(), QStringLiteral("Neispravan URL servera za ažuriranje."));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Neispravan URL servera za ažuriranje."));
}

void TestUpdateManager::insecureServerUrl()
{
    UpdateManager manager;
    QVERIFY(m_server.writeFile("plain.json", QJsonDocument(QJsonObject{
        {"version", "2.5"}, {"sha256", anyDigest()}, {"downloadUrl", m_server.url("/files/none").toString()}}).toJson()));
    // Same file with the http scheme; the manifest itself is valid, so only the scheme can cause
    // the refusal.
    manager.setServerUrl(m_server.url("/files/plain.json").toString().replace("https://", "http://"));
    QSignalSpy errors(&manager, &UpdateManager::updateError);
    QSignalSpy checking(&manager, &UpdateManager::isCheckingChanged);
    manager.checkForUpdates(true);
    // Refused before anything is sent.
    QCOMPARE(manager.isChecking(), false);
    QCOMPARE(checking.count(), 2);
    QCOMPARE(manager.statusMessage(), QStringLiteral("Adresa servera za ažuriranje mora koristiti HTTPS."));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Adresa servera za ažuriranje mora koristiti HTTPS."));
    // No update information is taken from the refused address.
    QCOMPARE(manager.updateAvailable(), false);
    QCOMPARE(manager.latestVersion(), QString());
}

void TestUpdateManager::untrustedServerRefused()
{
    // The product checks certificates itself: a server whose certificate this
    // process does not trust is refused like any other failed connection.
    UpdateManager manager;
    serveManifest(manager, {{"version", "2.5"}, {"sha256", anyDigest()}, {"downloadUrl", m_server.url("/files/none").toString()}});
    // Copies the server's TLS configuration, empties its CA list and makes it the process default,
    // so the manager's connection cannot validate the server certificate.
    QSslConfiguration untrusting = m_server.sslConfiguration();
    untrusting.setCaCertificates({});
    QSslConfiguration::setDefaultConfiguration(untrusting);
    QSignalSpy errors(&manager, &UpdateManager::updateError);
    // The result is stored and trust restored before any QVERIFY, because a failing QVERIFY leaves
    // the test early and would otherwise keep the untrusting default for every later test.
    const bool checked = runCheck(manager, false);
    m_server.trustOnly();
    QVERIFY(checked);
    // A TLS failure gets the same status prefix as any other failed connection.
    QVERIFY2(manager.statusMessage().startsWith(QStringLiteral("Greška pri proveri: ")), qPrintable(manager.statusMessage()));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(manager.latestVersion(), QString());
}

void TestUpdateManager::checkResult_data()
{
    // Against current version 2.4.6b, v2.4.7 and 3 are newer, and 2.4.6c and 2.4 are not. The
    // status quotes v plus the trimmed new version when newer, otherwise the current version. An
    // empty changelog_en falls back to changelog.
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("changelogEn");
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("changelog");
    QTest::newRow("v prefix newer") << " v2.4.7 " << "Faster encoder" << true << "2.4.7"
                                    << "Dostupna je nova verzija: v2.4.7" << "Faster encoder";
    QTest::newRow("letter only is equal") << "2.4.6c" << "Text" << false << "2.4.6c"
                                          << "Program je ažuriran (v2.4.6b)" << "Text";
    QTest::newRow("older") << "2.4" << "Old" << false << "2.4" << "Program je ažuriran (v2.4.6b)" << "Old";
    QTest::newRow("major only") << "3" << "Big" << true << "3" << "Dostupna je nova verzija: v3" << "Big";
    QTest::newRow("empty changelog_en uses changelog") << "2.5.0" << "" << true << "2.5.0"
                                                       << "Dostupna je nova verzija: v2.5.0" << "Srpski opis";
}

void TestUpdateManager::checkResult()
{
    QFETCH(QString, version);
    QFETCH(QString, changelogEn);
    QFETCH(bool, available);
    QFETCH(QString, latest);
    QFETCH(QString, status);
    QFETCH(QString, changelog);

    UpdateManager manager;
    // Every text field is padded with blanks and the digest is upper-cased, to check that each
    // field is trimmed and that the digest keeps its case (see expectedSha256 below).
    serveManifest(manager, {{"version", version}, {"releaseDate", " 2026-12-01 "}, {"changelog_en", changelogEn},
                            {"changelog", "Srpski opis"}, {"sha256", " " + anyDigest().toUpper() + " "}, {"mandatory", true},
                            {"downloadUrl", " https://example.test/setup "}});
    QSignalSpy finished(&manager, &UpdateManager::updateCheckFinished);
    QSignalSpy info(&manager, &UpdateManager::updateInfoChanged);
    QSignalSpy availableSpy(&manager, &UpdateManager::updateAvailableChanged);
    QSignalSpy errors(&manager, &UpdateManager::updateError);
    QVERIFY(runCheck(manager, false));

    QCOMPARE(errors.count(), 0);
    // A successful check emits updateInfoChanged and updateAvailableChanged once each, even when
    // available stays false.
    QCOMPARE(info.count(), 1);
    QCOMPARE(availableSpy.count(), 1);
    QCOMPARE(manager.updateAvailable(), available);
    QCOMPARE(manager.latestVersion(), latest);
    QCOMPARE(manager.releaseDate(), QStringLiteral("2026-12-01"));
    QCOMPARE(manager.changelog(), changelog);
    QCOMPARE(manager.downloadUrl(), QStringLiteral("https://example.test/setup"));
    QCOMPARE(manager.expectedSha256(), anyDigest().toUpper());
    QCOMPARE(manager.isMandatory(), true);
    QCOMPARE(manager.statusMessage(), status);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), available);
    // updateCheckFinished carries (available, version, changelog): the new version and its
    // changelog when newer, otherwise the current version and an empty text.
    QCOMPARE(finished.at(0).at(1).toString(), available ? latest : QStringLiteral("2.4.6b"));
    QCOMPARE(finished.at(0).at(2).toString(), available ? changelog : QString());

    // dismissUpdate clears only the available flag, with one more signal; the fetched information,
    // such as latestVersion, stays.
    manager.dismissUpdate();
    QCOMPARE(manager.updateAvailable(), false);
    QCOMPARE(availableSpy.count(), 2);
    QCOMPARE(manager.latestVersion(), latest);
}

void TestUpdateManager::checkSendsHeaders()
{
    UpdateManager manager;
    serveManifest(manager, {{"version", "2.4.7"}, {"sha256", anyDigest()}, {"downloadUrl", m_server.url("/files/none").toString()}});
    m_server.takeRequests();
    QVERIFY(runCheck(manager, true));
    const QList<QJsonObject> requests = m_server.takeRequests();
    QCOMPARE(requests.size(), 1);
    // The check identifies itself with the current version and asks for the GitHub API v3 JSON
    // media type.
    QCOMPARE(requests[0].value("user_agent").toString(), QStringLiteral("Korvex-Studio/2.4.6b"));
    QCOMPARE(requests[0].value("accept").toString(), QStringLiteral("application/vnd.github.v3+json"));
}

void TestUpdateManager::incompleteManifest_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("silent") << true;
    QTest::newRow("not silent") << false;
}

void TestUpdateManager::incompleteManifest()
{
    QFETCH(bool, silent);
    UpdateManager manager;
    // Neither digest nor link is present, so the manifest is refused as incomplete.
    serveManifest(manager, {{"version", "2.9"}, {"changelog_en", "no link"}});
    QSignalSpy errors(&manager, &UpdateManager::updateError);
    QSignalSpy info(&manager, &UpdateManager::updateInfoChanged);
    QSignalSpy finished(&manager, &UpdateManager::updateCheckFinished);
    // silent only decides whether updateError is emitted; the status line is set either way, and
    // the error text differs from it.
    QVERIFY(runCheck(manager, silent));
    QCOMPARE(manager.statusMessage(), QStringLiteral("Manifest fajl ne sadrži verziju ili download link."));
    QCOMPARE(info.count(), 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(manager.updateAvailable(), false);
    QCOMPARE(manager.latestVersion(), QString());
    QCOMPARE(errors.count(), silent ? 0 : 1);
    if (!silent)
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Manifest fajl ne sadrži potrebne podatke za ažuriranje."));

    // A manifest refused for its digest is treated the same way: a silent
    // start-up check only changes the status line.
    errors.clear();
    // Version and link but no sha256. The info and finished spies keep their counts from the first
    // check, so zero still means neither check emitted them.
    serveManifest(manager, {{"version", "2.9"}, {"downloadUrl", m_server.url("/files/none").toString()}});
    QVERIFY(runCheck(manager, silent));
    QCOMPARE(manager.statusMessage(), QStringLiteral("Manifest fajl ne sadrži ispravnu SHA-256 kontrolnu sumu."));
    QCOMPARE(info.count(), 0);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(errors.count(), silent ? 0 : 1);
}

void TestUpdateManager::unreadableManifest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("error");
    // Invalid JSON and a non-object both give this status line; only the error, when not silent,
    // names the manifest format.
    const QString format = QStringLiteral("Neispravan format verzije na serveru.");
    QTest::newRow("invalid JSON") << "/files/broken.json" << QByteArray("{\"version\": ") << false << format
                                  << "Neispravan format manifest fajla na serveru.";
    QTest::newRow("array, silent") << "/files/array.json" << QByteArray("[1,2]") << true << format << "";
    // An empty body means no file is written, so the request fails and the check reports a
    // connection failure.
    QTest::newRow("missing on server") << "/files/absent.json" << QByteArray() << false
                                       << "Greška pri proveri: " << "Nije moguće kontaktirati update server: ";
}

void TestUpdateManager::unreadableManifest()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, silent);
    QFETCH(QString, status);
    QFETCH(QString, error);
    if (!body.isEmpty())
        QVERIFY(m_server.writeFile(path.section('/', -1), body));
    UpdateManager manager;
    manager.setServerUrl(m_server.url(path).toString());
    QSignalSpy errors(&manager, &UpdateManager::updateError);
    QVERIFY(runCheck(manager, silent));
    // Compared with startsWith, because connection failures append the network error text.
    QVERIFY2(manager.statusMessage().startsWith(status), qPrintable(manager.statusMessage()));
    QCOMPARE(errors.count(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty())
        QVERIFY(errors.at(0).at(0).toString().startsWith(error));
}

void TestUpdateManager::failedCheckKeepsEarlierInfo()
{
    UpdateManager manager;
    // A first, successful silent check stores version 2.5 and its link.
    serveManifest(manager, {{"version", "2.5"}, {"sha256", anyDigest()}, {"downloadUrl", "https://example.test/a"}});
    QVERIFY(runCheck(manager, true));
    QCOMPARE(manager.latestVersion(), QStringLiteral("2.5"));

    // Nothing listens on this port: the server is unreachable.
    manager.setServerUrl(QStringLiteral("https://127.0.0.1:1/manifest.json"));
    QSignalSpy errors(&manager, &UpdateManager::updateError);
    QVERIFY(runCheck(manager, true));
    QVERIFY2(manager.statusMessage().startsWith(QStringLiteral("Greška pri proveri: ")), qPrintable(manager.statusMessage()));
    // A failed silent check sets the status line but emits no error.
    QCOMPARE(errors.count(), 0);
    // The failed check leaves the earlier version and link in place.
    QCOMPARE(manager.latestVersion(), QStringLiteral("2.5"));
    QCOMPARE(manager.downloadUrl(), QStringLiteral("https://example.test/a"));

    // The same failure, not silent, emits exactly one error.
    QVERIFY(runCheck(manager, false));
    QCOMPARE(errors.count(), 1);
    QVERIFY(errors.at(0).at(0).toString().startsWith(QStringLiteral("Nije moguće kontaktirati update server: ")));
}

void TestUpdateManager::refusals_data()
{
    // Where the manifest points: "file" the served setup, "http" the same file
    // over plain HTTP, "redirect" an HTTPS address that redirects to plain HTTP.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("digest"); // "good", "absent", or the literal digest
    QTest::addColumn<bool>("changeAfterDownload");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("error");

    const QString noDigest = QStringLiteral("Manifest fajl ne sadrži ispravnu SHA-256 kontrolnu sumu.");
    const QString noDigestError = QStringLiteral("Ažuriranje je odbijeno: manifest nema ispravnu SHA-256 kontrolnu sumu (64 heksadecimalne cifre), pa se preuzeti fajl ne bi mogao proveriti.");
    // 63 hex digits, one short of a full digest; with g appended it is 64 long but not all hex.
    const QString good = sha256("x").left(63);
    QTest::newRow("no digest") << "file" << "absent" << false << noDigest << noDigestError;
    QTest::newRow("empty digest") << "file" << "" << false << noDigest << noDigestError;
    QTest::newRow("short digest (63 digits)") << "file" << good << false << noDigest << noDigestError;
    QTest::newRow("long digest (65 digits)") << "file" << (sha256("x") + "0") << false << noDigest << noDigestError;
    QTest::newRow("digest with a non-hex digit") << "file" << (good + "g") << false << noDigest << noDigestError;
    QTest::newRow("plain HTTP link") << "http" << "good" << false << "Download link u manifestu nije HTTPS adresa."
                                     << "Ažuriranje je odbijeno: instalacioni fajl se preuzima samo preko HTTPS veze.";
    QTest::newRow("redirect to plain HTTP") << "redirect" << "good" << false
                                            << "Preuzimanje neuspešno: preusmerenje na nezaštićenu HTTP adresu je odbijeno"
                                            << "Preuzimanje instalacionog paketa nije uspelo: preusmerenje na nezaštićenu HTTP adresu je odbijeno";
    QTest::newRow("digest does not match") << "file" << sha256("something else") << false
                                           << "Greška: SHA-256 kontrolna suma se ne poklapa!"
                                           << "Integritet instalacionog fajla je narušen (SHA-256 se ne poklapa sa serverom). Preuzimanje je obustavljeno radi bezbednosti.";
    QTest::newRow("file changed after download") << "file" << "good" << true
                                                 << "Greška: SHA-256 kontrolna suma se ne poklapa!"
                                                 << "Instalacioni fajl je izmenjen posle preuzimanja (SHA-256 se ne poklapa sa serverom). Pokretanje je obustavljeno radi bezbednosti.";
}

void TestUpdateManager::refusals()
{
    QFETCH(QString, source);
    QFETCH(QString, digest);
    QFETCH(bool, changeAfterDownload);
    QFETCH(QString, status);
    QFETCH(QString, error);

    // A setup stand-in that leaves a mark if it is ever started.
    const QString marker = StandardLocations::temporaryFolder() + QStringLiteral("/refused_setup_ran.txt");
    QFile::remove(marker);
    // A shell script that writes the marker when run, followed by a 64 KiB line of '#' that the
    // shell reads as a comment.
    const QByteArray setup = "#!/bin/sh\necho ran > '" + marker.toUtf8() + "'\n" + QByteArray(64 * 1024, '#') + "\n";
    QVERIFY(m_server.writeFile("refused_setup.sh", setup));
    QString link = m_server.url("/files/refused_setup.sh").toString();
    if (source == "http")
        link.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    else if (source == "redirect")
        link = m_server.url("/redirect-http/refused_setup.sh").toString();
    // "good" puts the real SHA-256 of the script into the manifest, "absent" leaves the key out,
    // and any other value is written as given, including the empty string.
    QJsonObject manifest{{"version", "2.5"}, {"downloadUrl", link}};
    if (digest == "good")
        manifest.insert("sha256", sha256(setup));
    else if (digest != "absent")
        manifest.insert("sha256", digest);

    UpdateManager manager;
    serveManifest(manager, manifest);
    QSignalSpy errors(&manager, &UpdateManager::updateError);
    QSignalSpy finished(&manager, &UpdateManager::updateCheckFinished);
    QVERIFY(runCheck(manager, false));
    // updateCheckFinished fires only when the check accepted the manifest. Rows refused for their
    // digest or their http link never fire it; the redirect, mismatch and changed-file rows pass
    // the check and fail later.
    const bool refusedAtCheck = finished.isEmpty();
    if (refusedAtCheck) {
        // The update is never offered, and nothing can be downloaded.
        QCOMPARE(manager.updateAvailable(), false);
        QCOMPARE(manager.latestVersion(), QString());
        QCOMPARE(manager.downloadUrl(), QString());
        m_server.takeRequests();
        // With nothing accepted there is no link to fetch, so startDownload must not begin a
        // transfer.
        manager.startDownload();
        QCOMPARE(manager.isDownloading(), false);
    } else {
        QVERIFY(manager.updateAvailable());
        // The redirect and mismatch rows end here with a failed download; only the changed-file
        // row reaches a ready file.
        QVERIFY(runDownload(manager));
        if (changeAfterDownload) {
            QVERIFY(manager.updateReadyToInstall());
            QCOMPARE(errors.count(), 0);
            // Someone rewrites the verified file before the user clicks install.
            QFile file(manager.downloadedFilePath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.write("#!/bin/sh\necho ran > '" + marker.toUtf8() + "'\n") > 0);
            file.close();
            manager.installAndRestart();
        }
    }

    QCOMPARE(manager.statusMessage(), status);
    // Every row ends with exactly one error, from whichever step refused.
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), error);
    QCOMPARE(manager.isDownloading(), false);
    QCOMPARE(manager.updateReadyToInstall(), false);
    // Nothing that failed its check is left on disk to be started later.
    if (!manager.downloadedFilePath().isEmpty()) {
        QVERIFY(!QFile::exists(manager.downloadedFilePath()));
        QVERIFY(!QFileInfo::exists(folderOf(manager.downloadedFilePath())));
    }
    // So there is nothing to install either (the only way to the setup).
    manager.installAndRestart();
    QCOMPARE(manager.statusMessage(), QStringLiteral("Instalacioni fajl nije pronađen."));
    QVERIFY(!QFile::exists(marker));
}

void TestUpdateManager::downloadVerified_data()
{
    QTest::addColumn<QString>("digestCase");
    QTest::newRow("lower-case digest") << "lower";
    QTest::newRow("upper-case digest with blanks") << "upper";
}

void TestUpdateManager::downloadVerified()
{
    QFETCH(QString, digestCase);
    const QByteArray data = payload(300 * 1024);
    QVERIFY(m_server.writeFile("setup_ok.bin", data));
    // The upper-case row also pads with blanks, so the manager must trim the digest and ignore its
    // case when verifying.
    QString digest = sha256(data);
    if (digestCase == "upper")
        digest = " " + digest.toUpper() + " ";

    UpdateManager manager;
    serveManifest(manager, {{"version", "2.5"}, {"sha256", digest},
                            {"downloadUrl", m_server.url("/files/setup_ok.bin").toString()}});
    QVERIFY(runCheck(manager, false));
    // Drops the manifest request, so the count below covers only the download.
    m_server.takeRequests();

    QSignalSpy ready(&manager, &UpdateManager::updateReadyToInstallChanged);
    QSignalSpy errors(&manager, &UpdateManager::updateError);
    QVERIFY(runDownload(manager));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(manager.updateReadyToInstall(), true);
    QCOMPARE(ready.count(), 2); // cleared at start, set at the end
    // A download with a known total ends with the bar at exactly 1.0 and the text 100%.
    QCOMPARE(manager.downloadProgress(), 1.0f);
    QCOMPARE(manager.downloadProgressText(), QStringLiteral("100%"));
    QCOMPARE(manager.statusMessage(), QStringLiteral("Preuzimanje završeno! Spreman za instalaciju."));
    QFile file(manager.downloadedFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), data);

    // The file sits in a fresh folder of its own that only this user can enter.
    const QString first = manager.downloadedFilePath();
    // The file name comes from StandardLocations, not from the link, and its folder sits directly
    // in the temporary folder with mode 0700.
    QCOMPARE(QFileInfo(first).fileName(), StandardLocations::updateSetupFileName());
    QCOMPARE(QFileInfo(folderOf(first)).dir().absolutePath(), QFileInfo(StandardLocations::temporaryFolder()).absoluteFilePath());
    QCOMPARE(modeOf(folderOf(first)), 0700);

    const QList<QJsonObject> requests = m_server.takeRequests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].value("user_agent").toString(), QStringLiteral("Korvex-Studio/2.4.6b"));
    // The download sends the same user agent as the check, but not the API Accept header.
    QVERIFY(requests[0].value("accept").toString() != QStringLiteral("application/vnd.github.v3+json"));

    // The next download gets another folder; the earlier one is gone.
    QVERIFY(runDownload(manager));
    QVERIFY(manager.updateReadyToInstall());
    QVERIFY(folderOf(manager.downloadedFilePath()) != folderOf(first));
    QVERIFY(!QFileInfo::exists(folderOf(first)));

    // A manager that goes without installing leaves nothing behind.
    const QString second = folderOf(manager.downloadedFilePath());
    QVERIFY(QFileInfo::exists(second));
    // Held in a unique_ptr so it can be destroyed mid-test.
    auto discarded = std::make_unique<UpdateManager>();
    serveManifest(*discarded, {{"version", "2.5"}, {"sha256", digest},
                               {"downloadUrl", m_server.url("/files/setup_ok.bin").toString()}});
    QVERIFY(runCheck(*discarded, true));
    QVERIFY(runDownload(*discarded));
    QVERIFY(discarded->updateReadyToInstall());
    const QString folder = folderOf(discarded->downloadedFilePath());
    QVERIFY(QFileInfo::exists(folder));
    // Destroying a manager removes its own download folder, even a ready one, but leaves the other
    // manager's folder alone.
    discarded.reset();
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(QFileInfo::exists(second));
}

void TestUpdateManager::downloadWithoutLength()
{
    // 3355443 / 1048576 is 3.19999…, shown with one decimal as 3.2 MB.
    const QByteArray data = payload(3355443); // 3.2 MB
    QVERIFY(m_server.writeFile("setup_nolength.bin", data));
    UpdateManager manager;
    serveManifest(manager, {{"version", "2.5"}, {"sha256", sha256(data)},
                            {"downloadUrl", m_server.url("/nolength/setup_nolength.bin").toString()}});
    QVERIFY(runCheck(manager, true));

    QList<float> bars;
    QStringList texts;
    // Records the bar value and the text at every progress signal, in order.
    connect(&manager, &UpdateManager::downloadProgressChanged, this, [&] {
        bars.append(manager.downloadProgress());
        texts.append(manager.downloadProgressText());
    });
    QVERIFY(runDownload(manager));
    QVERIFY(manager.updateReadyToInstall());
    // The bar stays at 0 while the total is unknown and only reaches 1 when
    // the transfer has ended (Qt reports the total with the last bytes).
    QVERIFY(bars.size() >= 3);
    QCOMPARE(bars.first(), 0.0f);
    QCOMPARE(bars.last(), 1.0f);
    const qsizetype firstFull = bars.indexOf(1.0f);
    // At least two reports sit at 0 before the first 1.0; the loop then checks every value before
    // it is 0 and every value from it on is 1.0.
    QVERIFY(firstFull >= 2);
    for (qsizetype i = 0; i < bars.size(); ++i)
        QCOMPARE(bars[i], i < firstFull ? 0.0f : 1.0f);
    // While the total is unknown the line reads like "2.5 MB".
    static const QRegularExpression megabytesOnly(QStringLiteral("^\\d+\\.\\d MB$"));
    QVERIFY2(texts.indexOf(megabytesOnly) >= 0, qPrintable(texts.join(" | ")));
    // While the total is unknown no percentage appears; the only percent texts allowed are the
    // initial 0% and texts starting with 100%.
    for (const QString &text : std::as_const(texts))
        QVERIFY2(!text.contains('%') || text == QStringLiteral("0%") || text.startsWith(QStringLiteral("100%")), qPrintable(text));
}

void TestUpdateManager::downloadFailures_data()
{
    QTest::addColumn<QString>("path");
    // /truncated/ ends the transfer early; the other path names a file that was never written.
    QTest::newRow("truncated transfer") << "/truncated/setup_cut.bin";
    QTest::newRow("not found") << "/files/no_such_setup.bin";
}

void TestUpdateManager::downloadFailures()
{
    QFETCH(QString, path);
    const QByteArray data = payload(400 * 1024);
    QVERIFY(m_server.writeFile("setup_cut.bin", data));
    UpdateManager manager;
    // The transfer itself tells that the file is incomplete, before its digest.
    serveManifest(manager, {{"version", "2.5"}, {"sha256", sha256(data)}, {"downloadUrl", m_server.url(path).toString()}});
    QVERIFY(runCheck(manager, true));
    QSignalSpy errors(&manager, &UpdateManager::updateError);
    QVERIFY(runDownload(manager));
    QCOMPARE(manager.updateReadyToInstall(), false);
    // A failed download sets the bar back to 0.
    QCOMPARE(manager.downloadProgress(), 0.0f);
    QVERIFY2(manager.statusMessage().startsWith(QStringLiteral("Preuzimanje neuspešno: ")), qPrintable(manager.statusMessage()));
    // Some reason text follows the prefix.
    QVERIFY(manager.statusMessage().size() > QStringLiteral("Preuzimanje neuspešno: ").size());
    QCOMPARE(errors.count(), 1);
    QVERIFY(errors.at(0).at(0).toString().startsWith(QStringLiteral("Preuzimanje instalacionog paketa nije uspelo: ")));
    // The folder of the failed download is removed with it.
    QVERIFY(!QFileInfo::exists(folderOf(manager.downloadedFilePath())));

    // Nothing was verified, so install reports the file not found.
    manager.installAndRestart();
    QCOMPARE(manager.statusMessage(), QStringLiteral("Instalacioni fajl nije pronađen."));
}

void TestUpdateManager::cancelMidDownload()
{
    // Held at half until the test releases it: the cancel always comes mid-way.
    const QByteArray held = payload(2 * 1024 * 1024);
    QVERIFY(m_server.writeFile("setup_held.bin", held));
    UpdateManager manager;
    serveManifest(manager, {{"version", "2.5"}, {"sha256", sha256(held)},
                            {"downloadUrl", m_server.url("/held/setup_held.bin").toString()}});
    QVERIFY(runCheck(manager, true));
    // startDownload enters the downloading state at once, and downloadedFilePath already names the
    // partial file.
    manager.startDownload();
    QVERIFY(manager.isDownloading());
    const QString partial = manager.downloadedFilePath();
    // Waits until bytes have been written, so the cancel comes after data arrived and before the
    // held transfer is done.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 0, 20000);

    QSignalSpy errors(&manager, &UpdateManager::updateError);
    QSignalSpy downloading(&manager, &UpdateManager::isDownloadingChanged);
    // cancelDownload finishes synchronously: one isDownloadingChanged, the bar back to 0 and the
    // cancelled status, all before it returns.
    manager.cancelDownload();
    QCOMPARE(manager.isDownloading(), false);
    QCOMPARE(downloading.count(), 1);
    QCOMPARE(manager.downloadProgress(), 0.0f);
    QCOMPARE(manager.statusMessage(), QStringLiteral("Preuzimanje otkazano."));
    // Gives any late failure from the aborted transfer time to arrive; none may emit updateError
    // or replace the cancelled status.
    QTest::qWait(300);
    QCOMPARE(errors.count(), 0);
    QCOMPARE(manager.statusMessage(), QStringLiteral("Preuzimanje otkazano."));
    QCOMPARE(manager.updateReadyToInstall(), false);
    // The partial file is not left behind for anything to pick up.
    QVERIFY(!QFileInfo::exists(folderOf(partial)));

    // A new download after a cancel starts afresh and completes.
    const QByteArray next = payload(64 * 1024);
    QVERIFY(m_server.writeFile("setup_ok2.bin", next));
    // A new manifest name gives the second check a new URL.
    serveManifest(manager, {{"version", "2.5"}, {"sha256", sha256(next)},
                            {"downloadUrl", m_server.url("/files/setup_ok2.bin").toString()}});
    QVERIFY(runCheck(manager, true));
    QVERIFY(runDownload(manager));
    QVERIFY(manager.updateReadyToInstall());
}

void TestUpdateManager::checkDuringDownloadIgnored()
{
    const QByteArray held = payload(1024 * 1024);
    QVERIFY(m_server.writeFile("setup_held2.bin", held));
    UpdateManager manager;
    serveManifest(manager, {{"version", "2.5"}, {"sha256", sha256(held)},
                            {"downloadUrl", m_server.url("/held/setup_held2.bin").toString()}});
    QVERIFY(runCheck(manager, true));
    manager.startDownload();
    QVERIFY(manager.isDownloading());
    // While the held download runs, a new check and a second startDownload must do nothing: no
    // checking change and the same status.
    QSignalSpy checking(&manager, &UpdateManager::isCheckingChanged);
    const QString status = manager.statusMessage();
    manager.checkForUpdates(false);
    manager.startDownload();
    QCOMPARE(checking.count(), 0);
    QCOMPARE(manager.isChecking(), false);
    QCOMPARE(manager.statusMessage(), status);
    // Stops the held transfer so it does not outlive the test.
    manager.cancelDownload();
}

void TestUpdateManager::progressTexts_data()
{
    QTest::addColumn<qlonglong>("received");
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("bar");
    // The percent is received over total, and MB is bytes / 1048576 with one decimal: 12582912 of
    // 52428800 gives 24% (12.0 / 50.0 MB) and a bar of 0.24.
    QTest::newRow("integer percent") << 12582912LL << 52428800LL << "24% (12.0 / 50.0 MB)" << 0.24f;
    QTest::newRow("start") << 0LL << 52428800LL << "0% (0.0 / 50.0 MB)" << 0.0f;
    QTest::newRow("complete") << 52428800LL << 52428800LL << "100% (50.0 / 50.0 MB)" << 1.0f;
    // An unknown (-1) or zero total shows only the MB received, e.g. 1048576 gives 1.0 MB, and
    // leaves the bar at the 0.5 seeded by the 1-of-2 call.
    QTest::newRow("unknown total") << 3355443LL << -1LL << "3.2 MB" << 0.5f;
    QTest::newRow("zero total") << 1048576LL << 0LL << "1.0 MB" << 0.5f;
}

void TestUpdateManager::progressTexts()
{
    QFETCH(qlonglong, received);
    QFETCH(qlonglong, total);
    QFETCH(QString, text);
    QFETCH(float, bar);
    UpdateManager manager;
    // Seed a bar value the unknown-total cases must leave alone.
    QVERIFY(QMetaObject::invokeMethod(&manager, "onDownloadProgress", Q_ARG(qlonglong, 1), Q_ARG(qlonglong, 2)));
    QSignalSpy spy(&manager, &UpdateManager::downloadProgressChanged);
    QVERIFY(QMetaObject::invokeMethod(&manager, "onDownloadProgress", Q_ARG(qlonglong, received), Q_ARG(qlonglong, total)));
    // Each call emits exactly one downloadProgressChanged, even when the bar keeps its value.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(manager.downloadProgressText(), text);
    QCOMPARE(manager.downloadProgress(), bar);
}

void TestUpdateManager::installStartsSetup_data()
{
    // Where the running copy sits (folders made under a temporary root) and
    // the folder the setup is told to install into ("ROOT" the root,
    // "DEFAULT" the default install folder).
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("installed into a folder of its own")
        << QStringList{"My Apps/korvex/bin", "My Apps/korvex/share/korvex"} << "My Apps/korvex/bin" << "ROOT/My Apps/korvex";
    QTest::newRow("build tree") << QStringList{"build/bin"} << "build/bin" << "DEFAULT";
}

void TestUpdateManager::installStartsSetup()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, program);
    QFETCH(QString, prefix);
    QTemporaryDir root;
    for (const QString &folder : tree)
        QVERIFY(QDir(root.path()).mkpath(folder));
    // ROOT and DEFAULT are replaced only after the folders exist. The first row expects the folder
    // above bin inside the temporary root, and the build-tree row expects the default install
    // folder.
    prefix.replace("ROOT", root.path());
    prefix.replace("DEFAULT", StandardLocations::defaultInstallFolder());

    const QString marker = StandardLocations::temporaryFolder() + QStringLiteral("/setup_ran.txt");
    QFile::remove(marker);
    // Writes each argument on a line of its own to marker.part, then renames it to marker, so the
    // marker appears only when complete and the wait below never reads a half-written file.
    const QByteArray script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + marker.toUtf8() + ".part'\n"
                              "mv '" + marker.toUtf8() + ".part' '" + marker.toUtf8() + "'\n";
    QVERIFY(m_server.writeFile("setup_script.sh", script));
    auto manager = std::make_unique<UpdateManager>();
    // The application directory is set to the program folder inside the temporary tree, not the
    // folder of the test binary, so the prefix below is derived from that tree.
    manager->setApplicationDirectory(root.path() + '/' + program);
    QVERIFY(!manager->installedByPackageManager());
    serveManifest(*manager, {{"version", "2.5"}, {"sha256", sha256(script)},
                             {"downloadUrl", m_server.url("/files/setup_script.sh").toString()}});
    QVERIFY(runCheck(*manager, true));
    QVERIFY(runDownload(*manager));
    QVERIFY(manager->updateReadyToInstall());
    // A later check that brings another digest leaves the verified file
    // installable: it is checked against the digest it was downloaded with.
    serveManifest(*manager, {{"version", "2.6"}, {"sha256", anyDigest()},
                             {"downloadUrl", m_server.url("/files/other").toString()}});
    QVERIFY(runCheck(*manager, true));
    // The manager now expects the new digest, yet the earlier download stays ready.
    QCOMPARE(manager->expectedSha256(), anyDigest());
    QVERIFY(manager->updateReadyToInstall());
    QSignalSpy errors(manager.get(), &UpdateManager::updateError);
    // Starts the setup; no error may be emitted.
    manager->installAndRestart();
    QCOMPARE(errors.count(), 0);
    // Silently over this copy, then this copy again once this process ends.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    QFile file(marker);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Arguments arrive in this order: --prefix with the install folder, --wait with this process
    // id, then --start.
    QCOMPARE(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts),
             (QStringList{"--prefix=" + prefix, QStringLiteral("--wait=%1").arg(QCoreApplication::applicationPid()), "--start"}));

    // The setup runs from its folder: the manager going away leaves it there.
    const QString folder = folderOf(manager->downloadedFilePath());
    manager.reset();
    QVERIFY(QFileInfo::exists(folder));
    // The folder survived the manager, so the test removes it itself.
    QVERIFY(QDir(folder).removeRecursively());
}

void TestUpdateManager::packageManagedCopyNeverRunsSetup()
{
    // A copy under /usr belongs to apt: the new version is shown, but the
    // download opens the release's page (where the .deb is) and nothing is
    // downloaded or started.
    UpdateManager manager;
    // A program folder under /usr marks the copy as managed by the package manager.
    manager.setApplicationDirectory(QStringLiteral("/usr/bin"));
    QVERIFY(manager.installedByPackageManager());
    serveManifest(manager, {{"version", "2.5"}, {"sha256", anyDigest()},
                            {"downloadUrl", m_server.url("/releases/2.5/korvex-studio-2.5-linux-x86_64.run").toString()}});
    QVERIFY(runCheck(manager, true));
    QVERIFY(manager.updateAvailable());
    QCOMPARE(manager.latestVersion(), QStringLiteral("2.5"));

    QList<QUrl> opened;
    UrlRecorder recorder(opened);
    // Routes https opens to recorder.open instead of a browser. It is unset right after
    // startDownload, before any comparison can end the test, so no later open is captured.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    m_server.takeRequests();
    manager.startDownload();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(opened, QList<QUrl>{m_server.url("/releases/2.5/")});
    QCOMPARE(manager.downloadPageUrl(), m_server.url("/releases/2.5/"));
    QCOMPARE(manager.isDownloading(), false);
    QCOMPARE(manager.updateReadyToInstall(), false);
    QVERIFY(manager.downloadedFilePath().isEmpty());
    QVERIFY2(manager.statusMessage().startsWith(QStringLiteral("Program je instaliran iz Debian paketa")),
             qPrintable(manager.statusMessage()));
    // No request reached the server, so nothing was downloaded.
    QVERIFY(m_server.takeRequests().isEmpty());
    manager.installAndRestart();
    QCOMPARE(manager.statusMessage(), QStringLiteral("Instalacioni fajl nije pronađen."));
}

void TestUpdateManager::installFailures()
{
    // Not an executable format: the start fails and the user is told so.
    const QByteArray junk = payload(4096);
    QVERIFY(m_server.writeFile("setup_junk.bin", junk));
    UpdateManager manager;
    serveManifest(manager, {{"version", "2.5"}, {"sha256", sha256(junk)},
                            {"downloadUrl", m_server.url("/files/setup_junk.bin").toString()}});
    QVERIFY(runCheck(manager, true));
    QVERIFY(runDownload(manager));
    QSignalSpy errors(&manager, &UpdateManager::updateError);
    manager.installAndRestart();
    QCOMPARE(manager.statusMessage(), QStringLiteral("Neuspešno pokretanje instalera."));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Nije moguće pokrenuti instalacioni program."));

    // Ready, but the file was removed from the temporary folder meanwhile.
    QVERIFY(QFile::remove(manager.downloadedFilePath()));
    manager.installAndRestart();
    QCOMPARE(manager.statusMessage(), QStringLiteral("Instalacioni fajl nije pronađen."));
    QCOMPARE(errors.count(), 2);
}

// Creates a QCoreApplication without GUI and runs every test slot of TestUpdateManager.
QTEST_GUILESS_MAIN(TestUpdateManager)
#include "tst_update_manager.moc"
