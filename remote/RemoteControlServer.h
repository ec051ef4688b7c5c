#pragma once

#include "remote/HttpRequestAssembler.h"
#include "remote/MjpegStream.h"
#include "remote/PairingKey.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class IRemoteBackend;
class QTcpServer;
class QTcpSocket;
class QTimer;

// The remote control's HTTP server: the control page, the JSON API and the
// MJPEG preview, on all IPv4 interfaces. One request per connection; every
// answer closes the connection except the preview stream. Requests are
// collected until their head and declared body have arrived (head at most
// 16 KiB, body at most 1 MiB, else 413); a connection that sends no complete
// request within 10 s is closed; at most 64 ordinary connections and 16
// stream viewers. Requests naming a host other than an IP address,
// localhost or this machine get 403.
//
// Pairing: every API route and the stream need the pairing key, from the
// header "X-Korvex-Key", the query item "key" or the cookie the page is
// served with (for the API and the stream only when the request shows it
// comes from the page itself); without it they get 401 and change nothing.
// "/" with the key serves the control page (and sets the cookie), without it
// a short page that says to scan the QR code. Requests that say they come
// from another origin (Origin, Sec-Fetch-Site or Referer) get 403; OPTIONS
// answers 204 and does nothing. CORS headers name only the server's own
// origin.
//
// /api/add_source: a camera the device inventory lists (else 400), a
// "formatName" that camera lists (else 400), "recordAs" "encode" or "camera"
// ("camera" only with a compressed format, else 400); a refusal of the
// recorder (a "Record as" change during a take) is 409. A refused request
// changes nothing.
//
// Threads: everything runs on the GUI thread's event loop (socket signals,
// the stream timer, the backend calls); no locks.
class RemoteControlServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY serverStateChanged)
    Q_PROPERTY(QString serverUrl READ serverUrl NOTIFY serverUrlChanged)
    Q_PROPERTY(QString localIp READ localIp NOTIFY localIpChanged)
    Q_PROPERTY(int port READ port NOTIFY portChanged)
    Q_PROPERTY(int clientCount READ clientCount NOTIFY clientCountChanged)
    Q_PROPERTY(QString qrCodeDataUrl READ qrCodeDataUrl NOTIFY qrCodeDataUrlChanged)
    // serverUrl with the pairing key: what the phone opens, the QR code holds
    // and the dialog shows.
    Q_PROPERTY(QString pairingUrl READ pairingUrl NOTIFY pairingUrlChanged)

public:
    static constexpr int maxConnections = 64;
    static constexpr int maxStreamViewers = 16;
    static constexpr int idleTimeoutMs = 10000;

    explicit RemoteControlServer(QObject *parent = nullptr);
    ~RemoteControlServer() override;

    // The process-wide server QML sees as RemoteServer.
    static RemoteControlServer &instance();

    // The recorder the API and the stream read and command. Not owned; must
    // outlive the server or be reset to null first. Until one is set, every
    // route past the key check answers 503 "no recorder linked".
    void setBackend(IRemoteBackend *backend);

    bool isRunning() const { return m_isRunning; }
    QString serverUrl() const { return m_serverUrl; }
    QString localIp() const { return m_localIp; }
    int port() const { return m_port; }
    int clientCount() const { return m_stream.viewerCount(); }
    QString qrCodeDataUrl() const { return m_qrCodeDataUrl; }
    QString pairingUrl() const;
    // Loaded on first use (the environment's, the stored one or a new one).
    QString pairingKey();
    int openConnectionCount() const { return int(m_connections.size()); }
    const MjpegStream &stream() const { return m_stream; }

    Q_INVOKABLE void startServer(int port = 8080);
    Q_INVOKABLE void stopServer();
    Q_INVOKABLE void toggleServer();
    Q_INVOKABLE void refreshNetworkInfo();
    // A new pairing key: links, QR codes and cookies of the old one stop
    // working; the URL and QR code are made again.
    Q_INVOKABLE void renewPairingKey();

    static constexpr const char *cookieName = "korvex_key";

    // Whether a Host header names this machine (an IP address, localhost or
    // the host name); an absent header is allowed.
    static bool isAllowedHost(const QByteArray &host);
    // Whether an Origin header, when present, is this server's own: http with
    // the same host and port as the Host header.
    static bool isSameOrigin(const QByteArray &origin, const QByteArray &host);
    // Whether the request says it comes from a page of another origin: an
    // Origin that is not this server's, a Sec-Fetch-Site other than
    // "same-origin" or "none" (typed or scanned by the user), or a Referer
    // of another origin. Button devices that send none of them are not from
    // another site.
    static bool isFromAnotherSite(const HttpRequest &request);
    // Whether the browser says the request comes from this server's own page
    // (its Origin, or Sec-Fetch-Site "same-origin").
    static bool comesFromOwnPage(const HttpRequest &request);
    // The keys a request presents: the header, the query item and, when
    // asked, the cookie.
    static QList<QByteArray> presentedKeys(const HttpRequest &request, bool withCookie = true);

signals:
    void serverStateChanged();
    void serverUrlChanged();
    void localIpChanged();
    void portChanged();
    void clientCountChanged();
    void qrCodeDataUrlChanged();
    void pairingUrlChanged();

public slots:
    void onNewConnection();
    void onSocketReadyRead();
    void onSocketDisconnected();
    void onStreamTimerTimeout();

private:
    struct Connection
    {
        HttpRequestAssembler assembler;
        QTimer *idleTimer = nullptr; // child of the socket
    };

    void handleRequest(QTcpSocket *socket, const HttpRequest &request);
    void joinStream(QTcpSocket *socket);
    void handleAddSource(QTcpSocket *socket, const HttpRequest &request);
    void handleRemoveSource(QTcpSocket *socket, const HttpRequest &request);
    void handleSwitch(QTcpSocket *socket, const HttpRequest &request);
    void handleRecord(QTcpSocket *socket);
    void sendStatus(QTcpSocket *socket);
    void sendJsonResponse(QTcpSocket *socket, int status, const QByteArray &body);
    void sendJsonError(QTcpSocket *socket, int status, const QString &message);
    void sendPage(QTcpSocket *socket);
    void sendPairingHint(QTcpSocket *socket, bool staleKey);
    void sendPreflight(QTcpSocket *socket);
    bool hasValidKey(const HttpRequest &request, bool cookieCounts);
    void sendError(QTcpSocket *socket, const QByteArray &statusLine);
    void finish(QTcpSocket *socket, const QByteArray &response);
    void forgetConnection(QTcpSocket *socket);
    void updateNetworkInfo();
    void generateQrCode();
    // "Access-Control-Allow-Origin" for the request's own origin, or nothing.
    QByteArray corsHeaders() const;

    QPointer<QTcpServer> m_tcpServer;
    MjpegStream m_stream;
    QHash<QTcpSocket *, std::shared_ptr<Connection>> m_connections;
    IRemoteBackend *m_backend = nullptr;
    bool m_isRunning = false;
    QString m_serverUrl;
    QString m_localIp;
    int m_port = 8080;
    QString m_qrCodeDataUrl;
    PairingKey m_pairingKey;
    QByteArray m_answerOrigin; // Origin of the request being answered, when it is this server's
};
