/*
 * Coordinates the whole update cycle as a process-wide singleton. checkForUpdates fetches the
 * manifest over HTTPS. onVersionCheckReply, via refuseManifest, either keeps the earlier info or
 * stores the new version, link and digest. startDownload streams the setup into a fresh
 * DownloadFolder through FileDownload. onDownloadFinished verifies the SHA-256 and marks it ready.
 * installAndRestart verifies again, launches the setup detached and quits. m_isChecking and
 * m_isDownloading keep a check and a download from overlapping. Server address and auto-check flag
 * persist in QSettings under "Updates".
 */
#include "update/UpdateManager.h"

#include "platform/StandardLocations.h"
#include "update/DownloadFolder.h"
#include "update/DownloadPolicy.h"
#include "update/FileDigest.h"
#include "update/FileDownload.h"
#include "update/SetupProgram.h"
#include "update/UpdateManifest.h"
#include "update/UpdateServer.h"
#include "update/VersionNumber.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSettings>

#include <memory>

namespace {

// Compared with the manifest's version by VersionNumber::isNewerVersion and sent in the
// User-Agent.
constexpr char kCurrentVersion[] = "2.4.6b";

QString megabytes(qint64 bytes)
{
    // One decimal of binary megabytes: 52428800 bytes gives "50.0".
    return QString::number(double(bytes) / 1048576.0, 'f', 1);
}

} // namespace

UpdateManager::UpdateManager(QObject *parent)
    : QObject(parent)
{
    QSettings settings(QStringLiteral("Korvex"), QStringLiteral("Korvex"));
    settings.beginGroup(QStringLiteral("Updates"));
    // A stored value of only whitespace trims to empty and falls back to the default below.
    m_serverUrl = settings.value(QStringLiteral("serverUrl"), UpdateServer::defaultManifestUrl().toString()).toString().trimmed();
    if (m_serverUrl.isEmpty())
        m_serverUrl = UpdateServer::defaultManifestUrl().toString();
    m_autoCheckOnStartup = settings.value(QStringLiteral("autoCheckOnStartup"), true).toBool();
}

UpdateManager::~UpdateManager()
{
    // Deleted at once rather than with deleteLater, after disconnecting so abort's finished signal
    // cannot reach this half-destroyed object.
    if (versionReply) {
        QNetworkReply *reply = versionReply;
        versionReply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        delete reply;
    }
    // The download goes before its folder, so the open file is closed before the folder and its
    // content are removed.
    download.reset();
    downloadFolder.reset();
}

UpdateManager &UpdateManager::instance()
{
    // Destroyed with the application, not after it: the network manager's
    // thread closes its cached TLS connections as it ends, which needs the
    // application's TLS backend (after the application it warned and leaked).
    static std::unique_ptr<UpdateManager> manager;
    if (!manager) {
        manager = std::make_unique<UpdateManager>();
        // qAddPostRoutine runs while the application object is being destroyed, so the manager and
        // its network manager end before it.
        qAddPostRoutine([] { manager.reset(); });
    }
    return *manager;
}

QString UpdateManager::currentVersion() const
{
    return QString::fromLatin1(kCurrentVersion);
}

void UpdateManager::setServerUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    // Empty input is ignored, so the stored address can never become empty through this setter.
    if (trimmed.isEmpty() || trimmed == m_serverUrl)
        return;
    m_serverUrl = trimmed;
    QSettings settings(QStringLiteral("Korvex"), QStringLiteral("Korvex"));
    settings.setValue(QStringLiteral("Updates/serverUrl"), m_serverUrl);
    emit serverUrlChanged();
}

void UpdateManager::setAutoCheckOnStartup(bool enabled)
{
    if (enabled == m_autoCheckOnStartup)
        return;
    m_autoCheckOnStartup = enabled;
    QSettings settings(QStringLiteral("Korvex"), QStringLiteral("Korvex"));
    settings.setValue(QStringLiteral("Updates/autoCheckOnStartup"), m_autoCheckOnStartup);
    emit autoCheckOnStartupChanged();
}

void UpdateManager::setStatusMessage(const QString &text)
{
    if (text == m_statusMessage)
        return;
    m_statusMessage = text;
    emit statusMessageChanged();
}

