// The remote control server on a real loopback port: routes, replies, the
// command rules, request assembly limits, the pairing key, origin and host
// checks, port retry and the preview stream.
#include "FakeRemoteBackend.h"
#include "HttpTestClient.h"
#include "QrDecode.h"

#include "remote/RemoteControlServer.h"

#include <QHostInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace HttpTestClient;

namespace {

// Every text logged while a test runs ends up here, so tests can look for exact server log lines.
// init clears it, so each test sees only its own messages.
QStringList g_messages;
// The message handler that init installs and cleanup removes. It drops the message type and
// context and keeps only the text.
void collect(QtMsgType, const QMessageLogContext &, const QString &text) { g_messages << text; }

// The key of every server in this test unless a case says otherwise.
const QByteArray kKey = "korvex-test-key_0123456789abcdefABCDEF";
// The key as a complete header line, trailing CRLF included, so it can be spliced into a request
// head between other header lines.
const QByteArray kKeyHeader = "X-Korvex-Key: " + kKey + "\r\n";

QByteArray get(const QByteArray &target, const QByteArray &extraHeaders = {}, const QByteArray &method = "GET")
{
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kKeyHeader + extraHeaders + "\r\n";
}

// The key header and JSON type come first, then the extra headers, then Content-Length.
// Content-Length is computed from the body, so a body of "{}" gives "Content-Length: 2" and an
// empty body gives 0.
QByteArray post(const QByteArray &target, const QByteArray &body, const QByteArray &extraHeaders = {})
{
    return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kKeyHeader + "Content-Type: application/json\r\n"
        + extraHeaders + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// A request without the key unless its headers bring one.
QByteArray bare(const QByteArray &method, const QByteArray &target, const QByteArray &headers = {})
{
    // The Host header keeps the literal text "PORT". Callers replace it with the real port, and in
    // the rules table also replace "KEY" with the key. Without that step the server sees the
    // placeholder itself.
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n" + headers + "\r\n";
}

// Value of a response header, or a null array.
QByteArray responseHeader(const QByteArray &response, const QByteArray &name)
{
    // Only the head is searched, so a body that happens to contain "Name: value" text is never
    // mistaken for a header.
    const QByteArray head = response.left(response.indexOf("\r\n\r\n"));
    // Splitting on '\n' alone leaves a trailing '\r' on each line, which trimmed() removes. The
    // status line has no colon, and "colon > 0" skips lines that start with one. Names match
    // case-insensitively, and the first match wins.
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    // A null array signals the header is missing. Tests compare against a null QByteArray, or use
    // isNull(), to assert the header was not sent.
    return {};
}

QString decodeQrDataUrl(const QString &dataUrl)
{
    // The data URL looks like "data:image/png;base64,<payload>". section() takes everything after
    // the first comma, which is then base64-decoded, loaded as a PNG and read back as QR text.
    const QByteArray png = QByteArray::fromBase64(dataUrl.section(QLatin1Char(','), 1).toLatin1());
    return decodeQr(QImage::fromData(png, "PNG"));
}

// KORVEX_REMOTE_KEY unset for one scope, set again after it.
struct WithoutEnvironmentKey
{
    // Removing the variable makes the server fall back to the settings store or to a newly
    // generated key.
    WithoutEnvironmentKey() { qunsetenv("KORVEX_REMOTE_KEY"); }
    // Restores the value initTestCase set, not whatever was there before, so later tests and init
    // find the test key again. Declare the guard first in a test so it is destroyed after the
    // servers that test creates.
    ~WithoutEnvironmentKey() { qputenv("KORVEX_REMOTE_KEY", kKey); }
};

// A body that is not a JSON object yields an empty object, so value() lookups on it give
// undefined, toInt() gives 0 and toBool() gives false.
QJsonObject json(const QByteArray &response)
{
    return QJsonDocument::fromJson(body(response)).object();
}

} // namespace

// QtTest runs each private slot as a test, with init before it and cleanup after. Every test
// therefore gets a fresh backend and a freshly started server on its own port. Rows of a _data
// slot run the test once per row, each with its own init and cleanup.
class TestRemoteServer : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so cleanup can destroy the server, closing its port and connections before
    // the next test's init starts another.
    std::unique_ptr<RemoteControlServer> server;
    // Lives as long as the test object. The server keeps only its address through setBackend, so
    // it is refilled by assignment, never replaced, and the address stays valid.
    FakeRemoteBackend backend;
    // The port init chose and the running server reported. Tests that talk to the init server
    // connect here.
    quint16 port = 0;

    // The cameras the recorder lists: the only links add_source accepts.
    void resetBackend()
    {
        // Assigning a fresh object clears the recorded calls and all state but keeps the address
        // the server holds.
        backend = FakeRemoteBackend();
        // One camera, /dev/video7, lists a compressed MJPEG format and an uncompressed YUY2
        // format, both 1920x1080 at 30 fps. Two more cameras, "x" and "y", list no formats. The
        // add_source tests rely on this: MJPEG is known only for /dev/video7, YUY2 cannot be
        // recorded as the camera's own stream, and "/dev/sda" is an unknown link.
        backend.inventory = R"({"audioDevices":[],"videoDevices":[{"formats":[)"
                            R"({"compressed":true,"formatName":"MJPEG","fps":30,"height":1080,"width":1920},)"
                            R"({"compressed":false,"formatName":"YUY2","fps":30,"height":1080,"width":1920}],)"
                            R"("link":"/dev/video7","name":"Capture"},)"
                            R"({"formats":[],"link":"x","name":"X"},{"formats":[],"link":"y","name":"Y"}]})";
    }

private slots:
    // Runs once, before any server exists, so every server built in this test object takes kKey as
    // its pairing key. The exceptions are the cases that clear the variable through
    // WithoutEnvironmentKey.
    void initTestCase() { qputenv("KORVEX_REMOTE_KEY", kKey); }

    // The order matters. The handler goes in before the server is built, so startup logs are
    // captured. The backend is reset before it is linked. The port is checked before the server
    // starts.
    void init()
    {
        g_messages.clear();
        qInstallMessageHandler(collect);
        resetBackend();
        server = std::make_unique<RemoteControlServer>();
        server->setBackend(&backend);
        port = freePortPair();
        QVERIFY(port != 0);
        // startServer listens synchronously: isRunning() and port() are already correct on the
        // next line, with no event loop turn in between.
        server->startServer(port);
        QVERIFY(server->isRunning());
        QCOMPARE(server->port(), int(port));
    }

    // The server is destroyed while the handler is still installed, so whatever it logs while
    // shutting down still goes into g_messages and not to the console.
    void cleanup()
    {
        server.reset();
        qInstallMessageHandler(nullptr);
    }

    // Uses its own server rather than init's one, so every signal is connected before startServer
    // and the full order of emissions is observed.
    void startEmitsInOrderAndLogs()
    {
        QStringList order;
        RemoteControlServer other;
        // Each pair holds a signal pointer and a short label. The no-argument lambda is accepted
        // for every signal, because Qt lets a slot take fewer arguments than the signal carries.
        for (auto [signal, name] : {std::pair{&RemoteControlServer::serverStateChanged, "state"},
                                    std::pair{&RemoteControlServer::serverUrlChanged, "url"},
                                    std::pair{&RemoteControlServer::localIpChanged, "ip"},
                                    std::pair{&RemoteControlServer::portChanged, "port"},
                                    std::pair{&RemoteControlServer::clientCountChanged, "clients"},
                                    std::pair{&RemoteControlServer::qrCodeDataUrlChanged, "qr"},
                                    std::pair{&RemoteControlServer::pairingUrlChanged, "pairing"}}) {
            const QString label = QString::fromLatin1(name);
            // The label is captured by value, since the loop variable changes. order is declared
            // before other, so it is still alive while other's connections exist.
            connect(&other, signal, this, [&order, label] { order << label; });
        }
        const quint16 p = freePortPair();
        other.startServer(p);
        // The QR code comes first, before the state change, so a UI reacting to serverStateChanged
        // already finds the new image. pairingUrlChanged comes last.
        QCOMPARE(order, (QStringList{"qr", "state", "url", "ip", "port", "clients", "pairing"}));
        QCOMPARE(other.serverUrl(), QStringLiteral("http://%1:%2/").arg(other.localIp()).arg(p));
        QCOMPARE(other.pairingUrl(), other.serverUrl() + "?key=" + kKey);
        QVERIFY(other.qrCodeDataUrl().startsWith("data:image/png;base64,"));
        // The QR code holds the link with the key: scanning it pairs the phone.
        QCOMPARE(decodeQrDataUrl(other.qrCodeDataUrl()), other.pairingUrl());
        // The URL appears in double quotes because a QString streamed into qDebug is quoted.
        QVERIFY(g_messages.contains(QStringLiteral("[RemoteControlServer] Online at: \"%1\"").arg(other.pairingUrl())));
        order.clear();
        other.stopServer();
        // Stopping emits only the state and client count. The URL, port, QR code and pairing link
        // signals stay silent because those values do not change.
        QCOMPARE(order, (QStringList{"state", "clients"}));
        QVERIFY(g_messages.contains("[RemoteControlServer] Stopped."));
        QVERIFY(!other.isRunning());
        QCOMPARE(other.port(), int(p)); // the address stays for the dialog
    }

