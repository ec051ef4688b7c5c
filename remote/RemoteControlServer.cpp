/*
 * Serves the phone remote over plain HTTP on the local network. Each accepted socket gets a
 * Connection holding a request assembler and an idle timer. Bytes feed the assembler until one
 * request is complete. handleRequest then checks the Host, the route, the origin and the pairing
 * key before a handler calls the IRemoteBackend, answers, and closes. A stream request leaves the
 * connection table and is handed to MjpegStream, which keeps the socket open. The local address,
 * port and pairing key make the pairing URL that the QR code encodes, and each change is reported
 * through the signals.
 */
#include "remote/RemoteControlServer.h"

#include "remote/ControlPage.h"
#include "remote/DeviceInventory.h"
#include "remote/IRemoteBackend.h"
#include "remote/NetworkInfo.h"
#include "remote/PairingHintPage.h"
#include "remote/QrCodeImage.h"
#include "remote/StatusDocument.h"

#include <QDebug>
#include <QHostAddress>
#include <QHostInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

QJsonObject bodyObject(const HttpRequest &request)
{
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);
    // A missing, malformed or non-object body gives an empty object, so each field falls back to
    // its default.
    return doc.isObject() ? doc.object() : QJsonObject();
}

QByteArray statusLineFor(int status)
{
    switch (status) {
    case 200: return QByteArrayLiteral("HTTP/1.1 200 OK");
    case 204: return QByteArrayLiteral("HTTP/1.1 204 No Content");
    case 400: return QByteArrayLiteral("HTTP/1.1 400 Bad Request");
    case 401: return QByteArrayLiteral("HTTP/1.1 401 Unauthorized");
    case 403: return QByteArrayLiteral("HTTP/1.1 403 Forbidden");
    case 409: return QByteArrayLiteral("HTTP/1.1 409 Conflict");
    case 503: return QByteArrayLiteral("HTTP/1.1 503 Service Unavailable");
    // Any other code gets the generic reason "Error".
    default: return "HTTP/1.1 " + QByteArray::number(status) + " Error";
    }
}

enum class Route { Page, Status, Devices, AddSource, RemoveSource, Switch, Record, Stream, Unknown };

Route routeOf(const QString &path)
{
    // Several routes answer to two paths each, such as "/api/sources" for the status.
    if (path == QLatin1String("/") || path == QLatin1String("/index.html"))
        return Route::Page;
    if (path == QLatin1String("/api/status") || path == QLatin1String("/api/sources"))
        return Route::Status;
    if (path == QLatin1String("/api/devices") || path == QLatin1String("/devices_info.json"))
        return Route::Devices;
    if (path == QLatin1String("/api/add_source"))
        return Route::AddSource;
    if (path == QLatin1String("/api/remove_source"))
        return Route::RemoveSource;
    if (path == QLatin1String("/api/switch"))
        return Route::Switch;
    if (path == QLatin1String("/api/record"))
        return Route::Record;
    if (path == QLatin1String("/stream.mjpg") || path == QLatin1String("/preview.mjpg"))
        return Route::Stream;
    return Route::Unknown;
}

int decimal(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    // Surrounding spaces are trimmed, so " 3 " gives 3. Non-numeric text gives 0, which every
    // channel check (1..4) rejects.
    return ok ? value : 0;
}

// "host[:port]" split into a lower-case host and a port (default when absent).
bool splitAuthority(const QByteArray &authority, QString &host, int &port, int defaultPort)
{
    // Lower-cased so every host comparison below ignores case.
    const QString text = QString::fromLatin1(authority).trimmed().toLower();
    if (text.isEmpty())
        return false;
    port = defaultPort;
    // "[::1]:8080" gives host "::1" and port 8080; "[::1]" alone keeps the default port.
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (rest.isEmpty())
            return true;
        if (!rest.startsWith(QLatin1Char(':')))
            return false;
        bool ok = false;
        port = rest.mid(1).toInt(&ok);
        return ok;
    }
    // "pc.local:8080" gives "pc.local" and 8080; "pc.local:" fails because an empty port does not
    // parse.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) {
        host = text;
        return true;
    }
    host = text.left(colon);
    bool ok = false;
    port = text.mid(colon + 1).toInt(&ok);
    return ok && !host.isEmpty();
}

} // namespace