void UpdateManager::setChecking(bool checking)
{
    // Unlike the other setters, this emits even when the value does not change.
    m_isChecking = checking;
    emit isCheckingChanged();
}

QNetworkRequest UpdateManager::makeRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Korvex-Studio/") + currentVersion());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

void UpdateManager::checkForUpdates(bool silent)
{
    // A new check while one runs or a download is in progress is a no-op, so m_downloadUrl and the
    // digest cannot change under a running download.
    if (m_isChecking || m_isDownloading)
        return;
    // Remembered for the reply handler, which then suppresses updateError for network and manifest
    // failures.
    silentCheck = silent;
    setChecking(true);
    setStatusMessage(QStringLiteral("Proveravam ažuriranja sa servera..."));

    const QUrl url(m_serverUrl);
    // Checked separately from HTTPS so a malformed address gets its own message.
    if (!url.isValid() || url.scheme().isEmpty()) {
        setChecking(false);
        const QString text = QStringLiteral("Neispravan URL servera za ažuriranje.");
        setStatusMessage(text);
        emit updateError(text);
        return;
    }
    // The manifest names the file and its digest: read over plain HTTP,
    // anyone on the network could swap both.
    if (!DownloadPolicy::isSecureUrl(url)) {
        setChecking(false);
        const QString text = QStringLiteral("Adresa servera za ažuriranje mora koristiti HTTPS.");
        setStatusMessage(text);
        emit updateError(text);
        return;
    }

    QNetworkRequest request = makeRequest(url);
    request.setRawHeader("Accept", "application/vnd.github.v3+json");
    // Defensive: an earlier reply still referenced is disconnected before its abort so its
    // finished cannot run the handler.
    if (versionReply) {
        QNetworkReply *old = versionReply;
        versionReply = nullptr;
        disconnect(old, nullptr, this, nullptr);
        old->abort();
        old->deleteLater();
    }
    versionReply = networkManager.get(request);
    connect(versionReply, &QNetworkReply::finished, this, &UpdateManager::onVersionCheckReply);
}

void UpdateManager::onVersionCheckReply()
{
    QNetworkReply *reply = versionReply;
    if (!reply)
        return;
    // Cleared first so a second finished from the same reply returns at the null check.
    versionReply = nullptr;
    reply->deleteLater();
    setChecking(false);

    if (reply->error() != QNetworkReply::NoError) {
        const QString error = DownloadPolicy::failureReason(*reply);
        qWarning() << "[UpdateManager] Network error during version check:" << error;
        setStatusMessage(QStringLiteral("Greška pri proveri: ") + error);
        if (!silentCheck)
            emit updateError(QStringLiteral("Nije moguće kontaktirati update server: ") + error);
        return;
    }

    // UpdateManifest::read reports malformed, incomplete, digest-less or non-HTTPS manifests
    // through its problem field.
    const UpdateManifest manifest = UpdateManifest::read(reply->readAll());
    if (refuseManifest(manifest))
        return;

    // The stored fields are replaced only after refuseManifest accepted the manifest.
    m_latestVersion = manifest.version;
    m_releaseDate = manifest.releaseDate;
    m_changelog = manifest.changelog;
    m_downloadUrl = manifest.downloadUrl;
    m_expectedSha256 = manifest.sha256;
    m_isMandatory = manifest.mandatory;
    emit updateInfoChanged();

    // updateAvailableChanged is emitted in both branches, even when the value stays the same.
    if (VersionNumber::isNewerVersion(m_latestVersion, currentVersion())) {
        m_updateAvailable = true;
        emit updateAvailableChanged();
        setStatusMessage(QStringLiteral("Dostupna je nova verzija: v") + m_latestVersion);
        emit updateCheckFinished(true, m_latestVersion, m_changelog);
    } else {
        m_updateAvailable = false;
        emit updateAvailableChanged();
        setStatusMessage(QStringLiteral("Program je ažuriran (v") + currentVersion() + QStringLiteral(")"));
        emit updateCheckFinished(false, currentVersion(), QString());
    }
}

