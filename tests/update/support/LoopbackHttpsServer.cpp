/*
 * Runs a throw-away HTTPS server. start() makes a self-signed EC certificate with openssl, builds
 * an SSL configuration whose only authority is that certificate, launches python3 on
 * https_server.py over a temporary root folder, and reads the port from the first line the script
 * prints. The root folder is shared with the script: writeFile() puts served files and release
 * markers there, and takeRequests() reads and deletes the requests.log it finds there. stop(),
 * also run by the destructor, kills the process.
 */
#include "LoopbackHttpsServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QSslCertificate>

LoopbackHttpsServer::~LoopbackHttpsServer()
{
    stop();
}

bool LoopbackHttpsServer::start()
{
    // A QTemporaryDir can fail to create its folder; both are checked before anything is written
    // into them.
    if (!m_root.isValid() || !m_certDir.isValid()) {
        m_error = QStringLiteral("cannot create temporary folders");
        return false;
    }
    const QString cert = m_certDir.filePath(QStringLiteral("cert.pem"));
    const QString key = m_certDir.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(cert);
    if (certificates.isEmpty()) {
        m_error = QStringLiteral("cannot read the test certificate");
        return false;
    }
    // Starts from the default configuration but replaces its authority list, so only this
    // certificate is trusted once trustOnly() installs it.
    m_ssl = QSslConfiguration::defaultConfiguration();
    m_ssl.setCaCertificates(certificates);

    const QString script = qEnvironmentVariable("KORVEX_SOURCE_DIR") + QStringLiteral("/tests/update/support/https_server.py");
    // Keeping stderr separate keeps diagnostics out of the line that is parsed as the port, while
    // they stay readable for the error text.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("python3"), {script, QStringLiteral("--root"), m_root.path(),
                                                QStringLiteral("--cert"), cert, QStringLiteral("--key"), key});
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("python3 did not start: ") + m_process.errorString();
        return false;
    }
    // Data can arrive in pieces, so the loop waits until a complete line is buffered or 10 s pass
    // without new output.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(10000)) {
            m_error = QStringLiteral("server printed no port: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
            return false;
        }
    }
    // toUInt() gives 0 for text that is not a number, and that case is refused below.
    m_port = quint16(m_process.readLine().trimmed().toUInt());
    if (m_port == 0) {
        m_error = QStringLiteral("server printed no port");
        return false;
    }
    return true;
}

void LoopbackHttpsServer::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Waits for the killed process to exit, so it is gone before the temporary folders are
        // deleted.
        m_process.waitForFinished(5000);
    }
}

QUrl LoopbackHttpsServer::url(const QString &path) const
{
    return QUrl(baseUrl() + path);
}

QString LoopbackHttpsServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

bool LoopbackHttpsServer::writeFile(const QString &name, const QByteArray &content) const
{
    QFile file(m_root.filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Truncate replaces any earlier content; success means every byte was written.
    return file.write(content) == content.size();
}

QList<QJsonObject> LoopbackHttpsServer::takeRequests() const
{
    QList<QJsonObject> requests;
    QFile log(m_root.filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly))
        return requests;
    // The script writes one JSON object per line. Blank lines are skipped, and a line that does
    // not parse appends an empty object.
    const QList<QByteArray> lines = log.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.trimmed().isEmpty())
            requests.append(QJsonDocument::fromJson(line).object());
    }
    log.close();
    // Deleting the log means the next call returns only later requests; with no log the list is
    // empty.
    log.remove();
    return requests;
}