RemoteControlServer::RemoteControlServer(QObject *parent)
    : QObject(parent)
{
    // Stream viewers count as clients, so each change in viewers is reported as a client count
    // change.
    connect(&m_stream, &MjpegStream::viewerCountChanged, this, &RemoteControlServer::clientCountChanged);
}

RemoteControlServer::~RemoteControlServer()
{
    stopServer();
}

RemoteControlServer &RemoteControlServer::instance()
{
    // A function-local static: one server for the whole program, built on first use.
    static RemoteControlServer server;
    return server;
}

void RemoteControlServer::setBackend(IRemoteBackend *backend)
{
    m_backend = backend;
    // The stream reads its frames from the same backend.
    m_stream.setBackend(backend);
}

void RemoteControlServer::startServer(int port)
{
    // A running server is torn down first, so a restart never leaves two listeners.
    if (m_isRunning)
        stopServer();

    auto *server = new QTcpServer(this);
    connect(server, &QTcpServer::newConnection, this, &RemoteControlServer::onNewConnection);
    int bound = port;
    // Listens on IPv4 only and tries one other port: 8080 busy means 8081. If that fails too,
    // nothing is emitted and the server stays stopped.
    if (!server->listen(QHostAddress::AnyIPv4, quint16(port))) {
        qWarning() << "[RemoteControlServer] Port" << port << "busy, trying" << port + 1;
        bound = port + 1;
        if (!server->listen(QHostAddress::AnyIPv4, quint16(bound))) {
            qCritical() << "[RemoteControlServer] Failed to listen on any port:" << server->errorString();
            delete server;
            m_tcpServer = nullptr;
            return;
        }
    }
    m_tcpServer = server;
    // The port actually bound, which may be port + 1.
    m_port = server->serverPort();
    m_isRunning = true;
    // The key must be loaded before the QR code is made, because the pairing URL only carries it
    // once it is loaded.
    if (!m_pairingKey.isLoaded())
        m_pairingKey.load();
    updateNetworkInfo();
    generateQrCode();
    emit serverStateChanged();
    emit serverUrlChanged();
    emit localIpChanged();
    emit portChanged();
    emit clientCountChanged();
    emit pairingUrlChanged();
    qDebug() << "[RemoteControlServer] Online at:" << pairingUrl();
}

void RemoteControlServer::stopServer()
{
    // Viewers are closed first. Each request socket's signals to this object are cut, so its later
    // close reaches no handler here.
    m_stream.closeAll();
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
        it.key()->disconnect(this);
    m_connections.clear();
    if (m_tcpServer) {
        m_tcpServer->close();
        m_tcpServer->deleteLater(); // open request sockets are its children
        m_tcpServer = nullptr;
    }
    // m_port is kept, so toggleServer reopens on the same port.
    m_isRunning = false;
    emit serverStateChanged();
    emit clientCountChanged();
    qDebug() << "[RemoteControlServer] Stopped.";
}

void RemoteControlServer::toggleServer()
{
    if (m_isRunning)
        stopServer();
    else
        startServer(m_port > 0 ? m_port : 8080);
}

void RemoteControlServer::updateNetworkInfo()
{
    m_localIp = NetworkInfo::findLocalIp(NetworkInfo::systemInterfaces());
    m_serverUrl = NetworkInfo::serverUrl(m_localIp, m_port);
}

void RemoteControlServer::refreshNetworkInfo()
{
    updateNetworkInfo();
    generateQrCode();
    emit localIpChanged();
    emit serverUrlChanged();
    emit pairingUrlChanged();
}

QString RemoteControlServer::pairingKey()
{
    if (!m_pairingKey.isLoaded())
        m_pairingKey.load();
    return m_pairingKey.value();
}

QString RemoteControlServer::pairingUrl() const
{
    // Without an address or a key the bare URL is returned, which may itself be empty.
    if (m_serverUrl.isEmpty() || !m_pairingKey.isLoaded())
        return m_serverUrl;
    // The key is base64url: it needs no escaping in a query.
    return m_serverUrl + QStringLiteral("?key=") + m_pairingKey.value();
}

void RemoteControlServer::renewPairingKey()
{
    // Phones holding the old key in their cookie or link now get the stale-key hint page; the QR
    // code is rebuilt with the new key.
    m_pairingKey.renew();
    generateQrCode();
    emit pairingUrlChanged();
    qDebug() << "[RemoteControlServer] New pairing key; links with the old key no longer work. Pair at:" << pairingUrl();
}