// Returns true when the manifest is refused, after setting a status and, unless silent, emitting
// updateError.
bool UpdateManager::refuseManifest(const UpdateManifest &manifest)
{
    QString status;
    QString error;
    switch (manifest.problem) {
    case UpdateManifest::Problem::None:
        return false;
    case UpdateManifest::Problem::NotAnObject:
        qWarning() << "[UpdateManager] JSON parse error:" << manifest.parseError;
        status = QStringLiteral("Neispravan format verzije na serveru.");
        error = QStringLiteral("Neispravan format manifest fajla na serveru.");
        break;
    case UpdateManifest::Problem::Incomplete:
        status = QStringLiteral("Manifest fajl ne sadrži verziju ili download link.");
        error = QStringLiteral("Manifest fajl ne sadrži potrebne podatke za ažuriranje.");
        break;
    case UpdateManifest::Problem::NoValidDigest:
        qWarning() << "[UpdateManager] Manifest refused: no valid SHA-256 digest:" << manifest.sha256;
        status = QStringLiteral("Manifest fajl ne sadrži ispravnu SHA-256 kontrolnu sumu.");
        error = QStringLiteral("Ažuriranje je odbijeno: manifest nema ispravnu SHA-256 kontrolnu sumu (64 heksadecimalne cifre), pa se preuzeti fajl ne bi mogao proveriti.");
        break;
    case UpdateManifest::Problem::InsecureUrl:
        qWarning() << "[UpdateManager] Manifest refused: download link is not HTTPS:" << manifest.downloadUrl;
        status = QStringLiteral("Download link u manifestu nije HTTPS adresa.");
        error = QStringLiteral("Ažuriranje je odbijeno: instalacioni fajl se preuzima samo preko HTTPS veze.");
        break;
    }
    // The information of an earlier good check stays.
    setStatusMessage(status);
    if (!silentCheck)
        emit updateError(error);
    return true;
}

void UpdateManager::setReadyToInstall(bool ready)
{
    if (ready == m_updateReadyToInstall)
        return;
    m_updateReadyToInstall = ready;
    emit updateReadyToInstallChanged();
}

void UpdateManager::setApplicationDirectory(const QString &folder)
{
    if (folder == m_applicationDirectory)
        return;
    m_applicationDirectory = folder;
    emit applicationDirectoryChanged();
}

bool UpdateManager::installedByPackageManager() const
{
    // An explicitly set application directory wins over the detected one.
    return StandardLocations::isPackageManaged(m_applicationDirectory.isEmpty() ? StandardLocations::applicationDirectory()
                                                                                : m_applicationDirectory);
}

QUrl UpdateManager::downloadPageUrl() const
{
    QUrl page(m_downloadUrl);
    if (page.isEmpty())
        return page;
    const QString path = page.path();
    page.setPath(path.left(path.lastIndexOf(QLatin1Char('/')) + 1));
    page.setQuery(QString());
    page.setFragment(QString());
    return page;
}

void UpdateManager::startDownload()
{
    // Nothing happens before a successful check has supplied a download link.
    if (m_isDownloading || m_downloadUrl.isEmpty())
        return;
    if (installedByPackageManager()) {
        // apt owns these files: the user takes the release's .deb from its page.
        const QUrl page = downloadPageUrl();
        qDebug() << "[UpdateManager] Installed by the package manager; opening the download page" << page.toString();
        if (QDesktopServices::openUrl(page)) {
            setStatusMessage(QStringLiteral("Program je instaliran iz Debian paketa: otvorena je stranica za preuzimanje ") + page.toString());
        } else {
            setStatusMessage(QStringLiteral("Program je instaliran iz Debian paketa: preuzmite novu verziju sa ") + page.toString());
            emit updateError(QStringLiteral("Nije moguće otvoriti stranicu za preuzimanje ") + page.toString());
        }
        return;
    }
    // A fresh private folder per download; the one of an earlier download
    // (and the file in it) goes.
    downloadFolder.reset();
    m_downloadedFilePath.clear();
    auto folder = std::make_unique<DownloadFolder>();
    auto next = std::make_unique<FileDownload>();
    // An empty path is never opened, because the condition below tests isValid first.
    const QString path = folder->isValid() ? folder->filePath(StandardLocations::updateSetupFileName()) : QString();
    if (!folder->isValid() || !next->open(path)) {
        qWarning() << "[UpdateManager] Cannot create" << (folder->isValid() ? path : folder->path())
                   << (folder->isValid() ? next->errorString() : folder->errorString());
        setReadyToInstall(false);
        setStatusMessage(QStringLiteral("Greška: Nije moguće kreirati privremeni fajl za instalaciju."));
        emit updateError(QStringLiteral("Nije moguće kreirati privremeni instalacioni fajl."));
        return;
    }
    downloadFolder = std::move(folder);
    m_downloadedFilePath = path;
    // The digest is captured per download, so a later check that replaces m_expectedSha256 cannot
    // change what this file is checked against.
    m_downloadDigest = m_expectedSha256;
    download = std::move(next);

    m_isDownloading = true;
    m_downloadProgress = 0.0f;
    m_downloadProgressText = QStringLiteral("0%");
    // Assigned directly rather than through setReadyToInstall, so its change signal is emitted
    // below together with the others.
    m_updateReadyToInstall = false;
    emit isDownloadingChanged();
    emit downloadProgressChanged();
    emit updateReadyToInstallChanged();
    setStatusMessage(QStringLiteral("Preuzimanje ažuriranja..."));

    connect(download.get(), &FileDownload::progress, this, &UpdateManager::onDownloadProgress);
    connect(download.get(), &FileDownload::finished, this, &UpdateManager::onDownloadFinished);
    // The request goes through makeRequest, and FileDownload::start sets the redirect policy
    // again.
    download->start(networkManager, makeRequest(QUrl(m_downloadUrl)));
}

