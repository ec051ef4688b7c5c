/*
 * Streams an HTTP GET into an exclusively created file. The caller calls open() and then start().
 * readyRead appends chunks, and finished drains the rest, checks the network error, write failure
 * and announced length, then emits finished once. cancel() and the destructor abort without
 * emitting. m_reply is the shared marker of a running transfer, and every exit path clears it
 * before deleting the reply.
 */
#include "update/FileDownload.h"

#include "update/DownloadPolicy.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

FileDownload::FileDownload(QObject *parent)
    : QObject(parent)
{
}

FileDownload::~FileDownload()
{
    // Aborts a running reply silently, so no finished signal reaches a receiver while this object
    // is being destroyed.
    cancel();
}

bool FileDownload::open(const QString &path)
{
    // Drops any earlier reply and closes an earlier file before the name changes, so one object
    // can be reused.
    cancel();
    m_file.setFileName(path);
    m_written = 0;
    m_writeFailed = false;
    // NewOnly makes open fail when the path already exists instead of truncating it.
    return m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

void FileDownload::start(QNetworkAccessManager &network, QNetworkRequest request)
{
    releaseReply();
    // Set here regardless of what the caller put in the request, so every download refuses
    // HTTPS-to-HTTP redirects.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    // m_reply is a QPointer, so it becomes null by itself if the reply is deleted elsewhere.
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &FileDownload::onReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &FileDownload::progress);
    connect(reply, &QNetworkReply::finished, this, &FileDownload::onFinished);
}

void FileDownload::cancel()
{
    releaseReply();
    if (m_file.isOpen())
        m_file.close();
}

void FileDownload::releaseReply()
{
    if (!m_reply)
        return;
    // Qt emits finished from inside abort(): forget and disconnect the reply
    // first so a cancel never runs the failure path.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

// Returns true for an empty read. It returns false either because there is nothing to write into
// or because of a short write; only the latter sets m_writeFailed.
bool FileDownload::appendAvailable()
{
    if (!m_reply || !m_file.isOpen())
        return false;
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return true;
    if (m_file.write(data) != data.size()) {
        m_writeFailed = true;
        return false;
    }
    m_written += data.size();
    return true;
}

void FileDownload::onReadyRead()
{
    // A false return without m_writeFailed (no reply or no open file) is ignored; only a failed
    // write ends the download early.
    if (!appendAvailable() && m_writeFailed) {
        // The text is taken before closing, since close may reset the file's error state.
        const QString text = m_file.errorString();
        releaseReply();
        m_file.close();
        emit finished(false, text);
    }
}

void FileDownload::onFinished()
{
    // Works on a local copy: m_reply is cleared below, but the reply is still needed for its error
    // and headers, and deleteLater keeps it alive until control returns to the event loop.
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // Picks up any bytes that arrived with the final signal but were not yet read.
    appendAvailable();
    m_reply = nullptr;
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();

    QString errorText;
    if (reply->error() != QNetworkReply::NoError) {
        errorText = DownloadPolicy::failureReason(*reply);
    } else if (m_writeFailed) {
        errorText = m_file.errorString();
    } else {
        // A connection closed before the announced length is a cut-short
        // transfer even when the transport did not flag it.
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        const bool identity = encoding.isEmpty() || encoding == "identity";
        // With identity encoding, 1048576 announced but 1000000 written gives "1000000 od
        // 1048576". A compressed response is skipped because the decoded bytes need not equal the
        // header length.
        if (known && identity && announced >= 0 && m_written != announced)
            errorText = QStringLiteral("nepotpun prenos (primljeno %1 od %2 bajtova)").arg(m_written).arg(announced);
    }
    if (m_file.isOpen()) {
        // A flush failure only becomes the error text when nothing earlier already failed.
        if (!m_file.flush() && errorText.isEmpty())
            errorText = m_file.errorString();
        m_file.close();
    }
    emit finished(errorText.isEmpty(), errorText);
}