void RemoteControlServer::generateQrCode()
{
    // Without an address there is nothing to encode, so the old picture is cleared.
    if (m_serverUrl.isEmpty()) {
        m_qrCodeDataUrl.clear();
        emit qrCodeDataUrlChanged();
        return;
    }
    if (!m_pairingKey.isLoaded())
        m_pairingKey.load();
    QImage image;
    QString error;
    if (!QrCodeImage::render(pairingUrl(), image, error)) {
        qWarning() << "[RemoteControlServer] QR code generation error:" << error;
        // A failed render or encoding leaves the previous QR code in place.
        return;
    }
    const QString dataUrl = QrCodeImage::pngDataUrl(image);
    if (dataUrl.isEmpty()) {
        qWarning() << "[RemoteControlServer] QR code generation error:" << "PNG encoding failed";
        return;
    }
    m_qrCodeDataUrl = dataUrl;
    emit qrCodeDataUrlChanged();
}

void RemoteControlServer::onNewConnection()
{
    if (!m_tcpServer)
        return;
    while (m_tcpServer->hasPendingConnections()) {
        QTcpSocket *socket = m_tcpServer->nextPendingConnection();
        if (!socket)
            break;
        // Only request connections count toward the limit; stream viewers left the table in
        // joinStream.
        if (m_connections.size() >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto connection = std::make_shared<Connection>();
        // The timer is a child of the socket, so it dies with it. It starts once and is not
        // restarted as data arrives, so it bounds the whole life of a request connection, not only
        // silence.
        connection->idleTimer = new QTimer(socket);
        connection->idleTimer->setSingleShot(true);
        connect(connection->idleTimer, &QTimer::timeout, socket, &QTcpSocket::abort);
        connection->idleTimer->start(idleTimeoutMs);
        m_connections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, &RemoteControlServer::onSocketReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, &RemoteControlServer::onSocketDisconnected);
    }
}

void RemoteControlServer::onSocketReadyRead()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    // Read before the lookup, so bytes from ignored sockets do not pile up in the buffer.
    const QByteArray bytes = socket->readAll();
    const auto found = m_connections.constFind(socket);
    if (found == m_connections.constEnd())
        return; // a stream viewer: what it sends is ignored
    const std::shared_ptr<Connection> connection = found.value();
    // Once a request is complete or refused, further bytes on this connection are dropped.
    if (connection->assembler.state() != HttpRequestAssembler::State::NeedMore)
        return; // one request per connection
    switch (connection->assembler.append(bytes)) {
    case HttpRequestAssembler::State::NeedMore:
        return;
    case HttpRequestAssembler::State::HeadTooLarge:
    case HttpRequestAssembler::State::BodyTooLarge:
        sendError(socket, QByteArrayLiteral("413 Payload Too Large"));
        return;
    case HttpRequestAssembler::State::BadRequest:
        sendError(socket, QByteArrayLiteral("400 Bad Request"));
        return;
    case HttpRequestAssembler::State::Complete:
        handleRequest(socket, connection->assembler.request());
        return;
    }
}

void RemoteControlServer::forgetConnection(QTcpSocket *socket)
{
    // Only stops the timer and drops the entry; deleting the socket is left to the caller.
    const auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    if (found.value()->idleTimer)
        found.value()->idleTimer->stop();
    m_connections.erase(found);
}

void RemoteControlServer::onSocketDisconnected()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    // The socket may be in either table or in neither; both calls return quietly when it is
    // absent.
    forgetConnection(socket);
    m_stream.removeViewer(socket);
    socket->deleteLater();
}

void RemoteControlServer::onStreamTimerTimeout()
{
    m_stream.tick();
}

bool RemoteControlServer::isAllowedHost(const QByteArray &hostHeader)
{
    // A request without a Host header passes this check.
    if (hostHeader.isNull())
        return true;
    QString host;
    int port = 0;
    if (!splitAuthority(hostHeader, host, port, 80))
        return false;
    // A fully qualified "pc.local." is treated as "pc.local".
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    // Any literal IP address passes. A name passes only if it is localhost or one of this
    // machine's own names, so a Host naming some other domain is refused even though the request
    // reached this machine.
    if (!QHostAddress(host).isNull())
        return true;
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    const QString machine = QHostInfo::localHostName().toLower();
    if (machine.isEmpty())
        return false;
    const QString domain = QHostInfo::localDomainName().toLower();
    return host == machine || host == machine + QLatin1String(".local")
        || (!domain.isEmpty() && host == machine + QLatin1Char('.') + domain);
}