    // The whole response is compared byte for byte. Content-Length 13 is the length of the body
    // "404 Not Found", and every reply closes its connection.
    void notFoundIsExact()
    {
        QCOMPARE(exchange(port, get("/nothing")),
                 QByteArray("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 13\r\n"
                            "Connection: close\r\n\r\n404 Not Found"));
    }

    void pageAndJsonHeaders()
    {
        // bare carries no key header, so the page is reached through the ?key= query alone. The
        // page route accepts the key there.
        const QByteArray page = exchange(port, bare("GET", "/index.html?key=" + kKey).replace("PORT", QByteArray::number(port)));
        QVERIFY(page.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"));
        QVERIFY(body(page).contains("<title>Korvex Studio - Remote</title>"));
        // The length is derived from the body actually received, so the header must match the real
        // size and be followed directly by Connection: close and the blank line.
        QVERIFY(page.contains("Content-Length: " + QByteArray::number(body(page).size()) + "\r\nConnection: close\r\n\r\n"));
        QVERIFY(!body(page).contains("src=\"http")); // self-contained
        // The page keeps the key in a cookie no script can read and no other site sends.
        QCOMPARE(responseHeader(page, "Set-Cookie"),
                 "korvex_key=" + kKey + "; Path=/; Max-Age=31536000; HttpOnly; SameSite=Strict");
        QCOMPARE(responseHeader(page, "X-Frame-Options"), QByteArray("DENY"));
        QCOMPARE(responseHeader(page, "Referrer-Policy"), QByteArray("no-referrer"));
        // The page never carries a CORS header, even for a keyed request.
        QVERIFY(responseHeader(page, "Access-Control-Allow-Origin").isNull());

        const QByteArray status = exchange(port, get("/api/sources"));
        QVERIFY(status.startsWith("HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n"));
        // No Origin header in the request means no Access-Control-Allow-Origin in the reply. The
        // header is echoed only for the page's own origin, as the rules table shows.
        QVERIFY(responseHeader(status, "Access-Control-Allow-Origin").isNull()); // no Origin, no CORS
        QCOMPARE(responseHeader(status, "Content-Length").toInt(), int(body(status).size()));

        // The devices file is the backend's inventory passed through byte for byte, with no
        // parsing or re-serialising.
        QCOMPARE(body(exchange(port, get("/devices_info.json"))), backend.inventory);
    }

    void requestSplitAcrossWrites()
    {
        // Each piece is written separately. The cuts fall inside the path and inside the Host
        // header name, so the server has to buffer until the blank line before reading any of it.
        const QByteArray response = exchange(port, {"GET /api/st", "atus HTTP/1.1\r\nHo", "st: 127.0.0.1\r\n", kKeyHeader, "\r\n"});
        QCOMPARE(statusLine(response), QByteArray("HTTP/1.1 200 OK"));
        // The status document always lists four channels, whatever cameras are set.
        QCOMPARE(json(response).value("channels").toArray().size(), 4);
    }

    // A body that arrives after its head is the request's body, never a
    // request of its own: channel 1 must not be cleared by an empty link.
    void bodyArrivingLateIsKept()
    {
        // Sent in two parts after the head, cut at byte 20. That cut lands inside the JSON, so the
        // channel id and link are only readable once the server has collected Content-Length
        // bytes.
        const QByteArray body = R"J({"channelId":3,"deviceLink":"/dev/video7","width":1280,"height":720,"framerate":59.94,"colorRange":"Full (0-255 PC)","channelName":"Stage"})J";
        const QByteArray head = "POST /api/add_source HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kKeyHeader + "X-Operator: \xc4\x8c\xc4\x87\r\n"
                                "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
        const QByteArray response = exchange(port, {head, body.left(20), body.mid(20)}, 60);
        QCOMPARE(json(response).value("channelId").toInt(), 3);
        // The backend records calls as text. The first one carries channel, link, width, height,
        // frame rate and colour range in this order, with 59.94 kept as given.
        QCOMPARE(backend.calls.first(), QString("setCameraForChannel 3 \"/dev/video7\" 1280 720 59.94 \"Full (0-255 PC)\""));
        QVERIFY(backend.calls.contains("setChannelName 3 \"Stage\""));
        QCOMPARE(backend.active, 3); // nothing was active yet
        // Had the head been handled alone, with an empty body, no channel id would be given. This
        // loop makes sure no call ever touched channel 1.
        for (const QString &call : std::as_const(backend.calls))
            QVERIFY2(!call.startsWith("setCameraForChannel 1"), qPrintable(call));
    }

    void switchRules_data()
    {
        // Each row gives the request, the active source expected afterwards, and whether the
        // "Switched active source" log line should appear.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("logged");
        QTest::newRow("query id=3") << get("/api/switch?id=3") << 3 << true;
        QTest::newRow("json body id 2") << post("/api/switch", R"({"id":2})") << 2 << true;
        // An object with no id selects channel 1.
        QTest::newRow("empty object selects 1") << post("/api/switch", "{}") << 1 << true;
        QTest::newRow("query wins over body") << post("/api/switch?id=4", R"({"id":2})") << 4 << true;
        // 7 lies outside the channels, so the active source stays at the 2 that switchRules sets
        // before each row, and nothing is logged.
        QTest::newRow("id 7 changes nothing") << get("/api/switch?id=7") << 2 << false;
        QTest::newRow("not a number") << get("/api/switch?id=abc") << 2 << false;
    }

    void switchRules()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, expected);
        QFETCH(bool, logged);
        // Every row starts from source 2 while recording, so rows that change nothing still show
        // 2. The reply's isRecording must show the backend's recording state, not a default.
        backend.active = 2;
        backend.recording = true;
        const QJsonObject reply = json(exchange(port, request));
        QCOMPARE(backend.active, expected);
        QCOMPARE(reply.value("activeSourceId").toInt(), expected);
        QCOMPARE(reply.value("isRecording").toBool(), true);
        // For rows that change nothing, expected is 2, so this checks that no switch to 2 was
        // logged.
        QCOMPARE(g_messages.contains(QStringLiteral("[RemoteControlServer] Switched active source to: %1").arg(expected)), logged);
    }

    // GET and POST toggle (button devices send GET); a CORS preflight never does.
    void recordTogglesForGetAndPost()
    {
        // The backend starts out not recording. The first GET starts a take (true) and the POST
        // stops it (false).
        QCOMPARE(json(exchange(port, get("/api/record"))).value("isRecording").toBool(), true);
        QCOMPARE(json(exchange(port, post("/api/record", {}))).value("isRecording").toBool(), false);
        QCOMPARE(statusLine(exchange(port, get("/api/record", {}, "OPTIONS"))), QByteArray("HTTP/1.1 204 No Content"));
        // Exactly two calls: the OPTIONS request reached no recorder method.
        QCOMPARE(backend.calls, (QStringList{"startRecording", "stopRecording"}));
    }

    void addSourceQueryOverBody()
    {
        // The query's channelId 2 wins over the body's 4. The body still supplies deviceLink,
        // which the query lacks, so query and body fields are merged.
        const QJsonObject reply = json(exchange(port, post("/api/add_source?channelId=2", R"({"channelId":4,"deviceLink":"x"})")));
        QCOMPARE(reply, (QJsonObject{{"status", "ok"}, {"channelId", 2}}));
        // With no size, rate or range given, the call uses 1920x1080, 30 fps and "Default".
        QCOMPARE(backend.calls.first(), QString("setCameraForChannel 2 \"x\" 1920 1080 30 \"Default\""));

        backend.calls.clear();
        // Channel 9 lies outside the four channels. The reply still says ok and echoes 9, but no
        // backend method is called.
        const QByteArray outside = exchange(port, get("/api/add_source?channelId=9&deviceLink=y"));
        QCOMPARE(body(outside), QByteArray(R"({"channelId":9,"status":"ok"})"));
        QVERIFY(backend.calls.isEmpty());
    }

    // The format by name and the "Record as" choice: what the camera lists
    // and allows is applied; anything else is refused and changes nothing.
    void addSourceFormatAndRecordAs_data()
    {
        // Each row gives the request, a refusal text the backend will return (empty for none), the
        // status line expected, the single setCameraForChannel call expected, and the error text.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("refusal"); // the recorder's own refusal
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QString>("call");    // the one setCameraForChannel call, empty for none
        QTest::addColumn<QString>("error");   // what the error reply says, empty for a success
        const QByteArray ok = "HTTP/1.1 200 OK", bad = "HTTP/1.1 400 Bad Request";
        // The part every accepted call shares: channel 2, the listed camera, and the default size,
        // rate and range. The rows append the format and "Record as" parts to it.
        const QString head = QStringLiteral("setCameraForChannel 2 \"/dev/video7\" 1920 1080 30 \"Default\"");
        QTest::newRow("camera's own MJPEG")
            << post("/api/add_source", R"({"channelId":2,"deviceLink":"/dev/video7","formatName":"MJPEG","recordAs":"camera"})")
            << "" << ok << head + R"( format "MJPEG" recordAs "camera")" << "";
        QTest::newRow("raw format encoded")
            << post("/api/add_source", R"({"channelId":2,"deviceLink":"/dev/video7","formatName":"YUY2","recordAs":"encode"})")
            << "" << ok << head + R"( format "YUY2" recordAs "encode")" << "";
        QTest::newRow("format alone keeps the choice")
            << post("/api/add_source", R"({"channelId":2,"deviceLink":"/dev/video7","formatName":"MJPEG"})")
            << "" << ok << head + R"( format "MJPEG")" << "";
        QTest::newRow("in the query")
            << get("/api/add_source?channelId=2&deviceLink=/dev/video7&formatName=MJPEG&recordAs=camera")
            << "" << ok << head + R"( format "MJPEG" recordAs "camera")" << "";
        QTest::newRow("unknown format")
            << post("/api/add_source", R"({"channelId":2,"deviceLink":"/dev/video7","formatName":"H264"})")
            << "" << bad << "" << R"(unknown format "H264": the camera lists no such format)";
        // "x" lists no formats, so MJPEG is unknown for it even though /dev/video7 lists it. A
        // format is checked against the chosen camera only.
        QTest::newRow("a format of another camera")
            << post("/api/add_source", R"({"channelId":2,"deviceLink":"x","formatName":"MJPEG"})")
            << "" << bad << "" << R"(unknown format "MJPEG": the camera lists no such format)";
        QTest::newRow("camera's own of a raw format")
            << post("/api/add_source", R"({"channelId":2,"deviceLink":"/dev/video7","formatName":"YUY2","recordAs":"camera"})")
            << "" << bad << ""
            << R"(recordAs "camera" needs a compressed format: "YUY2" gives raw pictures, which are always encoded)";
        QTest::newRow("camera's own without a format")
            << post("/api/add_source", R"({"channelId":2,"deviceLink":"/dev/video7","recordAs":"camera"})")
            << "" << bad << "" << R"(recordAs "camera" needs a compressed formatName (MJPEG or H.264))";
        QTest::newRow("another word")
            << post("/api/add_source", R"({"channelId":2,"deviceLink":"/dev/video7","formatName":"MJPEG","recordAs":"copy"})")
            << "" << bad << "" << R"(recordAs must be "encode" or "camera")";
        // All checks pass, so the call reaches the backend and is recorded. The backend's refusal
        // comes back as 409 Conflict, with the backend's own text as the error.
        QTest::newRow("the recorder refuses")
            << post("/api/add_source", R"({"channelId":2,"deviceLink":"/dev/video7","formatName":"MJPEG","recordAs":"camera"})")
            << "\"Record as\" cannot change during a take" << QByteArray("HTTP/1.1 409 Conflict")
            << head + R"( format "MJPEG" recordAs "camera")" << R"("Record as" cannot change during a take)";
    }
    void addSourceFormatAndRecordAs()
    {
        QFETCH(QByteArray, request);
        QFETCH(QString, refusal);
        QFETCH(QByteArray, status);
        QFETCH(QString, call);
        QFETCH(QString, error);
        // Channel 2 first gets a running 640x480 camera named "Side". A refused request can then
        // be seen to leave that camera, size, format and choice alone.
        backend.runCamera(2, 640, 480, "Side");
        backend.refusal = refusal;
        const QByteArray response = exchange(port, request);
        QVERIFY2(response.startsWith(status + "\r\n"), response.constData());
        // value(0) gives an empty string when no call was made, which matches the empty call
        // column of the rows refused before the backend.
        QCOMPARE(backend.calls.value(0), call);
        // Array index 1 is channel 2, because channel ids start at 1.
        const QJsonObject channel = json(exchange(port, get("/api/status"))).value("channels")[1].toObject();
        if (error.isEmpty()) {
            QCOMPARE(json(response).value("status").toString(), QStringLiteral("ok"));
            QCOMPARE(channel.value("deviceLink").toString(), QStringLiteral("/dev/video7"));
            QCOMPARE(channel.value("width").toInt(), 1920);
            return;
        }
        QCOMPARE(json(response).value("error").toString(), error);
        // refused: the channel keeps its camera, size and choice
        QCOMPARE(backend.calls.filter("setChannelName").size() + backend.calls.filter("setActiveSourceId").size(), 0);
        // /dev/video1 is the link runCamera gave channel 2 in this test.
        QCOMPARE(channel.value("deviceLink").toString(), QStringLiteral("/dev/video1"));
        QCOMPARE(channel.value("width").toInt(), 640);
        QCOMPARE(channel.value("formatName").toString(), QString());
        QCOMPARE(channel.value("recordAs").toString(), QStringLiteral("encode"));
    }

    void removeSource_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QStringList>("calls");
        // With no channelId there is no call, yet the reply is still {"status":"ok"}, as
        // removeSource checks for every row.
        QTest::newRow("nothing given") << get("/api/remove_source") << QStringList{};
        QTest::newRow("query") << get("/api/remove_source?channelId=3") << QStringList{"removeCameraFromChannel 3"};
        QTest::newRow("body") << post("/api/remove_source", R"({"channelId":2})") << QStringList{"removeCameraFromChannel 2"};
        // 5 lies outside channels 1..4, so nothing is removed and the reply is still ok.
        QTest::newRow("outside 1..4") << get("/api/remove_source?channelId=5") << QStringList{};
    }

    void removeSource()
    {
        QFETCH(QByteArray, request);
        QFETCH(QStringList, calls);
        QCOMPARE(body(exchange(port, request)), QByteArray(R"({"status":"ok"})"));
        QCOMPARE(backend.calls, calls);
    }

    void requestLineWithoutTargetGetsNoAnswer()
    {
        // A raw socket is used because exchange waits for an answer, and this request gets none.
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000));
        // A request line with only a method. The server neither answers it nor closes the
        // connection within the 400 ms that follow.
        socket.write("GET\r\n\r\n");
        QTest::qWait(400);
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        QCOMPARE(socket.bytesAvailable(), 0);
    }

    void statusDocument()
    {
        // Name and active state also come from the model. Channel 2 gets its name from there, and
        // channel 4 is active and lost without any running camera.
        backend.modelNames[2] = "Wide";
        backend.modelActive[4] = true;
        backend.lost[4] = true;
        backend.runCamera(1, 1920, 1080, "Front");
        // A float 29.97 widened to double prints as 29.969999313354492 in the JSON, which is the
        // text the prefix check expects.
        backend.cameras[1].framerate = 29.97f;
        backend.cameras[1].formatName = "MJPEG";
        backend.cameras[1].recordAs = "camera";
        // A camera that was assigned but does not run is not live on the phone.
        backend.cameras[3].link = "/dev/video9";
        backend.active = 1;
        // What the take recorded of channel 1's camera, and the whole take's losses.
        backend.recorded[1] = {29.5, 295, 300, 5, 2, 3, true};
        backend.dropped = 7;
        backend.warning = "Encoder falling behind: CAM 1";
        backend.notice = "Disk almost full";
        // The whole seconds are kept: 754.6 becomes 754, truncated rather than rounded up to 755.
        backend.diskSecondsLeft = 754.6; // whole seconds on the phone
        backend.programRecording = true;
        const QByteArray doc = body(exchange(port, get("/api/status")));
        // A byte-level check works because QJsonObject keeps its keys sorted, so every object is
        // written in alphabetical key order. activeVideoCount 2 counts channels 1 and 4.
        QVERIFY2(doc.startsWith(R"({"activeSourceId":1,"activeVideoCount":2,"channels":[{"active":true,"colorRange":"Default","deviceLink":"/dev/video0","encoderFallingBehind":true,"encoderQueue":3,"formatName":"MJPEG","framerate":29.969999313354492,"framesDelivered":295,"framesDropped":2,"framesRepeated":5,"framesWritten":300,"height":1080,"id":1,"name":"Front","recordAs":"camera","recordingFps":29.5,"signalLost":false,"width":1920},)"), doc.constData());
        const QJsonArray channels = QJsonDocument::fromJson(doc).object().value("channels").toArray();
        QCOMPARE(channels.at(1).toObject().value("name").toString(), QString("Wide"));
        QCOMPARE(channels.at(1).toObject().value("active").toBool(), false);
        QCOMPARE(channels.at(2).toObject().value("active").toBool(), false);
        QCOMPARE(channels.at(2).toObject().value("name").toString(), QString("Camera 3"));
        QCOMPARE(channels.at(3).toObject().value("active").toBool(), true);
        // Channel 4's camera was lost: still listed as active, flagged.
        QCOMPARE(channels.at(3).toObject().value("signalLost").toBool(), true);
        QCOMPARE(channels.at(1).toObject().value("signalLost").toBool(), false);
        // The end of the document shows the backend's defaults, such as volume 0.75, 30 fps and
        // session name "Session". isRecording stays false even while programRecording is true.
        QVERIFY2(doc.endsWith(R"(],"countdownSeconds":0,"currentFps":0,"diskSecondsLeft":754,"droppedFrames":7,"isArming":false,"isRecording":false,"masterVolume":0.75,"programRecording":true,"recordingNotice":"Disk almost full","recordingWarning":"Encoder falling behind: CAM 1","selectedGlobalFps":30,"sessionName":"Session","timecode":"00:00:00"})"), doc.constData());
        QCOMPARE(channels.at(1).toObject().value("framesWritten").toInt(), 0); // no camera in the take
        // a channel without a camera is encoded, in no format
        QCOMPARE(channels.at(2).toObject().value("recordAs").toString(), QStringLiteral("encode"));
        QCOMPARE(channels.at(2).toObject().value("formatName").toString(), QString());

        // Assigned in place, so the server still reads this same object. With modelLinked false,
        // the model's names and active flags no longer apply.
        backend = FakeRemoteBackend();
        backend.modelLinked = false;
        const QJsonObject empty = json(exchange(port, get("/api/status")));
        QCOMPARE(empty.value("activeVideoCount").toInt(), 0);
        // Outside a take the time left is not known: null, not a made-up figure.
        QVERIFY(empty.contains("diskSecondsLeft"));
        QVERIFY(empty.value("diskSecondsLeft").isNull());
        // With nothing linked, each channel falls back to "Camera N", numbered from 1, and to
        // inactive.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(empty.value("channels")[i]["name"].toString(), QStringLiteral("Camera %1").arg(i + 1));
            QCOMPARE(empty.value("channels")[i]["active"].toBool(), false);
        }
    }

    void sizeLimits_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QByteArray>("status");
        // The head never reaches a blank line. The server has to stop reading on size alone, after
        // more than 16 KiB of head.
        QTest::newRow("head over 16 KiB") << QList<QByteArray>{"GET /api/status HTTP/1.1\r\nX-Pad: " + QByteArray(17 * 1024, 'a')}
                                          << QByteArray("HTTP/1.1 413 Payload Too Large");
        // One byte over 1 MiB, refused on the Content-Length header alone; only "{" of the body is
        // ever sent. This row, and the unreadable-length row, carry no key, yet they get 413 and
        // 400, not 401. The size checks therefore come before the key check.
        QTest::newRow("body over 1 MiB") << QList<QByteArray>{"POST /api/switch HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1048577\r\n\r\n{"}
                                         << QByteArray("HTTP/1.1 413 Payload Too Large");
        // Exactly 1048576 spaces pass, and the id is taken from the query, since the body holds no
        // JSON.
        QTest::newRow("body of exactly 1 MiB") << QList<QByteArray>{"POST /api/switch?id=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + kKeyHeader + "Content-Length: 1048576\r\n\r\n",
                                                                    QByteArray(1024 * 1024, ' ')}
                                               << QByteArray("HTTP/1.1 200 OK");
        QTest::newRow("unreadable length") << QList<QByteArray>{"POST /api/switch HTTP/1.1\r\nContent-Length: ten\r\n\r\n"}
                                           << QByteArray("HTTP/1.1 400 Bad Request");
    }

    void sizeLimits()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, status);
        const QByteArray response = exchange(port, pieces);
        QCOMPARE(statusLine(response), status);
        // Any refused request must not have reached the backend.
        if (!status.contains("200"))
            QVERIFY(backend.calls.isEmpty());
    }

    void idleConnectionIsClosed()
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000));
        // No blank line ever follows, so the request stays unfinished and the connection idle.
        socket.write("GET /api/status HTTP/1.1\r\n"); // never finished
        QTest::qWait(8000);
        // Still open after 8 s and closed within the next 4 s, so the idle limit falls between
        // those two marks.
        QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
        QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 4000));
        // The closed connection is also dropped from the server's own count.
        QCOMPARE(server->openConnectionCount(), 0);
    }

    void connectionCaps()
    {
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        // These sockets connect and send nothing, so each one holds a connection slot.
        for (int i = 0; i < RemoteControlServer::maxConnections; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
        }
        QVERIFY(QTest::qWaitFor([&] { return server->openConnectionCount() == RemoteControlServer::maxConnections; }, 5000));
        QTcpSocket extra;
        extra.connectToHost(QStringLiteral("127.0.0.1"), port);
        // A connection beyond the cap is accepted by the operating system, then closed by the
        // server, without changing the count.
        QVERIFY(QTest::qWaitFor([&] { return extra.state() == QAbstractSocket::UnconnectedState; }, 3000));
        QCOMPARE(server->openConnectionCount(), RemoteControlServer::maxConnections);
        // Destroying the sockets closes them, and the server frees every slot.
        idle.clear();
        QVERIFY(QTest::qWaitFor([&] { return server->openConnectionCount() == 0; }, 3000));

        // Viewers have their own cap.
        std::vector<std::unique_ptr<QTcpSocket>> viewers;
        // Opens one viewer more than the cap. If the cap were 3, wanted would run 1, 2, 3, 3, and
        // the fourth viewer would be turned away.
        for (int i = 0; i <= RemoteControlServer::maxStreamViewers; ++i) {
            viewers.push_back(std::make_unique<QTcpSocket>());
            viewers.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
            QVERIFY(viewers.back()->waitForConnected(3000));
            viewers.back()->write(get("/stream.mjpg"));
            const int wanted = std::min(i + 1, RemoteControlServer::maxStreamViewers);
            // A stream viewer no longer counts as an open connection (count 0). It counts as a
            // client instead, so the two caps are separate.
            QVERIFY(QTest::qWaitFor([&] { return server->clientCount() == wanted && server->openConnectionCount() == 0; }, 3000));
        }
        QVERIFY(QTest::qWaitFor([&] { return viewers.back()->state() == QAbstractSocket::UnconnectedState; }, 3000));
        QCOMPARE(server->clientCount(), RemoteControlServer::maxStreamViewers);
    }

    void originAndHost_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        // Whether the record route toggled, starting from not recording. Rows for the status route
        // expect false even when allowed.
        QTest::addColumn<bool>("toggled");
        QTest::newRow("no origin") << QByteArray("POST /api/record HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\n\r\n") << QByteArray("HTTP/1.1 200 OK") << true;
        QTest::newRow("own page") << QByteArray("POST /api/record HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nOrigin: http://127.0.0.1:PORT\r\n\r\n") << QByteArray("HTTP/1.1 200 OK") << true;
        QTest::newRow("other site") << QByteArray("POST /api/record HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nOrigin: http://evil.example\r\n\r\n") << QByteArray("HTTP/1.1 403 Forbidden") << false;
        QTest::newRow("other port") << QByteArray("POST /api/record HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nOrigin: http://127.0.0.1:9\r\n\r\n") << QByteArray("HTTP/1.1 403 Forbidden") << false;
        // The "null" origin that browsers send from sandboxed or file pages is refused like any
        // other site.
        QTest::newRow("opaque origin") << QByteArray("POST /api/record HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nOrigin: null\r\n\r\n") << QByteArray("HTTP/1.1 403 Forbidden") << false;
        QTest::newRow("status from other site") << QByteArray("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:PORT\r\nOrigin: http://evil.example\r\n\r\n") << QByteArray("HTTP/1.1 403 Forbidden") << false;
        QTest::newRow("rebound host name") << QByteArray("GET /api/status HTTP/1.1\r\nHost: evil.example:PORT\r\n\r\n") << QByteArray("HTTP/1.1 403 Forbidden") << false;
        // Even an Origin that matches the Host is refused when the host name is not one the server
        // answers to.
        QTest::newRow("rebound host, same origin") << QByteArray("POST /api/record HTTP/1.1\r\nHost: evil.example:PORT\r\nOrigin: http://evil.example:PORT\r\n\r\n") << QByteArray("HTTP/1.1 403 Forbidden") << false;
        QTest::newRow("localhost") << QByteArray("POST /api/record HTTP/1.1\r\nHost: localhost:PORT\r\nOrigin: http://localhost:PORT\r\n\r\n") << QByteArray("HTTP/1.1 200 OK") << true;
        // The machine's own host name, as Qt reports it, is accepted.
        QTest::newRow("machine name") << QByteArray("GET /api/record HTTP/1.1\r\nHost: " + QHostInfo::localHostName().toLatin1() + ":PORT\r\n\r\n") << QByteArray("HTTP/1.1 200 OK") << true;
        // An IPv6 loopback literal in brackets is an accepted host. The row uses the status route,
        // so nothing toggles.
        QTest::newRow("IPv6 literal") << QByteArray("GET /api/status HTTP/1.1\r\nHost: [::1]:PORT\r\n\r\n") << QByteArray("HTTP/1.1 200 OK") << false;
    }

    void originAndHost()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        QFETCH(bool, toggled);
        // After the port is filled in, the key header is spliced in before the final blank line.
        // Every row is then keyed, and only the host and origin checks can decide the outcome.
        request.replace("PORT", QByteArray::number(port));
        request.replace("\r\n\r\n", "\r\n" + kKeyHeader + "\r\n");
        QCOMPARE(statusLine(exchange(port, request)), status);
        QCOMPARE(backend.recording, toggled);
    }

    // What the server refuses and what it lets through, over a real socket.
    // "KEY" stands for the right key, "PORT" for the server's port; calls
    // lists what reached the recorder.
    void pairingAndSiteRules_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QStringList>("calls");
        // The Access-Control-Allow-Origin value expected: the page's own origin, or null when the
        // header must be absent.
        QTest::addColumn<QByteArray>("allowOrigin"); // null: no CORS header at all

        const QStringList none;
        const QStringList toggled{"startRecording"};
        const QByteArray noCors;
        const QByteArray own = "http://127.0.0.1:PORT";
        // Swapping 'k' for 'K' changes the key's text but not its length, so a check that compares
        // length alone would let it through.
        const QByteArray wrongKey = QByteArray(kKey).replace('k', 'K'); // same length, one letter differs
        const QByteArray ok = "HTTP/1.1 200 OK", unauthorized = "HTTP/1.1 401 Unauthorized",
                         forbidden = "HTTP/1.1 403 Forbidden", preflight = "HTTP/1.1 204 No Content";

        QTest::newRow("no key: status") << bare("GET", "/api/status") << unauthorized << none << noCors;
        QTest::newRow("no key: record") << bare("POST", "/api/record") << unauthorized << none << noCors;
        QTest::newRow("no key: devices") << bare("GET", "/api/devices") << unauthorized << none << noCors;
        QTest::newRow("no key: switch") << bare("GET", "/api/switch?id=2") << unauthorized << none << noCors;
        QTest::newRow("no key: add source") << bare("GET", "/api/add_source?channelId=2&deviceLink=x") << unauthorized << none << noCors;
        QTest::newRow("no key: remove source") << bare("GET", "/api/remove_source?channelId=1") << unauthorized << none << noCors;
        QTest::newRow("no key: stream") << bare("GET", "/stream.mjpg") << unauthorized << none << noCors;
        QTest::newRow("wrong key in header") << bare("POST", "/api/record", "X-Korvex-Key: " + wrongKey + "\r\n") << unauthorized << none << noCors;
        // The first 30 characters of the key must not be enough.
        QTest::newRow("key prefix") << bare("POST", "/api/record", "X-Korvex-Key: " + kKey.left(30) + "\r\n") << unauthorized << none << noCors;
        QTest::newRow("empty key") << bare("GET", "/api/record?key=") << unauthorized << none << noCors;
        QTest::newRow("wrong key in query") << bare("GET", "/api/record?key=" + wrongKey) << unauthorized << none << noCors;
        QTest::newRow("wrong key in cookie") << bare("GET", "/api/record", "Cookie: korvex_key=" + wrongKey + "\r\n") << unauthorized << none << noCors;
        // The key only counts in the cookie of its own name.
        QTest::newRow("key in another cookie") << bare("GET", "/api/record", "Cookie: other=KEY\r\n") << unauthorized << none << noCors;
        QTest::newRow("key in header") << bare("POST", "/api/record", "X-Korvex-Key: KEY\r\n") << ok << toggled << noCors;
        QTest::newRow("key in query (button device GET)") << bare("GET", "/api/record?key=KEY") << ok << toggled << noCors;
        // The cookie is found among other cookies. With the page's own Origin present, the reply
        // echoes that origin in the CORS header.
        QTest::newRow("key in cookie, from the page (Origin)") << bare("POST", "/api/record", "Cookie: a=1; korvex_key=KEY; b=2\r\nOrigin: " + own + "\r\n") << ok << toggled << own;
        QTest::newRow("key in cookie, from the page (Sec-Fetch-Site)") << bare("GET", "/api/record", "Cookie: korvex_key=KEY\r\nSec-Fetch-Site: same-origin\r\n") << ok << toggled << noCors;
        // What an image on another port's page sends over plain http: the
        // browser adds the cookie, and nothing says where it comes from.
        QTest::newRow("key in cookie alone") << bare("GET", "/api/record", "Cookie: korvex_key=KEY\r\n") << unauthorized << none << noCors;
        QTest::newRow("key in cookie alone, stream") << bare("GET", "/stream.mjpg", "Cookie: korvex_key=KEY\r\n") << unauthorized << none << noCors;
        // A key in the query opens the stream. The stream itself makes no backend call.
        QTest::newRow("key in query, stream") << bare("GET", "/stream.mjpg?key=KEY") << ok << none << noCors;
        // A foreign Origin is refused even with the right key.
        QTest::newRow("cross-site Origin") << bare("POST", "/api/record", "X-Korvex-Key: KEY\r\nOrigin: http://192.0.2.7:8000\r\n") << forbidden << none << noCors;
        QTest::newRow("cross-site Origin, status") << bare("GET", "/api/status?key=KEY", "Origin: http://192.0.2.7:8000\r\n") << forbidden << none << noCors;
        QTest::newRow("Sec-Fetch-Site cross-site") << bare("GET", "/api/record?key=KEY", "Sec-Fetch-Site: cross-site\r\n") << forbidden << none << noCors;
        // same-site covers other ports on the same host, so it is refused like cross-site.
        QTest::newRow("Sec-Fetch-Site same-site (other port)") << bare("GET", "/api/record", "Cookie: korvex_key=KEY\r\nSec-Fetch-Site: same-site\r\n") << forbidden << none << noCors;
        QTest::newRow("Sec-Fetch-Site cross-site, stream") << bare("GET", "/stream.mjpg?key=KEY", "Sec-Fetch-Site: cross-site\r\n") << forbidden << none << noCors;
        QTest::newRow("Referer of another site") << bare("GET", "/api/record?key=KEY", "Referer: http://192.0.2.7:8000/page.html\r\n") << forbidden << none << noCors;
        QTest::newRow("Referer of another port") << bare("GET", "/api/switch?id=2&key=KEY", "Referer: http://127.0.0.1:9/\r\n") << forbidden << none << noCors;
        // A Referer from the page itself, with any path and query, is accepted.
        QTest::newRow("Referer of the page") << bare("GET", "/api/record?key=KEY", "Referer: http://127.0.0.1:PORT/?key=KEY\r\n") << ok << toggled << noCors;
        QTest::newRow("Sec-Fetch-Site same-origin") << bare("POST", "/api/record", "X-Korvex-Key: KEY\r\nSec-Fetch-Site: same-origin\r\n") << ok << toggled << noCors;
        QTest::newRow("Sec-Fetch-Site none (typed link)") << bare("GET", "/api/record?key=KEY", "Sec-Fetch-Site: none\r\n") << ok << toggled << noCors;
        QTest::newRow("own Origin") << bare("POST", "/api/record", "X-Korvex-Key: KEY\r\nOrigin: " + own + "\r\n") << ok << toggled << own;
        // A preflight with no key still gets 204, but gets no CORS header for another site.
        // OPTIONS is answered before the key check and calls nothing.
        QTest::newRow("preflight from another site") << bare("OPTIONS", "/api/record", "Origin: http://192.0.2.7:8000\r\nAccess-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: x-korvex-key\r\n") << preflight << none << noCors;
        QTest::newRow("preflight from the page") << bare("OPTIONS", "/api/record", "Origin: " + own + "\r\nAccess-Control-Request-Method: POST\r\n") << preflight << none << own;
        QTest::newRow("OPTIONS with the key") << bare("OPTIONS", "/api/record?key=KEY") << preflight << none << noCors;
        QTest::newRow("OPTIONS switch") << bare("OPTIONS", "/api/switch?id=3&key=KEY") << preflight << none << noCors;
        // The link must be one the recorder lists. Both a foreign path and a missing link get 400.
        QTest::newRow("foreign device link") << bare("GET", "/api/add_source?key=KEY&channelId=2&deviceLink=/dev/sda") << QByteArray("HTTP/1.1 400 Bad Request") << none << noCors;
        QTest::newRow("empty device link") << bare("GET", "/api/add_source?key=KEY&channelId=2") << QByteArray("HTTP/1.1 400 Bad Request") << none << noCors;
        // A listed link sets the camera with defaults, and then makes channel 2 active, because
        // nothing was active before.
        QTest::newRow("listed device link") << bare("GET", "/api/add_source?key=KEY&channelId=2&deviceLink=/dev/video7") << ok
                                            << QStringList{"setCameraForChannel 2 \"/dev/video7\" 1920 1080 30 \"Default\"", "setActiveSourceId 2"} << noCors;
        QTest::newRow("rebound host with key") << QByteArray("GET /api/record?key=KEY HTTP/1.1\r\nHost: evil.example:PORT\r\n\r\n") << forbidden << none << noCors;
    }

    void pairingAndSiteRules()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        QFETCH(QStringList, calls);
        QFETCH(QByteArray, allowOrigin);
        const QByteArray portText = QByteArray::number(port);
        // "PORT" is replaced first, then "KEY". The replacement is case-sensitive, so the "Key" in
        // the key header's name is left untouched.
        request.replace("PORT", portText).replace("KEY", kKey);
        allowOrigin.replace("PORT", portText);

        QByteArray response;
        // Only an accepted stream stays open. A refused stream request closes like any other
        // reply, so it goes through exchange.
        if (request.contains("/stream.mjpg") && status.contains("200")) {
            // The stream stays open: read its head only.
            QTcpSocket viewer;
            viewer.connectToHost(QStringLiteral("127.0.0.1"), port);
            QVERIFY(viewer.waitForConnected(3000));
            viewer.write(request);
            // The head has arrived and the viewer is counted. readAll takes what is there without
            // waiting for an end that never comes.
            QVERIFY(QTest::qWaitFor([&] { return viewer.bytesAvailable() > 0 && server->clientCount() == 1; }, 3000));
            response = viewer.readAll();
        } else {
            response = exchange(port, request);
        }
        QCOMPARE(statusLine(response), status);
        QCOMPARE(backend.calls, calls);
        QCOMPARE(responseHeader(response, "Access-Control-Allow-Origin"), allowOrigin);
        if (status.contains("401"))
            QCOMPARE(body(response), QByteArray(R"({"error":"pairing key required"})"));
        if (status.contains("400"))
            QCOMPARE(body(response), QByteArray(R"({"error":"unknown camera link"})"));
        if (status.contains("204")) {
            QCOMPARE(body(response), QByteArray());
            // The allowed headers are sent only with an allowed origin. A preflight from another
            // site gets a bare 204.
            if (!allowOrigin.isNull())
                QCOMPARE(responseHeader(response, "Access-Control-Allow-Headers"), QByteArray("Content-Type, X-Korvex-Key"));
        }
    }

    // "/" is the control page only with the key; otherwise a page that says
    // to scan the QR code, or, for a renewed key, that the link is stale.
    void pageNeedsTheKey_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("says");
        // The rows differ in how the key is offered. Any key that does not match counts as stale,
        // whether in the query or in the cookie.
        QTest::newRow("no key") << bare("GET", "/") << QByteArray("HTTP/1.1 401 Unauthorized") << QByteArray("Scan the QR code");
        QTest::newRow("stale key") << bare("GET", "/?key=old-key-0123456789abcdefgh") << QByteArray("HTTP/1.1 401 Unauthorized")
                                   << QByteArray("This link no longer works");
        QTest::newRow("stale cookie") << bare("GET", "/", "Cookie: korvex_key=old-key-0123456789abcdefgh\r\n")
                                      << QByteArray("HTTP/1.1 401 Unauthorized") << QByteArray("This link no longer works");
        QTest::newRow("key in the QR link") << bare("GET", "/?key=KEY") << QByteArray("HTTP/1.1 200 OK") << QByteArray("Video Sources (Tap to Switch)");
        QTest::newRow("key in the cookie") << bare("GET", "/index.html", "Cookie: korvex_key=KEY\r\n") << QByteArray("HTTP/1.1 200 OK")
                                           << QByteArray("Video Sources (Tap to Switch)");
        // Opening the QR link from another site's page is a navigation, not a command.
        QTest::newRow("key, navigated from another site") << bare("GET", "/?key=KEY", "Sec-Fetch-Site: cross-site\r\n")
                                                          << QByteArray("HTTP/1.1 200 OK") << QByteArray("Video Sources (Tap to Switch)");
    }

    void pageNeedsTheKey()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, says);
        request.replace("PORT", QByteArray::number(port)).replace("KEY", kKey);
        const QByteArray response = exchange(port, request);
        QCOMPARE(statusLine(response), status);
        QVERIFY2(body(response).contains(says), body(response).left(400).constData());
        // A cookie is set only when the page is served with the right key. A refusal never sets
        // one.
        QCOMPARE(responseHeader(response, "Set-Cookie").isNull(), !status.contains("200"));
        // Neither the control page nor the refusal page contains the key. It is carried only in
        // the cookie.
        QVERIFY(!body(response).contains(kKey)); // the key is never written into a page
        // Serving pages never calls the recorder.
        QVERIFY(backend.calls.isEmpty());
    }

    // Without KORVEX_REMOTE_KEY the key is made once, kept in the settings
    // store and used by every later start; "New key" replaces it everywhere.
    void keyIsStoredAndRenewed()
    {
        const WithoutEnvironmentKey scope;
        QSettings store(QStringLiteral("Korvex"), QStringLiteral("Korvex"));
        // Clearing the "Remote" group leaves no stored key, so this start has to generate one.
        store.remove(QStringLiteral("Remote"));
        store.sync();

        RemoteControlServer first;
        first.setBackend(&backend);
        const quint16 p = freePortPair();
        first.startServer(p);
        QVERIFY(first.isRunning());
        const QString key = first.pairingKey();
        // 32 random bytes encoded as base64url without padding give 43 characters.
        QCOMPARE(key.size(), 43); // 256 bits in base64url
        QVERIFY(PairingKey::isUsable(key));
        store.sync();
        QCOMPARE(store.value(QStringLiteral("Remote/pairingKey")).toString(), key);
        QCOMPARE(first.pairingUrl(), first.serverUrl() + "?key=" + key);
        // The key travels in the query, with no key header. The Host has no port, which is still
        // accepted.
        const auto record = [&](const QString &k) {
            return statusLine(exchange(p, "GET /api/record?key=" + k.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        };
        QCOMPARE(record(key), QByteArray("HTTP/1.1 200 OK"));
        // The test key from the environment no longer works, because this run's key came from the
        // store.
        QCOMPARE(record(QString::fromLatin1(kKey)), QByteArray("HTTP/1.1 401 Unauthorized"));

        RemoteControlServer second; // a later run
        // A server that is only constructed, not started, already reads the stored key.
        QCOMPARE(second.pairingKey(), key);

        QSignalSpy url(&first, &RemoteControlServer::pairingUrlChanged);
        QSignalSpy qr(&first, &RemoteControlServer::qrCodeDataUrlChanged);
        // Renewing emits the pairing link and QR code signals exactly once each. The new key is
        // written to the store and checked on the very next request.
        first.renewPairingKey();
        const QString renewed = first.pairingKey();
        QVERIFY(renewed != key);
        QVERIFY(PairingKey::isUsable(renewed));
        QCOMPARE(url.count(), 1);
        QCOMPARE(qr.count(), 1);
        QCOMPARE(decodeQrDataUrl(first.qrCodeDataUrl()), first.serverUrl() + "?key=" + renewed);
        store.sync();
        QCOMPARE(store.value(QStringLiteral("Remote/pairingKey")).toString(), renewed);
        QCOMPARE(record(key), QByteArray("HTTP/1.1 401 Unauthorized")); // old links stop working
        QCOMPARE(record(renewed), QByteArray("HTTP/1.1 200 OK"));
        // Only the two accepted records reach the recorder: the 401 replies never call it.
        QCOMPARE(backend.calls, (QStringList{"startRecording", "stopRecording"}));
    }

    // KORVEX_REMOTE_KEY is the run's key when it is usable; the store is left
    // alone. An unusable one is reported and the stored key is used.
    void environmentKey_data()
    {
        QTest::addColumn<QByteArray>("environment");
        QTest::addColumn<bool>("used");
        // The rows differ in length and in characters that would change inside a URL, such as
        // spaces and '&'. Only the first is taken.
        QTest::newRow("usable") << QByteArray("scripted-setup-key-0123456789") << true;
        QTest::newRow("too short") << QByteArray("short-key") << false;
        QTest::newRow("characters a URL would change") << QByteArray("key with spaces and & signs 0123456789") << false;
    }

    void environmentKey()
    {
        QFETCH(QByteArray, environment);
        QFETCH(bool, used);
        const WithoutEnvironmentKey scope;
        QSettings store(QStringLiteral("Korvex"), QStringLiteral("Korvex"));
        // A fresh usable key goes into the store, so it is clear which source the server picked.
        const QString stored = PairingKey::generate();
        store.setValue(QStringLiteral("Remote/pairingKey"), stored);
        store.sync();
        qputenv("KORVEX_REMOTE_KEY", environment);

        RemoteControlServer other;
        // Picked when the server is built, with no start needed.
        QCOMPARE(other.pairingKey(), used ? QString::fromLatin1(environment) : stored);
        const bool warned = std::any_of(g_messages.begin(), g_messages.end(), [](const QString &m) {
            return m.startsWith("[RemoteControlServer] KORVEX_REMOTE_KEY is not a usable pairing key");
        });
        QCOMPARE(warned, !used);
        store.sync();
        // Using, or rejecting, the environment key never writes to the store.
        QCOMPARE(store.value(QStringLiteral("Remote/pairingKey")).toString(), stored);
    }

    // Before the shell links the recorder there is nothing to read or
    // command: the routes say so rather than answering for an empty
    // recorder; the pages and the key check stay as they are.
    void unlinkedServerSaysSo_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        const QByteArray unavailable = "HTTP/1.1 503 Service Unavailable";
        QTest::newRow("status") << get("/api/status") << unavailable;
        QTest::newRow("devices") << get("/api/devices") << unavailable;
        QTest::newRow("record") << get("/api/record") << unavailable;
        QTest::newRow("switch") << get("/api/switch?id=2") << unavailable;
        QTest::newRow("add source") << get("/api/add_source?channelId=2&deviceLink=/dev/video7") << unavailable;
        QTest::newRow("remove source") << get("/api/remove_source?channelId=1") << unavailable;
        QTest::newRow("stream") << get("/stream.mjpg") << unavailable;
        // The key check comes before the link check, so a keyless request still gets 401.
        QTest::newRow("no key") << bare("GET", "/api/status") << QByteArray("HTTP/1.1 401 Unauthorized");
        QTest::newRow("page") << bare("GET", "/?key=KEY") << QByteArray("HTTP/1.1 200 OK");
    }

    void unlinkedServerSaysSo()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        request.replace("PORT", QByteArray::number(port)).replace("KEY", kKey);
        // Unlinked while the server keeps running: routes that need the recorder answer 503, and
        // pages still work.
        server->setBackend(nullptr);
        const QByteArray response = exchange(port, request);
        QCOMPARE(statusLine(response), status);
        if (status.contains("503"))
            QCOMPARE(body(response), QByteArray(R"({"error":"no recorder linked"})"));
        // A refused stream request never registers a viewer.
        QCOMPARE(server->clientCount(), 0);

        server->setBackend(&backend);
        QCOMPARE(statusLine(exchange(port, get("/api/status"))), QByteArray("HTTP/1.1 200 OK"));
        // After linking again the routes work, and the empty call list shows that the unlinked
        // requests never reached the backend.
        QVERIFY(backend.calls.isEmpty());
    }

    void portBusyRetries()
    {
        // init's server is stopped first, so the same object can be started again on ports this
        // test controls.
        server->stopServer();
        const quint16 base = freePortPair();
        QTcpServer blocker;
        // Holding the base port makes the start move to the next port, base + 1.
        QVERIFY(blocker.listen(QHostAddress::AnyIPv4, base));
        server->startServer(base);
        QVERIFY(server->isRunning());
        QCOMPARE(server->port(), base + 1);
        QVERIFY(server->serverUrl().endsWith(QStringLiteral(":%1/").arg(base + 1)));
        QVERIFY(g_messages.contains(QStringLiteral("[RemoteControlServer] Port %1 busy, trying %2").arg(base).arg(base + 1)));

        // Toggling stops the server, and toggling again starts it on the port it last used, base +
        // 1, not the requested base.
        server->toggleServer();
        QVERIFY(!server->isRunning());
        server->toggleServer();
        QCOMPARE(server->port(), base + 1); // the stored port
        QVERIFY(server->isRunning());

        server->stopServer();
        QTcpServer second;
        // Now both base and base + 1 are taken. The start that follows fails.
        QVERIFY(second.listen(QHostAddress::AnyIPv4, base + 1));
        QSignalSpy state(server.get(), &RemoteControlServer::serverStateChanged);
        g_messages.clear();
        server->startServer(base);
        QVERIFY(!server->isRunning());
        // A failed start sends no state change and keeps the last port, so a dialog still shows
        // the previous address.
        QCOMPARE(state.count(), 0);
        QCOMPARE(server->port(), base + 1);
        QVERIFY(std::any_of(g_messages.begin(), g_messages.end(), [](const QString &m) {
            return m.startsWith("[RemoteControlServer] Failed to listen on any port: \"");
        }));
    }

    void streamHeadPartsAndViewers()
    {
        QSignalSpy count(server.get(), &RemoteControlServer::clientCountChanged);
        QTcpSocket viewer;
        viewer.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(viewer.waitForConnected(3000));
        // /preview.mjpg opens the same stream as /stream.mjpg.
        viewer.write(get("/preview.mjpg"));
        // The exact head is read off the socket here. Everything read later therefore starts at a
        // part boundary.
        const QByteArray head = MjpegStream::streamHead();
        QVERIFY(QTest::qWaitFor([&] { return viewer.bytesAvailable() >= head.size(); }, 3000));
        // The boundary is declared as "--frame", and each part begins with "--frame" followed by
        // CRLF, as checked below.
        QCOMPARE(viewer.read(head.size()),
                 QByteArray("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=--frame\r\n"
                            "Cache-Control: no-cache, no-store, must-revalidate\r\nPragma: no-cache\r\n"
                            "Connection: close\r\n\r\n"));
        QCOMPARE(server->clientCount(), 1);
        QCOMPARE(count.count(), 1);
        // No camera has delivered yet: nothing follows the head.
        QTest::qWait(200);
        // Until a camera delivers, only the head is sent: the stream has no placeholder picture.
        QCOMPARE(viewer.bytesAvailable(), 0);

        // Asking again on the same connection does not list it twice.
        viewer.write(get("/stream.mjpg"));
        QTest::qWait(100);
        QCOMPARE(server->clientCount(), 1);

        backend.runCamera(2, 1920, 1080);
        backend.active = 2;
        QVERIFY(QTest::qWaitFor([&] { return viewer.bytesAvailable() > 2000; }, 3000));
        QByteArray data = viewer.readAll();
        // Each part is a boundary line, a JPEG content type and a Content-Length, then a blank
        // line and the JPEG bytes.
        QVERIFY(data.startsWith("--frame\r\nContent-Type: image/jpeg\r\nContent-Length: "));
        const qsizetype lengthAt = data.indexOf("Content-Length: ") + 16;
        const int length = data.mid(lengthAt, data.indexOf("\r\n", lengthAt) - lengthAt).toInt();
        // The first blank line in data belongs to the part's own headers, because the stream head
        // was already read.
        const qsizetype jpegAt = data.indexOf("\r\n\r\n") + 4;
        // Reads on until the whole JPEG and the CRLF after it have arrived. A JPEG can span
        // several reads.
        QVERIFY(QTest::qWaitFor([&] { data += viewer.readAll(); return data.size() >= jpegAt + length + 2; }, 3000));
        QCOMPARE(data.mid(jpegAt + length, 2), QByteArray("\r\n"));
        const QImage picture = QImage::fromData(data.mid(jpegAt, length), "JPEG");
        // A 1920x1080 camera arrives as a 480x270 picture, a quarter of each side.
        QCOMPARE(picture.size(), QSize(480, 270));

        // Switching to a channel without camera keeps sending the last picture.
        const QByteArray last = server->stream().lastJpegFrame();
        backend.active = 3;
        viewer.readAll();
        // Bytes still arrive while the active channel has no camera. The unchanged last frame
        // shows they are the same picture sent again.
        QVERIFY(QTest::qWaitFor([&] { return viewer.bytesAvailable() > length; }, 3000));
        QCOMPARE(server->stream().lastJpegFrame(), last);

        count.clear();
        viewer.disconnectFromHost();
        QVERIFY(QTest::qWaitFor([&] { return server->clientCount() == 0; }, 3000));
        QCOMPARE(count.count(), 1);
        // With no viewers left, the stream timer stops on its own within a second.
        QVERIFY(QTest::qWaitFor([&] { return !server->stream().isTimerActive(); }, 1000));
    }

    void stopServerClosesViewers()
    {
        backend.runCamera(1, 640, 480);
        backend.active = 1;
        std::vector<std::unique_ptr<QTcpSocket>> viewers;
        for (int i = 0; i < 3; ++i) {
            viewers.push_back(std::make_unique<QTcpSocket>());
            viewers.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
            QVERIFY(viewers.back()->waitForConnected(3000));
            viewers.back()->write(get("/stream.mjpg"));
        }
        QVERIFY(QTest::qWaitFor([&] { return server->clientCount() == 3; }, 3000));
        QSignalSpy count(server.get(), &RemoteControlServer::clientCountChanged);
        server->stopServer();
        // At least one count signal. The viewers may be dropped one by one or all at once.
        QVERIFY(count.count() >= 1);
        QCOMPARE(server->clientCount(), 0);
        // Stopping the server also stops the stream timer.
        QVERIFY(!server->stream().isTimerActive());
        for (auto &viewer : viewers)
            QVERIFY(QTest::qWaitFor([&] { return viewer->state() == QAbstractSocket::UnconnectedState; }, 3000));
    }

    // A viewer that stops reading must not make the server queue frames
    // without bound: its frames are skipped while its queue is full.
    void slowViewerSkipsFrames()
    {
        auto &cam = backend.cameras[1];
        backend.runCamera(1, 480, 270);
        backend.active = 1;
        quint32 seed = 12345;
        for (auto &byte : cam.frame)
            byte = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24); // noise: large JPEGs
        QTcpSocket viewer;
        // A read buffer of one byte keeps Qt from draining the operating system's buffer, and the
        // 4096-byte receive buffer stays small. Together they make the viewer fall behind.
        viewer.setReadBufferSize(1);
        viewer.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        viewer.connectToHost(QStringLiteral("127.0.0.1"), port);
        QVERIFY(viewer.waitForConnected(3000));
        viewer.write(get("/stream.mjpg"));
        QVERIFY(QTest::qWaitFor([&] { return server->clientCount() == 1; }, 3000));
        // Drives the stream timer by hand, up to 400 times. processEvents lets the queued writes
        // run. The loop stops as soon as a frame is skipped.
        for (int i = 0; i < 400 && server->stream().skippedFrames() == 0; ++i) {
            server->onStreamTimerTimeout();
            QCoreApplication::processEvents();
        }
        QVERIFY(server->stream().skippedFrames() > 0);
        // Skipping frames does not drop the viewer: it stays counted as a client.
        QCOMPARE(server->clientCount(), 1); // still watching, only behind
    }
};

// QtTest builds the application object and runs every private slot of the class as a test.
QTEST_MAIN(TestRemoteServer)
#include "tst_remote_server.moc"