void UpdateManager::onDownloadProgress(qlonglong bytesReceived, qlonglong bytesTotal)
{
    // Qt reports a total of -1 when the length is unknown, so only the received size is shown
    // then.
    if (bytesTotal > 0) {
        m_downloadProgress = float(bytesReceived) / float(bytesTotal);
        // Whole percent from integers: 12582912 of 52428800 is 24%, not 23%.
        const qlonglong percent = bytesReceived * 100 / bytesTotal;
        m_downloadProgressText = QStringLiteral("%1% (%2 / %3 MB)")
            .arg(percent).arg(megabytes(bytesReceived), megabytes(bytesTotal));
    } else {
        m_downloadProgressText = QStringLiteral("%1 MB").arg(megabytes(bytesReceived));
    }
    emit downloadProgressChanged();
}

void UpdateManager::onDownloadFinished(bool ok, const QString &errorText)
{
    // Ignores a finished that arrives after cleanUpDownload has already dropped the download.
    if (!download)
        return;
    m_isDownloading = false;
    emit isDownloadingChanged();

    if (!ok) {
        qWarning() << "[UpdateManager] Download failed:" << errorText;
        cleanUpDownload();
        setStatusMessage(QStringLiteral("Preuzimanje neuspešno: ") + errorText);
        emit updateError(QStringLiteral("Preuzimanje instalacionog paketa nije uspelo: ") + errorText);
        return;
    }
    // Released and deleted later because this handler runs inside that object's own finished
    // signal.
    download.release()->deleteLater();

    // Every download is verified: a manifest without a valid digest never
    // gets this far, and an empty digest matches no file.
    QString actual;
    // FileDigest::verify fills actual with the computed digest, which appears in the log lines
    // below.
    switch (FileDigest::verify(m_downloadedFilePath, m_downloadDigest, &actual)) {
    case FileDigest::Result::Verified:
        qDebug() << "[UpdateManager] SHA-256 verification passed:" << actual;
        break;
    case FileDigest::Result::Mismatch:
        qWarning() << "[UpdateManager] SHA-256 mismatch! Expected:" << m_downloadDigest.toLower() << "Actual:" << actual;
        cleanUpDownload();
        setStatusMessage(QStringLiteral("Greška: SHA-256 kontrolna suma se ne poklapa!"));
        emit updateError(QStringLiteral("Integritet instalacionog fajla je narušen (SHA-256 se ne poklapa sa serverom). Preuzimanje je obustavljeno radi bezbednosti."));
        return;
    case FileDigest::Result::Unreadable:
        // A file we cannot read cannot be vouched for: never offer it.
        qWarning() << "[UpdateManager] Cannot read the downloaded file for verification:" << m_downloadedFilePath;
        cleanUpDownload();
        setStatusMessage(QStringLiteral("Greška: Preuzeti fajl nije moguće proveriti."));
        emit updateError(QStringLiteral("Preuzeti instalacioni fajl nije moguće pročitati radi SHA-256 provere."));
        return;
    }

    // Progress is forced to full, since the last progress signal may not have reported 100%.
    m_downloadProgress = 1.0f;
    m_downloadProgressText = QStringLiteral("100%");
    emit downloadProgressChanged();
    setReadyToInstall(true);
    setStatusMessage(QStringLiteral("Preuzimanje završeno! Spreman za instalaciju."));
}