bool RemoteControlServer::isSameOrigin(const QByteArray &origin, const QByteArray &hostHeader)
{
    // No Origin header counts as the same origin.
    if (origin.isNull())
        return true;
    const QUrl url(QString::fromLatin1(origin.trimmed()));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false; // "null" and other opaque origins
    QString host;
    int port = 0;
    if (!splitAuthority(hostHeader, host, port, 80))
        return false;
    // This server speaks plain HTTP: an https origin is another origin.
    return scheme == QLatin1String("http") && url.host().toLower() == host && url.port(80) == port;
}

bool RemoteControlServer::isFromAnotherSite(const HttpRequest &request)
{
    // The checks run in turn (Origin, then Sec-Fetch-Site, then Referer); the first that shows
    // another site decides.
    if (!isSameOrigin(request.header("Origin"), request.header("Host")))
        return true;
    const QByteArray site = request.header("Sec-Fetch-Site").trimmed().toLower();
    // "same-site" is still another origin (another port of this address).
    if (!site.isNull() && site != "same-origin" && site != "none")
        return true;
    // Browsers send no Sec-Fetch-Site to a plain-http address of the network
    // and no Origin with an image; their Referer still names the page. (The
    // control page itself sends none.)
    const QByteArray referer = request.header("Referer").trimmed();
    if (referer.isEmpty())
        return false;
    const QUrl page(QString::fromLatin1(referer));
    const QByteArray pageOrigin = (page.scheme() + QStringLiteral("://") + page.authority(QUrl::FullyEncoded)).toLatin1();
    // A Referer that does not parse, or that has no host, counts as another site.
    return !page.isValid() || page.host().isEmpty() || !isSameOrigin(pageOrigin, request.header("Host"));
}

bool RemoteControlServer::comesFromOwnPage(const HttpRequest &request)
{
    const QByteArray origin = request.header("Origin");
    if (!origin.isNull())
        return isSameOrigin(origin, request.header("Host"));
    // Without an Origin, only an explicit same-origin fetch header counts. A request with neither
    // header gives false, so its cookie is not used.
    return request.header("Sec-Fetch-Site").trimmed().toLower() == "same-origin";
}

QList<QByteArray> RemoteControlServer::presentedKeys(const HttpRequest &request, bool withCookie)
{
    QList<QByteArray> keys;
    // Collects every candidate, from the header, then the query, then each matching cookie, so
    // several keys may be checked.
    const QByteArray header = request.header("X-Korvex-Key").trimmed();
    if (!header.isEmpty())
        keys << header;
    if (request.query.hasQueryItem(QStringLiteral("key")))
        keys << request.query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded).toUtf8();
    const QByteArray cookieName = QByteArray(RemoteControlServer::cookieName) + '=';
    for (const auto &field : request.headers) {
        if (!withCookie)
            break;
        if (field.first.compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &pair : field.second.split(';')) {
            const QByteArray trimmed = pair.trimmed();
            // The prefix includes '=', so a cookie whose name merely starts with the same text is
            // not taken.
            if (trimmed.startsWith(cookieName))
                keys << trimmed.mid(cookieName.size());
        }
    }
    return keys;
}

bool RemoteControlServer::hasValidKey(const HttpRequest &request, bool cookieCounts)
{
    if (!m_pairingKey.isLoaded())
        m_pairingKey.load();
    // In the loop, matches runs before the or with valid, so short-circuiting never skips a
    // comparison.
    bool valid = false;
    // Every presented key is compared, so the answer takes as long whichever matches.
    for (const QByteArray &key : presentedKeys(request, cookieCounts))
        valid = m_pairingKey.matches(key) || valid;
    return valid;
}

