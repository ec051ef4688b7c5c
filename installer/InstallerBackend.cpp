/*
 * Runs one installation from start to end. startInstallation fetches the version document over
 * HTTPS, and onVersionReply checks it and gives its URL and SHA-256 to startDownload, which writes
 * the setup program into a private download folder. verifyAndRun then checks the digest on disk
 * and starts the setup in a QProcess, and onSetupFinished ends in Finish or Error. The state moves
 * from Welcome to DL to Install to Finish, or to Error through fail. Each finishing handler clears
 * its own pointer (m_versionReply, m_download, m_setupProcess) before acting, so a late or
 * repeated signal finds null and returns.
 */
#include "installer/InstallerBackend.h"

#include "installer/VersionDocument.h"
#include "platform/StandardLocations.h"
#include "update/DownloadFolder.h"
#include "update/DownloadPolicy.h"
#include "update/FileDigest.h"
#include "update/FileDownload.h"
#include "update/SetupProgram.h"
#include "update/UpdateServer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QNetworkRequest>

namespace {

QString megabytes(qint64 bytes)
{
    // Binary megabytes with one decimal: 5767168 bytes / 1048576 = 5.5, shown as "5.5".
    return QString::number(double(bytes) / 1048576.0, 'f', 1);
}

QString platformFolderDialog(const QString &title, const QString &startFolder)
{
    // Symlinks are left unresolved, so the path stays as the user chose it; an empty result means
    // the dialog was cancelled.
    return QFileDialog::getExistingDirectory(nullptr, title, startFolder,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

} // namespace

// The folder chooser is stored as a callable, so browsePath calls through m_folderChooser and
// never calls the dialog directly.
InstallerBackend::InstallerBackend(QObject *parent)
    : QObject(parent)
    , m_serverBaseUrl(UpdateServer::defaultBaseUrl())
    , m_folderChooser(platformFolderDialog)
    , m_installPath(StandardLocations::defaultInstallFolder())
{
}

InstallerBackend::~InstallerBackend()
{
    if (m_versionReply) {
        // The pointer is cleared before abort, so a finished signal raised by abort finds nothing
        // in onVersionReply.
        QNetworkReply *reply = m_versionReply;
        m_versionReply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        // Deleted at once rather than with deleteLater, because this object will not outlive the
        // event loop turn.
        delete reply;
    }
    m_download.reset();
    // The setup process is a child of this object and goes with it; disconnecting first keeps its
    // signals from reaching a half-destroyed backend.
    if (m_setupProcess)
        disconnect(m_setupProcess, nullptr, this, nullptr);
}

QStringList InstallerBackend::setupArguments(const QString &installPath)
{
#ifdef Q_OS_WIN
    // /DIR is quoted so that a path with spaces stays one argument; on Windows these are joined by
    // spaces in runSetup.
    return {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
            QStringLiteral("/DIR=\"") + installPath + QLatin1Char('"')};
#else
    return {QStringLiteral("--prefix=") + installPath};
#endif
}

QString InstallerBackend::installedProgramPath(const QString &installPath)
{
#ifdef Q_OS_WIN
    return installPath + QStringLiteral("/Korvex.exe");
#else
    return installPath + QStringLiteral("/bin/Korvex");
#endif
}

bool InstallerBackend::launchInstalledProgram()
{
    if (m_state != Finish)
        return false;
    const QString program = installedProgramPath(m_installPath);
    // Starting detached lets the program outlive the installer; the executable check gives the
    // same error for a missing file without trying to start it.
    if (!QFileInfo(program).isExecutable() || !QProcess::startDetached(program, {}, QDir::homePath())) {
        setStatusText(QStringLiteral("Greška: Nije moguće pokrenuti %1").arg(QDir::toNativeSeparators(program)));
        return false;
    }
    return true;
}

void InstallerBackend::setInstallPath(const QString &path)
{
    // The setters emit only on a real change, so a repeated value causes no extra signal.
    if (path == m_installPath)
        return;
    m_installPath = path;
    emit installPathChanged();
}

void InstallerBackend::setState(int state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void InstallerBackend::setStatusText(const QString &text)
{
    if (text == m_statusText)
        return;
    m_statusText = text;
    emit statusTextChanged();
}

void InstallerBackend::fail(const QString &text)
{
    // The text is set before the state, so anything reacting to stateChanged already sees the
    // error message.
    setStatusText(text);
    setState(Error);
}

QNetworkRequest InstallerBackend::makeRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    // Redirects are followed, but never from HTTPS down to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

void InstallerBackend::browsePath()
{
    if (!m_folderChooser)
        return;
    const QString chosen = m_folderChooser(QStringLiteral("Select Installation Directory"), m_installPath);
    if (!chosen.isEmpty())
        setInstallPath(chosen);
}

void InstallerBackend::startInstallation()
{
    // One installation per run: a second click while it runs changes nothing.
    if (m_state != Welcome)
        return;
    setState(DL);
    setStatusText(QStringLiteral("Povezivanje sa serverom..."));
    // The document names the file and its digest: never read over plain HTTP.
    if (!DownloadPolicy::isSecureUrl(m_serverBaseUrl)) {
        fail(QStringLiteral("Greška: Server mora koristiti HTTPS"));
        return;
    }

    QNetworkRequest request = makeRequest(UpdateServer::versionDocumentUrl(m_serverBaseUrl));
    // Always asks the server, so a cached copy never names an old file or digest.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_versionReply = m_network.get(request);
    connect(m_versionReply, &QNetworkReply::finished, this, &InstallerBackend::onVersionReply);
}

void InstallerBackend::onVersionReply()
{
    QNetworkReply *reply = m_versionReply;
    if (!reply)
        return;
    m_versionReply = nullptr;
    // Deferred deletion, because this runs inside the reply's own finished signal; readAll below
    // is still valid.
    reply->deleteLater();

    if (reply->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("Greška: Nije moguće preuzeti version.json"));
        return;
    }
    const VersionDocument document = VersionDocument::read(reply->readAll());
    switch (document.problem) {
    case VersionDocument::Problem::None:
        break;
    case VersionDocument::Problem::NotAnObject:
        fail(QStringLiteral("Greška: Neispravan format verzije"));
        return;
    case VersionDocument::Problem::NoDownloadUrl:
        fail(QStringLiteral("Greška: URL za preuzimanje nije pronađen"));
        return;
    case VersionDocument::Problem::NoValidDigest:
        fail(QStringLiteral("Greška: version.json nema ispravnu SHA256 kontrolnu sumu"));
        return;
    case VersionDocument::Problem::InsecureUrl:
        fail(QStringLiteral("Greška: URL za preuzimanje mora biti HTTPS adresa"));
        return;
    }
    m_expectedSha256 = document.sha256;
    startDownload(QUrl(document.downloadUrl));
}

void InstallerBackend::startDownload(const QUrl &url)
{
    setStatusText(QStringLiteral("Preuzimanje instalacije..."));
    m_downloadProgress = 0.0f;
    emit downloadProgressChanged();

    auto folder = std::make_unique<DownloadFolder>();
    auto download = std::make_unique<FileDownload>();
    // If either step fails, both objects are destroyed on return and no member is changed.
    if (!folder->isValid() || !download->open(folder->filePath(StandardLocations::installerSetupFileName()))) {
        fail(QStringLiteral("Greška: Nije moguće sačuvati fajl u Temp folder"));
        return;
    }
    m_downloadFolder = std::move(folder);
    // The path is kept apart because m_download is let go as soon as the download finishes.
    m_downloadedFilePath = download->path();
    m_download = std::move(download);
    connect(m_download.get(), &FileDownload::progress, this, &InstallerBackend::onDownloadProgress);
    connect(m_download.get(), &FileDownload::finished, this, &InstallerBackend::onDownloadFinished);
    m_download->start(m_network, makeRequest(url));
}

void InstallerBackend::onDownloadProgress(qint64 received, qint64 total)
{
    // A server that sends no length reports total 0 or less; the bar then stays where it is.
    // Example: 3145728 of 10485760 gives 0.3 and "3.0 MB / 10.0 MB".
    if (total <= 0)
        return;
    m_downloadProgress = float(received) / float(total);
    emit downloadProgressChanged();
    setStatusText(QStringLiteral("Preuzeto: %1 MB / %2 MB").arg(megabytes(received), megabytes(total)));
}

void InstallerBackend::onDownloadFinished(bool ok, const QString &errorText)
{
    if (!m_download)
        return;
    // Released and deleted later: this handler runs inside the download's finished signal, and
    // deleting its sender now would destroy it mid-emit.
    m_download.release()->deleteLater();
    if (!ok) {
        // A failed or cut-short download is never run; nothing of it is kept.
        m_downloadFolder.reset();
        fail(QStringLiteral("Greška: Preuzimanje instalacije nije uspelo (%1)").arg(errorText));
        return;
    }
    verifyAndRun();
}

void InstallerBackend::verifyAndRun()
{
    setStatusText(QStringLiteral("Provera fajla..."));
    // The file is checked on disk, where it will be started from, and started
    // in the same step: nothing runs between the check and the start.
    SetupProgram::makeExecutable(m_downloadedFilePath);
    QString actual;
    const FileDigest::Result result = FileDigest::verify(m_downloadedFilePath, m_expectedSha256, &actual);
    if (result == FileDigest::Result::Unreadable) {
        m_downloadFolder.reset();
        fail(QStringLiteral("Greška: Preuzeti fajl nije moguće pročitati"));
        return;
    }
    if (result == FileDigest::Result::Mismatch) {
        // Kept in its private folder for inspection; never started.
        m_downloadFolder->keep();
        // Reset after keep, so the folder object goes away while the file stays.
        m_downloadFolder.reset();
        fail(QStringLiteral("Greška: Fajl je oštećen (SHA256 ne odgovara)"));
        return;
    }
    runSetup();
}

void InstallerBackend::runSetup()
{
    setState(Install);
    setStatusText(QStringLiteral("Instaliranje programa, molimo sačekajte..."));

    auto *process = new QProcess(this);
    m_setupProcess = process;
    // The setup's own output goes to ours, so a talkative setup never blocks
    // on a full pipe that nobody reads; its error output is also kept (read
    // as it comes) to tell the user why it failed, such as missing packages.
    process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    connect(process, &QProcess::finished, this, &InstallerBackend::onSetupFinished);
    connect(process, &QProcess::errorOccurred, this, &InstallerBackend::onSetupError);
    const QString program = QDir::toNativeSeparators(m_downloadedFilePath);
#ifdef Q_OS_WIN
    // Built natively so the quotes of /DIR="..." reach the setup unescaped.
    process->setProgram(program);
    process->setNativeArguments(setupArguments(m_installPath).join(QLatin1Char(' ')));
    process->start(QIODevice::ReadWrite);
#else
    process->start(program, setupArguments(m_installPath), QIODevice::ReadWrite);
#endif
}

void InstallerBackend::onSetupError(QProcess::ProcessError error)
{
    // Only a setup that never started is handled here; the others also end in
    // finished, which reports them.
    if (error != QProcess::FailedToStart || !m_setupProcess)
        return;
    // Clearing the pointer makes any later finished signal return at the guard in onSetupFinished.
    QProcess *process = m_setupProcess;
    m_setupProcess = nullptr;
    disconnect(process, nullptr, this, nullptr);
    process->deleteLater();
    fail(QStringLiteral("Greška: Nije moguće pokrenuti instalacioni program"));
    m_downloadFolder.reset();
}

void InstallerBackend::onSetupFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    QProcess *process = m_setupProcess;
    if (!process)
        return;
    m_setupProcess = nullptr;
    disconnect(process, nullptr, this, nullptr);
    process->deleteLater();
    // Reading after deleteLater is valid, because deletion waits for the event loop.
    const QString setupErrors = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
    if (!setupErrors.isEmpty())
        qWarning().noquote() << "[Installer] Setup program:" << setupErrors;
    // A crash counts as failure even when its exit code happens to be 0.
    if (exitCode != 0 || exitStatus != QProcess::NormalExit) {
        setState(Error);
        QString text = QStringLiteral("Došlo je do greške prilikom instalacije.");
        if (!setupErrors.isEmpty())
            text += QLatin1Char('\n') + setupErrors.right(2000);
        setStatusText(text);
    } else {
        setState(Finish);
        setStatusText(QStringLiteral("Instalacija je uspešno završena!"));
    }
    // The download folder is let go on success and failure alike.
    m_downloadFolder.reset();
}

void InstallerBackend::quit()
{
    // Ends the event loop; the backend is then destroyed with its owner.
    QCoreApplication::quit();
}
