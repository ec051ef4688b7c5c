/*
 * Streams the program channel's camera to any number of sockets as a multipart JPEG response.
 * addViewer writes the HTTP head and starts the timer. Each tick asks the backend for the newest
 * frame of the active source, shrinks it into the preview box, encodes it as JPEG and writes the
 * same part to every connected viewer, skipping viewers whose send queue is still deep. The last
 * good JPEG is kept, so viewers go on receiving a picture when no new frame comes. Viewers leave
 * through removeViewer, a failed write, or closeAll, and the timer stops once none remain.
 */
#include "remote/MjpegStream.h"

#include "remote/IRemoteBackend.h"

#include <QBuffer>
#include <QImage>
#include <QTcpSocket>

MjpegStream::MjpegStream(QObject *parent)
    : QObject(parent)
{
    // Both this and addViewer use tickMs, so a restarted timer keeps the same rate.
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &MjpegStream::tick);
}

MjpegStream::~MjpegStream()
{
    closeAll();
}

QByteArray MjpegStream::streamHead()
{
    // No Content-Length and "Connection: close": the response only ends when the socket closes.
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\n"
                             "Content-Type: multipart/x-mixed-replace; boundary=--frame\r\n"
                             "Cache-Control: no-cache, no-store, must-revalidate\r\n"
                             "Pragma: no-cache\r\n"
                             "Connection: close\r\n"
                             "\r\n");
}

QByteArray MjpegStream::part(const QByteArray &jpeg)
{
    QByteArray out;
    // The 80 spare bytes hold the part header, so the appends below need no further reallocation.
    out.reserve(jpeg.size() + 80);
    out += "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: ";
    out += QByteArray::number(jpeg.size());
    out += "\r\n\r\n";
    out += jpeg;
    out += "\r\n";
    return out;
}

QByteArray MjpegStream::encodePreview(const std::vector<uint8_t> &rgba, int width, int height)
{
    // A buffer shorter than width * height * 4 bytes is refused, so the sampling loop never reads
    // past its end.
    if (width < 1 || height < 1 || rgba.size() < size_t(width) * size_t(height) * 4)
        return {};
    // Nearest-pixel scaling straight into the JPEG writer's format, here on
    // the GUI thread: QImage::scaled would split a large camera frame across
    // QtGui's thread pool for a picture of at most 480 x 270.
    const QSize size = QSize(width, height).scaled(boxWidth, boxHeight, Qt::KeepAspectRatio);
    if (size.isEmpty())
        return {};
    QImage scaled(size, QImage::Format_RGB32);
    const size_t stride = size_t(width) * 4;
    for (int y = 0; y < size.height(); ++y) {
        // Samples the source row under the centre of each target row: with 1080 rows shrunk to
        // 270, y = 0 reads row 2 and y = 1 reads row 6. The int64 products cannot overflow for
        // large frames.
        const int sourceY = int((2 * int64_t(y) + 1) * height / (2 * int64_t(size.height())));
        const uint8_t *source = rgba.data() + size_t(sourceY) * stride;
        auto *line = reinterpret_cast<QRgb *>(scaled.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const uint8_t *pixel = source + size_t((2 * int64_t(x) + 1) * width / (2 * int64_t(size.width()))) * 4;
            // Bytes 0..2 are red, green, blue; the alpha byte is ignored because the target format
            // is RGB32.
            line[x] = qRgb(pixel[0], pixel[1], pixel[2]);
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // A failed encode returns empty, and tick then keeps sending the previous JPEG.
    if (!scaled.save(&buffer, "JPEG", jpegQuality))
        return {};
    return jpeg;
}

bool MjpegStream::isViewer(QTcpSocket *socket) const
{
    for (const auto &viewer : m_viewers) {
        if (viewer == socket)
            return true;
    }
    return false;
}

void MjpegStream::addViewer(QTcpSocket *socket)
{
    // The head is written before the socket joins, so the first part a tick sends follows it.
    socket->write(streamHead());
    socket->flush();
    if (!isViewer(socket)) {
        m_viewers.append(socket);
        emit viewerCountChanged();
    }
    if (!m_timer.isActive())
        m_timer.start(tickMs);
}

bool MjpegStream::removeViewer(QTcpSocket *socket)
{
    const qsizetype before = m_viewers.size();
    // Also purges entries whose socket is already deleted, so the count signal can fire even when
    // this socket was not a viewer.
    m_viewers.removeIf([socket](const QPointer<QTcpSocket> &v) { return v == socket || v.isNull(); });
    const bool removed = m_viewers.size() != before;
    if (removed)
        emit viewerCountChanged();
    if (m_viewers.isEmpty())
        m_timer.stop();
    return removed;
}

void MjpegStream::closeAll()
{
    m_timer.stop();
    // Works on a copy and empties the list first, so nothing closed below is still counted as a
    // viewer.
    const auto viewers = m_viewers;
    m_viewers.clear();
    for (const auto &socket : viewers) {
        if (!socket)
            continue;
        socket->disconnect(); // its server must not see this close as a disconnect
        socket->close();
        socket->deleteLater();
    }
    if (!viewers.isEmpty())
        emit viewerCountChanged();
}

void MjpegStream::tick()
{
    if (m_viewers.isEmpty()) {
        m_timer.stop();
        return;
    }
    if (m_backend) {
        int width = 0;
        int height = 0;
        // The preview follows whichever channel is program. A false return leaves m_lastJpeg as it
        // was.
        if (m_backend->latestFrame(m_backend->takeStatus().activeSourceId, m_frame, width, height)) {
            const QByteArray jpeg = encodePreview(m_frame, width, height);
            if (!jpeg.isEmpty())
                m_lastJpeg = jpeg;
        }
    }
    // Until the first frame encodes, viewers receive nothing after the head.
    if (m_lastJpeg.isEmpty())
        return;

    const QByteArray framePart = part(m_lastJpeg);
    // A viewer may have up to maxQueuedFrames whole parts waiting; beyond that it misses this
    // frame, and a slow phone falls behind no further.
    const qint64 queueLimit = qint64(framePart.size()) * maxQueuedFrames;
    QList<QTcpSocket *> gone;
    for (const auto &viewer : m_viewers) {
        QTcpSocket *socket = viewer.data();
        // A deleted or no longer connected socket, or a short write, marks the viewer as gone.
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            gone.append(socket);
            continue;
        }
        if (socket->bytesToWrite() > queueLimit) {
            ++m_skipped; // still sending older frames: this one is skipped
            continue;
        }
        if (socket->write(framePart) != framePart.size()) {
            gone.append(socket);
            continue;
        }
        socket->flush();
    }
    if (gone.isEmpty())
        return;
    // Removal waits until after the loop, because the loop iterates m_viewers.
    m_viewers.removeIf([&gone](const QPointer<QTcpSocket> &v) { return v.isNull() || gone.contains(v.data()); });
    for (QTcpSocket *socket : gone) {
        if (socket)
            socket->deleteLater();
    }
    // Only reached when at least one viewer left.
    emit viewerCountChanged();
    if (m_viewers.isEmpty())
        m_timer.stop();
}