void RemoteControlServer::handleRequest(QTcpSocket *socket, const HttpRequest &request)
{
    if (!request.validRequestLine)
        return; // no answer; the idle timeout closes the connection
    // m_answerOrigin is per-request state read by corsHeaders. It is cleared first, so an earlier
    // request's origin never reaches this answer.
    m_answerOrigin.clear();
    // The Host check comes before everything, even the 404 for unknown paths.
    if (!isAllowedHost(request.header("Host"))) {
        sendError(socket, QByteArrayLiteral("403 Forbidden"));
        return;
    }
    const Route route = routeOf(request.path);
    if (route == Route::Unknown) {
        sendError(socket, QByteArrayLiteral("404 Not Found"));
        return;
    }
    const QByteArray origin = request.header("Origin");
    // Only a same-origin Origin is echoed back in the answer's CORS headers.
    if (!origin.isNull() && isSameOrigin(origin, request.header("Host")))
        m_answerOrigin = origin.trimmed();
    // A preflight carries no key and must never act: it is answered, and
    // only the server's own origin is told it may go on.
    if (request.method == QLatin1String("OPTIONS")) {
        sendPreflight(socket);
        return;
    }
    // The page is opened from the QR link, so its cookie always counts here. A wrong key gets the
    // hint page, marked stale when any key was presented at all.
    if (route == Route::Page) {
        if (hasValidKey(request, true))
            sendPage(socket);
        else
            sendPairingHint(socket, !presentedKeys(request).isEmpty());
        return;
    }
    // From here on only the API and the stream remain, and they must come from this server's own
    // page.
    if (isFromAnotherSite(request)) {
        sendJsonError(socket, 403, QStringLiteral("request from another site"));
        return;
    }
    // The browser sends the cookie with every request to this address, an
    // image on another port's page included: for the API and the stream it
    // counts only when the request shows it comes from the page itself (the
    // page sends the key in its header and the stream's query anyway).
    if (!hasValidKey(request, comesFromOwnPage(request))) {
        sendJsonError(socket, 401, QStringLiteral("pairing key required"));
        return;
    }
    // Nothing to read or command before the shell links the recorder: say
    // so instead of answering for a recorder that is not there.
    if (!m_backend) {
        sendJsonError(socket, 503, QStringLiteral("no recorder linked"));
        return;
    }

    // Page and Unknown were answered above and never reach this switch.
    switch (route) {
    case Route::Status: sendStatus(socket); break;
    case Route::Devices: sendJsonResponse(socket, 200, m_backend->deviceInventoryJson()); break;
    case Route::AddSource: handleAddSource(socket, request); break;
    case Route::RemoveSource: handleRemoveSource(socket, request); break;
    case Route::Switch: handleSwitch(socket, request); break;
    case Route::Record: handleRecord(socket); break;
    case Route::Stream: joinStream(socket); break;
    case Route::Page:
    case Route::Unknown: break;
    }
}

void RemoteControlServer::joinStream(QTcpSocket *socket)
{
    // Leaving the table stops the idle timer and makes later bytes ignored, so the stream socket
    // can stay open.
    forgetConnection(socket);
    if (!m_stream.isViewer(socket) && m_stream.viewerCount() >= maxStreamViewers) {
        socket->abort();
        return;
    }
    m_stream.addViewer(socket);
}