void UpdateManager::cleanUpDownload()
{
    // cancel disconnects and aborts first, so a running transfer cannot emit finished into this
    // manager after its state is reset.
    if (download) {
        download->cancel();
        download.release()->deleteLater();
    }
    // Nothing of a download that did not verify stays behind to be run later.
    downloadFolder.reset();
    // The change signal fires only when the flag actually flips.
    if (m_isDownloading) {
        m_isDownloading = false;
        emit isDownloadingChanged();
    }
    m_downloadProgress = 0.0f;
    emit downloadProgressChanged();
}

void UpdateManager::cancelDownload()
{
    cleanUpDownload();
    setStatusMessage(QStringLiteral("Preuzimanje otkazano."));
}

void UpdateManager::installAndRestart()
{
    // Requires both the verified state and the file, so a folder removed from outside is reported
    // instead of starting nothing.
    if (!m_updateReadyToInstall || !QFile::exists(m_downloadedFilePath)) {
        setStatusMessage(QStringLiteral("Instalacioni fajl nije pronađen."));
        emit updateError(QStringLiteral("Instalacioni fajl nije pronađen na računaru."));
        return;
    }
    const QString program = QDir::toNativeSeparators(m_downloadedFilePath);
    // The result is ignored here; the digest check that follows decides whether the file is
    // started.
    SetupProgram::makeExecutable(m_downloadedFilePath);
    // The file may have sat on disk for a long time since it was verified:
    // its digest is computed again right before it is started.
    QString actual;
    if (FileDigest::verify(m_downloadedFilePath, m_downloadDigest, &actual) != FileDigest::Result::Verified) {
        qWarning() << "[UpdateManager] Setup changed since its download, not started. Expected:"
                   << m_downloadDigest.toLower() << "Actual:" << actual;
        // Removing the folder deletes the changed file as well, so it cannot be offered again.
        downloadFolder.reset();
        setReadyToInstall(false);
        setStatusMessage(QStringLiteral("Greška: SHA-256 kontrolna suma se ne poklapa!"));
        emit updateError(QStringLiteral("Instalacioni fajl je izmenjen posle preuzimanja (SHA-256 se ne poklapa sa serverom). Pokretanje je obustavljeno radi bezbednosti."));
        return;
    }
    // The setup installs over this copy (a copy in a build tree: into the
    // default install folder), waits for this process to end and starts the
    // installed program.
    const QString folder = m_applicationDirectory.isEmpty() ? StandardLocations::applicationDirectory() : m_applicationDirectory;
    // Example: a copy found in an installed layout updates its own prefix, while a build-tree copy
    // installs into the default folder.
    const QString prefix = StandardLocations::isInstalledLayout(folder) ? StandardLocations::installPrefix(folder)
                                                                       : StandardLocations::defaultInstallFolder();
    const QStringList arguments = SetupProgram::updateArguments(prefix, QCoreApplication::applicationPid());
    qDebug() << "[UpdateManager] Launching installer:" << program << arguments;
    // An empty working directory makes the child inherit this process's current directory.
    if (QProcess::startDetached(program, arguments, QString())) {
        // The setup runs from the folder: it stays.
        if (downloadFolder)
            downloadFolder->keep();
        // Quitting lets the setup's --wait on this process's pid complete so it can replace the
        // files and start the new copy.
        QCoreApplication::quit();
        return;
    }
    setStatusMessage(QStringLiteral("Neuspešno pokretanje instalera."));
    emit updateError(QStringLiteral("Nije moguće pokrenuti instalacioni program."));
}

void UpdateManager::dismissUpdate()
{
    // Only hides the offer; the downloaded file and the ready state are untouched.
    m_updateAvailable = false;
    emit updateAvailableChanged();
}