void RemoteControlServer::handleAddSource(QTcpSocket *socket, const HttpRequest &request)
{
    const QJsonObject body = bodyObject(request);
    // Defaults when the body omits a field: channel 1, 1920 x 1080, 30 fps, range "Default".
    int channelId = body.value(QStringLiteral("channelId")).toInt(1);
    QString deviceLink = body.value(QStringLiteral("deviceLink")).toString();
    RemoteCameraChoice choice{};
    choice.width = body.value(QStringLiteral("width")).toInt(1920);
    choice.height = body.value(QStringLiteral("height")).toInt(1080);
    choice.framerate = float(body.value(QStringLiteral("framerate")).toDouble(30.0));
    choice.colorRange = body.value(QStringLiteral("colorRange")).toString(QStringLiteral("Default"));
    choice.formatName = body.value(QStringLiteral("formatName")).toString();
    choice.recordAs = body.value(QStringLiteral("recordAs")).toString();
    const QString channelName = body.value(QStringLiteral("channelName")).toString();

    const auto fromQuery = [&request](const QString &key, QString &value) {
        if (request.query.hasQueryItem(key))
            value = request.query.queryItemValue(key, QUrl::FullyDecoded);
    };
    // Query values override the body. A query channelId that does not parse becomes 0, which skips
    // the channel step below.
    if (request.query.hasQueryItem(QStringLiteral("channelId")))
        channelId = decimal(request.query.queryItemValue(QStringLiteral("channelId"), QUrl::FullyDecoded));
    fromQuery(QStringLiteral("deviceLink"), deviceLink);
    fromQuery(QStringLiteral("formatName"), choice.formatName);
    fromQuery(QStringLiteral("recordAs"), choice.recordAs);
    choice.link = deviceLink;

    IRemoteBackend &b = *m_backend;
    // Only a camera the recorder itself lists may be opened from the network:
    // anything else (a path of the machine, a stale link) changes nothing.
    const QByteArray inventory = b.deviceInventoryJson();
    // videoLinks leaves out empty links, so an absent deviceLink is refused here too.
    if (!DeviceInventory::videoLinks(inventory).contains(deviceLink)) {
        qWarning() << "[RemoteControlServer] Refused a camera link that is not in the device inventory:" << deviceLink;
        sendJsonError(socket, 400, QStringLiteral("unknown camera link"));
        return;
    }
    // The format by the name /api/devices lists it under, and a "Record as"
    // the format allows: anything else changes nothing.
    const std::optional<bool> compressed = DeviceInventory::formatIsCompressed(inventory, deviceLink, choice.formatName);
    // A named format must be listed for this camera. No name gives nothing from
    // formatIsCompressed, and that is allowed.
    if (!choice.formatName.isEmpty() && !compressed) {
        qWarning() << "[RemoteControlServer] Refused a format the camera does not list:" << choice.formatName;
        sendJsonError(socket, 400, QStringLiteral("unknown format \"%1\": the camera lists no such format").arg(choice.formatName));
        return;
    }
    if (!choice.recordAs.isEmpty() && choice.recordAs != QLatin1String("encode") && choice.recordAs != QLatin1String("camera")) {
        sendJsonError(socket, 400, QStringLiteral("recordAs must be \"encode\" or \"camera\""));
        return;
    }
    // "camera" needs a format known to be compressed. With no formatName, value_or gives false, so
    // the request is refused.
    if (choice.recordAs == QLatin1String("camera") && !compressed.value_or(false)) {
        sendJsonError(socket, 400,
                      choice.formatName.isEmpty()
                          ? QStringLiteral("recordAs \"camera\" needs a compressed formatName (MJPEG or H.264)")
                          : QStringLiteral("recordAs \"camera\" needs a compressed format: \"%1\" gives raw "
                                           "pictures, which are always encoded")
                                .arg(choice.formatName));
        return;
    }
    if (channelId >= 1 && channelId <= 4) {
        // A refusal becomes 409, and the interface promises the channel is left unchanged.
        if (const QString refused = b.setCameraForChannel(channelId, choice); !refused.isEmpty()) {
            sendJsonError(socket, 409, refused);
            return;
        }
        if (!channelName.isEmpty())
            b.setChannelName(channelId, channelName);
        // When no channel is program yet, the newly set channel becomes program.
        if (b.takeStatus().activeSourceId <= 0)
            b.setActiveSourceId(channelId);
    }
    QJsonObject reply;
    reply.insert(QStringLiteral("channelId"), channelId);
    reply.insert(QStringLiteral("status"), QStringLiteral("ok"));
    sendJsonResponse(socket, 200, StatusDocument::compact(reply));
}

void RemoteControlServer::handleRemoveSource(QTcpSocket *socket, const HttpRequest &request)
{
    // The query is read first; the body's channelId is used only when the query gives none below
    // 1.
    int channelId = decimal(request.query.queryItemValue(QStringLiteral("channelId"), QUrl::FullyDecoded));
    if (channelId < 1) {
        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
        if (doc.isObject())
            channelId = doc.object().value(QStringLiteral("channelId")).toInt(0);
    }
    if (channelId >= 1 && channelId <= 4)
        m_backend->removeCameraFromChannel(channelId);
    QJsonObject reply;
    reply.insert(QStringLiteral("status"), QStringLiteral("ok"));
    sendJsonResponse(socket, 200, StatusDocument::compact(reply));
}

void RemoteControlServer::handleSwitch(QTcpSocket *socket, const HttpRequest &request)
{
    // With no id in the query, the body's id is used, defaulting to 1, so a bare request switches
    // to channel 1.
    QString target = request.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    if (target.isEmpty())
        target = QString::number(bodyObject(request).value(QStringLiteral("id")).toInt(1));
    const int id = decimal(target);
    if (id >= 1 && id <= 4) {
        m_backend->setActiveSourceId(id);
        qDebug() << "[RemoteControlServer] Switched active source to:" << id;
    }
    sendStatus(socket);
}

void RemoteControlServer::handleRecord(QTcpSocket *socket)
{
    // One route both starts and stops, depending on the state read just before.
    if (m_backend->takeStatus().isRecording)
        m_backend->stopRecording();
    else
        m_backend->startRecording();
    sendStatus(socket);
}

void RemoteControlServer::sendStatus(QTcpSocket *socket)
{
    sendJsonResponse(socket, 200, StatusDocument::compact(StatusDocument::build(*m_backend)));
}

QByteArray RemoteControlServer::corsHeaders() const
{
    // Without a same-origin Origin no CORS headers are sent, and the browser then withholds the
    // answer from cross-origin scripts.
    if (m_answerOrigin.isEmpty())
        return {};
    // Vary: Origin because this header depends on the request's Origin.
    return "Access-Control-Allow-Origin: " + m_answerOrigin + "\r\nVary: Origin\r\n";
}

void RemoteControlServer::sendJsonResponse(QTcpSocket *socket, int status, const QByteArray &body)
{
    QByteArray response = statusLineFor(status) + "\r\n";
    response += "Content-Type: application/json; charset=utf-8\r\n";
    response += corsHeaders();
    response += "Cache-Control: no-store\r\n"
                "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
                "Connection: close\r\n\r\n";
    response += body;
    finish(socket, response);
}

void RemoteControlServer::sendJsonError(QTcpSocket *socket, int status, const QString &message)
{
    QJsonObject reply;
    reply.insert(QStringLiteral("error"), message);
    sendJsonResponse(socket, status, StatusDocument::compact(reply));
}

void RemoteControlServer::sendPreflight(QTcpSocket *socket)
{
    QByteArray response = statusLineFor(204) + "\r\n";
    // A preflight from another origin still gets 204, but without allow headers, so the browser
    // stops there.
    if (!m_answerOrigin.isEmpty()) {
        response += corsHeaders();
        response += "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                    "Access-Control-Allow-Headers: Content-Type, X-Korvex-Key\r\n";
    }
    response += "Content-Length: 0\r\nConnection: close\r\n\r\n";
    finish(socket, response);
}

namespace {

// Headers of both pages: never framed by another site, never cached, and no
// Referer that could carry the key elsewhere.
const char kPageHeaders[] = "Content-Type: text/html; charset=utf-8\r\n"
                            "Cache-Control: no-store\r\n"
                            "X-Frame-Options: DENY\r\n"
                            "Content-Security-Policy: frame-ancestors 'none'\r\n"
                            "Referrer-Policy: no-referrer\r\n";

} // namespace

void RemoteControlServer::sendPage(QTcpSocket *socket)
{
    const QByteArray &page = ControlPage::html();
    // A year: the phone stays paired until the key is renewed.
    QByteArray response = "HTTP/1.1 200 OK\r\n";
    response += kPageHeaders;
    // HttpOnly keeps the key out of page scripts; SameSite=Strict keeps it off requests started by
    // other sites; 31536000 seconds is 365 days.
    response += "Set-Cookie: " + QByteArray(cookieName) + '=' + m_pairingKey.value().toLatin1()
        + "; Path=/; Max-Age=31536000; HttpOnly; SameSite=Strict\r\n";
    response += "Content-Length: " + QByteArray::number(page.size()) + "\r\n"
                "Connection: close\r\n\r\n";
    response += page;
    finish(socket, response);
}

void RemoteControlServer::sendPairingHint(QTcpSocket *socket, bool staleKey)
{
    const QByteArray page = PairingHintPage::html(staleKey);
    // The hint page is answered with 401, with the same page headers as the control page.
    QByteArray response = statusLineFor(401) + "\r\n";
    response += kPageHeaders;
    response += "Content-Length: " + QByteArray::number(page.size()) + "\r\n"
                "Connection: close\r\n\r\n";
    response += page;
    finish(socket, response);
}

void RemoteControlServer::sendError(QTcpSocket *socket, const QByteArray &statusLine)
{
    // The body repeats the status text, with Content-Length its size: "404 Not Found" is 13 bytes.
    QByteArray response = "HTTP/1.1 " + statusLine + "\r\n"
                          "Content-Type: text/plain\r\n"
                          "Content-Length: " + QByteArray::number(statusLine.size()) + "\r\n"
                          "Connection: close\r\n\r\n";
    response += statusLine;
    finish(socket, response);
}

void RemoteControlServer::finish(QTcpSocket *socket, const QByteArray &response)
{
    socket->write(response);
    socket->flush();
    // disconnectFromHost waits for queued bytes to be written before closing, and the disconnected
    // signal then triggers the cleanup.
    socket->disconnectFromHost();
}
