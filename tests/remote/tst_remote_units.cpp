// The remote control's parts that need no server: request assembly, the
// address choice, the QR image (read back by zbarimg), the preview JPEG, the
// pairing key's comparison and the camera links of a device inventory.
#include "QrDecode.h"
#include "remote/DeviceInventory.h"
#include "remote/HttpRequestAssembler.h"
#include "remote/MjpegStream.h"
#include "remote/NetworkInfo.h"
#include "remote/PairingKey.h"
#include "remote/QrCodeImage.h"
#include "remote/RemoteControlServer.h"

#include <QImage>
#include <QSet>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using State = HttpRequestAssembler::State;
// Registering the enum as a metatype lets QTest data columns and QFETCH carry State values.
Q_DECLARE_METATYPE(HttpRequestAssembler::State)

namespace {

// Builds one interface entry whose flags default to up, running and not loopback, so a row only
// spells out the flags it changes; each address string is parsed through QHostAddress.
NetworkInterfaceEntry iface(QStringList addresses, bool up = true, bool running = true, bool loopback = false)
{
    NetworkInterfaceEntry entry;
    entry.isUp = up;
    entry.isRunning = running;
    entry.isLoopback = loopback;
    for (const QString &a : addresses)
        entry.addresses.append(QHostAddress(a));
    return entry;
}

} // namespace

// QTest runs each slot whose name ends in _data first, then runs its partner slot once per row,
// with QFETCH reading that row's columns by name.
class TestRemoteUnits : public QObject
{
    Q_OBJECT

private slots:
    // Each row feeds its pieces to one assembler in order and gives the state after the last
    // piece; path and body are only checked when that state is Complete.
    void assembler_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        const QByteArray json = "{\"channelId\":2}";
        QTest::newRow("one piece, no body") << QList<QByteArray>{"GET /api/status?x=1 HTTP/1.1\r\nHost: a\r\n\r\n"}
                                            << State::Complete << "/api/status" << QByteArray();
        // The blank line that ends the head arrives as a lone "\r" and then a lone "\n", so the
        // assembler must find the end marker across separate appends.
        QTest::newRow("head split") << QList<QByteArray>{"GET /api/st", "atus HTTP/1.1\r\n", "\r", "\n"}
                                    << State::Complete << "/api/status" << QByteArray();
        // Without the blank line the head is unfinished and the assembler keeps asking for more
        // bytes.
        QTest::newRow("head without end") << QList<QByteArray>{"GET /api/status HTTP/1.1\r\n"}
                                          << State::NeedMore << "/api/status" << QByteArray();
        // The JSON text {"channelId":2} is exactly 15 bytes, matching the declared Content-Length,
        // so the second piece completes the body.
        QTest::newRow("body after head") << QList<QByteArray>{"POST /a HTTP/1.1\r\nContent-Length: 15\r\n\r\n", json}
                                         << State::Complete << "/a" << json;
        // Only 6 of the 15 declared body bytes have arrived, so the request is not complete yet.
        QTest::newRow("body still missing") << QList<QByteArray>{"POST /a HTTP/1.1\r\nContent-Length: 15\r\n\r\n{\"chan"}
                                            << State::NeedMore << "/a" << QByteArray();
        // Multi-byte header text must not shift the body: it is found by byte offset.
        QTest::newRow("non-ASCII header") << QList<QByteArray>{"POST /a HTTP/1.1\r\nX-Name: \xc5\xa0\xc4\x90\xc4\x8c\xe2\x82\xac\r\nContent-Length: 15\r\n\r\n" + json}
                                          << State::Complete << "/a" << json;
        // The lower-case header name must still be recognised, and only the 2 declared bytes form
        // the body, so the trailing "GET /b" is left out.
        QTest::newRow("extra bytes ignored") << QList<QByteArray>{"POST /a HTTP/1.1\r\ncontent-length: 2\r\n\r\n{}GET /b"}
                                             << State::Complete << "/a" << QByteArray("{}");
        // %73 is the escape for 's', so the path is compared after percent-decoding.
        QTest::newRow("percent-decoded path") << QList<QByteArray>{"GET /api/%73tatus HTTP/1.1\r\n\r\n"}
                                              << State::Complete << "/api/status" << QByteArray();
        // More than 16 KiB of head with no end marker is rejected before the end ever arrives.
        QTest::newRow("head too large") << QList<QByteArray>{"GET / HTTP/1.1\r\nX: " + QByteArray(16 * 1024, 'x')}
                                        << State::HeadTooLarge << "" << QByteArray();
        // A head over the limit is rejected even when it ends properly in the same piece.
        QTest::newRow("head too large at its end") << QList<QByteArray>{"GET / HTTP/1.1\r\nX: " + QByteArray(16 * 1024, 'x') + "\r\n\r\n"}
                                                   << State::HeadTooLarge << "" << QByteArray();
        // 1048577 is one byte more than 1 MiB (1048576), and the head alone is enough to reject
        // it.
        QTest::newRow("body too large") << QList<QByteArray>{"POST /a HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n"}
                                        << State::BodyTooLarge << "/a" << QByteArray();
        // A negative length is a malformed request, not an empty body.
        QTest::newRow("negative length") << QList<QByteArray>{"POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n"}
                                         << State::BadRequest << "/a" << QByteArray();
        // Chunked transfer encoding is refused as a bad request.
        QTest::newRow("chunked") << QList<QByteArray>{"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"}
                                 << State::BadRequest << "/a" << QByteArray();
    }

    void assembler()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(State, state);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        HttpRequestAssembler assembler;
        // The starting value is NeedMore, which is what an assembler that has seen no bytes
        // reports.
        State last = State::NeedMore;
        for (const QByteArray &piece : pieces)
            last = assembler.append(piece);
        QCOMPARE(last, state);
        // Request fields are only meaningful once the whole request has been assembled.
        if (state == State::Complete) {
            QCOMPARE(assembler.request().path, path);
            QCOMPARE(assembler.request().body, body);
            QVERIFY(assembler.request().validRequestLine);
        }
    }

    // Rows give only the request line; the test appends header lines so that each row also checks
    // header parsing.
    void requestLine_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("id");
        // A bare method with no target is not a valid request line, and the method stays empty.
        QTest::newRow("method alone") << QByteArray("GET") << false << "" << "";
        QTest::newRow("query") << QByteArray("OPTIONS /api/switch?id=3 HTTP/1.1") << true << "OPTIONS" << "3";
        // Splitting on single blanks yields an empty target, which still counts as valid, so the
        // query has no id.
        QTest::newRow("two blanks give an empty target") << QByteArray("GET  /x HTTP/1.1") << true << "GET" << "";
        // Any method word is accepted and no HTTP version is needed; %32 decodes to "2".
        QTest::newRow("any word") << QByteArray("BREW /api/switch?id=%32") << true << "BREW" << "2";
    }

    void requestLine()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, valid);
        QFETCH(QString, method);
        QFETCH(QString, id);
        HttpRequest request;
        HttpRequestAssembler::parseHead(head + "\r\nHost: x\r\nOrigin:  http://y ", request);
        QCOMPARE(request.validRequestLine, valid);
        QCOMPARE(request.method, method);
        QCOMPARE(request.query.queryItemValue("id", QUrl::FullyDecoded), id);
        QCOMPARE(request.header("host"), QByteArray("x"));
        QCOMPARE(request.header("ORIGIN"), QByteArray("http://y"));
        // A header that is absent gives a null byte array, not just an empty one.
        QVERIFY(request.header("Content-Length").isNull());
    }

    // The rows show the order of choice: a 192.168 or 10.x address on a live interface, else the
    // first other IPv4 address, else 127.0.0.1.
    void findLocalIp_data()
    {
        QTest::addColumn<QList<NetworkInterfaceEntry>>("interfaces");
        QTest::addColumn<QString>("ip");
        const auto lo = iface({"127.0.0.1", "::1"}, true, true, true);
        QTest::newRow("192.168 wins over earlier 172.20")
            << QList<NetworkInterfaceEntry>{lo, iface({"172.20.0.5"}), iface({"fe80::1", "192.168.1.20"})} << "192.168.1.20";
        QTest::newRow("10.x wins too") << QList<NetworkInterfaceEntry>{iface({"8.8.4.4"}), iface({"10.1.2.3"})} << "10.1.2.3";
        // Neither address is in the preferred ranges, so the first one found is kept.
        QTest::newRow("first other address kept")
            << QList<NetworkInterfaceEntry>{iface({"172.20.0.5"}), iface({"203.0.113.9"})} << "172.20.0.5";
        QTest::newRow("loopback only") << QList<NetworkInterfaceEntry>{lo} << "127.0.0.1";
        // The 192.168 address is ignored because its interface is up but not running.
        QTest::newRow("up but not running is skipped")
            << QList<NetworkInterfaceEntry>{iface({"192.168.1.20"}, true, false), iface({"172.20.0.5"})} << "172.20.0.5";
        QTest::newRow("down is skipped") << QList<NetworkInterfaceEntry>{iface({"10.0.0.2"}, false, false)} << "127.0.0.1";
        // An IPv6 address alone is never chosen, so the result falls back to 127.0.0.1.
        QTest::newRow("IPv6 only") << QList<NetworkInterfaceEntry>{iface({"2001:db8::5"})} << "127.0.0.1";
        QTest::newRow("nothing") << QList<NetworkInterfaceEntry>{} << "127.0.0.1";
    }

    void findLocalIp()
    {
        QFETCH(QList<NetworkInterfaceEntry>, interfaces);
        QFETCH(QString, ip);
        QCOMPARE(NetworkInfo::findLocalIp(interfaces), ip);
    }

    // side is the expected image width in pixels, and 0 skips that check; 232 is 25 modules of 8
    // px plus a 16 px margin on each side (200 + 32).
    void qrCodeScansBack_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("side");
        QTest::newRow("version 2, 25 modules") << "http://192.168.1.20:8080/" << 232;
        QTest::newRow("loopback") << "http://127.0.0.1:8081/" << 232;
        // The longer text needs a larger QR version, so only the grid rules are checked, not an
        // exact size.
        QTest::newRow("long address") << "http://172.20.100.200:65000/" + QString(40, 'a') << 0;
    }

    void qrCodeScansBack()
    {
        // A missing zbarimg fails the test instead of skipping it, since decodeQr reads the image
        // back through that tool.
        if (QStandardPaths::findExecutable("zbarimg").isEmpty())
            QFAIL("zbarimg (zbar-tools) is not installed");
        QFETCH(QString, url);
        QFETCH(int, side);
        QImage image;
        QString error;
        QVERIFY(QrCodeImage::render(url, image, error));
        QCOMPARE(image.width(), image.height());
        // Once the 32 px of margin are removed, the width must be a whole number of 8 px modules.
        QCOMPARE((image.width() - 32) % 8, 0);
        if (side)
            QCOMPARE(image.width(), side);
        // White margin, only pure black and white, modules on the 8 px grid.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The alpha byte is masked off so that only the colour is compared.
                const QRgb p = image.pixel(x, y) & 0xffffff;
                QVERIFY(p == 0xffffff || p == 0);
                // The outer 16 px on every side must be white, and each inner pixel must equal the
                // top-left pixel of its 8x8 cell, e.g. x = 27 maps to 16 + (11 / 8) * 8 = 24.
                if (x < 16 || y < 16 || x >= image.width() - 16 || y >= image.height() - 16)
                    QCOMPARE(p, QRgb(0xffffff));
                else
                    QCOMPARE(p, image.pixel(16 + (x - 16) / 8 * 8, 16 + (y - 16) / 8 * 8) & 0xffffff);
            }
        }
        QCOMPARE(decodeQr(image), url);

        const QString dataUrl = QrCodeImage::pngDataUrl(image);
        QVERIFY(dataUrl.startsWith("data:image/png;base64,"));
        // "data:image/png;base64," is 22 characters, so mid(22) leaves just the base64 payload.
        const QImage back = QImage::fromData(QByteArray::fromBase64(dataUrl.mid(22).toLatin1()), "PNG");
        // The PNG inside the data URL must decode back to exactly the rendered pixels.
        QCOMPARE(back.convertToFormat(QImage::Format_RGB32), image);
    }

    // 8000 characters is more than any QR code can hold, so render must fail, give an error text
    // and leave the image null.
    void qrCodeTooLong()
    {
        QImage image;
        QString error;
        QVERIFY(!QrCodeImage::render(QString(8000, 'x'), image, error));
        QVERIFY(!error.isEmpty());
        QVERIFY(image.isNull());
    }

    // The expected sizes fit the frame inside 480x270 while keeping its shape, using the smaller
    // ratio: 640x480 gives min(0.75, 0.5625), so 360x270; 1080x1920 gives 151.875, truncated to
    // 151; 4x2 gives min(120, 135) = 120, so 480x240.
    void previewSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("scaled");
        QTest::newRow("1080p") << 1920 << 1080 << QSize(480, 270);
        QTest::newRow("VGA") << 640 << 480 << QSize(360, 270);
        QTest::newRow("portrait") << 1080 << 1920 << QSize(151, 270);
        QTest::newRow("small is scaled up") << 4 << 2 << QSize(480, 240);
    }

    void previewSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, scaled);
        // Each pixel takes 4 bytes, all set to 255, so the frame is white.
        std::vector<uint8_t> frame(size_t(width) * height * 4, 255);
        const QByteArray jpeg = MjpegStream::encodePreview(frame, width, height);
        // FF D8 is the JPEG start-of-image marker.
        QVERIFY(jpeg.startsWith("\xff\xd8"));
        QCOMPARE(QImage::fromData(jpeg, "JPEG").size(), scaled);
        // A buffer even one byte shorter than width * height * 4 yields no JPEG, and so does a
        // zero width.
        frame.resize(frame.size() - 1); // smaller than declared
        QVERIFY(MjpegStream::encodePreview(frame, width, height).isEmpty());
        QVERIFY(MjpegStream::encodePreview(frame, 0, height).isEmpty());
    }

    // Nearest-pixel scaling keeps where each colour is: a frame red on its
    // left half and blue on its right, green in its bottom quarter.
    void previewKeepsThePicture()
    {
        const int width = 640, height = 480;
        std::vector<uint8_t> frame(size_t(width) * height * 4, 255);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t *p = &frame[(size_t(y) * width + x) * 4];
                // The bottom quarter starts at y = 360 of 480.
                const bool green = y >= height * 3 / 4;
                // Byte 0 is treated as red and byte 2 as blue; byte 3 keeps its 255.
                p[0] = !green && x < width / 2 ? 255 : 0;
                p[1] = green ? 255 : 0;
                p[2] = !green && x >= width / 2 ? 255 : 0;
            }
        }
        const QImage picture = QImage::fromData(MjpegStream::encodePreview(frame, width, height), "JPEG");
        // 640x480 fits the 480x270 box as 360x270.
        QCOMPARE(picture.size(), QSize(360, 270));
        // JPEG is lossy, so each channel may differ by up to 39.
        const auto near = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) < 40 && qAbs(qGreen(a) - qGreen(b)) < 40 && qAbs(qBlue(a) - qBlue(b)) < 40;
        };
        QVERIFY(near(picture.pixel(20, 20), qRgb(255, 0, 0)));
        // Output x = 340 maps to about 604 of 640 source pixels, inside the blue right half.
        QVERIFY(near(picture.pixel(340, 20), qRgb(0, 0, 255)));
        QVERIFY(near(picture.pixel(180, 260), qRgb(0, 255, 0)));
        // The green edge falls at 202.5 of 270 output rows; y = 190 maps to about 338 of 480
        // (still red), and y = 215 maps to about 382 (green).
        QVERIFY(near(picture.pixel(20, 190), qRgb(255, 0, 0)));
        QVERIFY(near(picture.pixel(20, 215), qRgb(0, 255, 0)));
    }

    void previewPart()
    {
        // Each part is the "--frame" boundary, the JPEG content type, a Content-Length equal to
        // the payload size (4 here), a blank line, the payload and a closing CRLF.
        QCOMPARE(MjpegStream::part("JPEG"), QByteArray("--frame\r\nContent-Type: image/jpeg\r\nContent-Length: 4\r\n\r\nJPEG\r\n"));
    }

    // The key is 43 bytes; the rows check a change at either end and several length mismatches,
    // including one extra NUL byte.
    void keyComparison_data()
    {
        QTest::addColumn<QByteArray>("presented");
        QTest::addColumn<bool>("equal");
        const QByteArray key = "abcdefghijklmnopqrstuvwxyz0123456789-_ABCDE";
        QTest::newRow("same") << key << true;
        QTest::newRow("first byte differs") << QByteArray("X" + key.mid(1)) << false;
        QTest::newRow("last byte differs") << QByteArray(key.left(key.size() - 1) + "X") << false;
        QTest::newRow("prefix") << key.left(22) << false;
        QTest::newRow("longer") << QByteArray(key + "A") << false;
        QTest::newRow("trailing NUL") << QByteArray(key + QByteArray(1, '\0')) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void keyComparison()
    {
        QFETCH(QByteArray, presented);
        QFETCH(bool, equal);
        const QByteArray key = "abcdefghijklmnopqrstuvwxyz0123456789-_ABCDE";
        // Both argument orders are checked, so the result cannot depend on which side is longer.
        QCOMPARE(PairingKey::constantTimeEquals(presented, key), equal);
        QCOMPARE(PairingKey::constantTimeEquals(key, presented), equal);
    }

    // Every one of 200 generated keys must be distinct, 43 characters long and decode as base64url
    // to 32 bytes, since 32 bytes take 43 characters without padding.
    void generatedKeys()
    {
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString key = PairingKey::generate();
            QCOMPARE(key.size(), 43);
            QVERIFY2(PairingKey::isUsable(key), qPrintable(key));
            const QByteArray bits = QByteArray::fromBase64(key.toLatin1(), QByteArray::Base64UrlEncoding);
            QCOMPARE(bits.size(), 32);
            seen.insert(key);
        }
        QCOMPARE(seen.size(), 200);
        // Usable keys need at least 22 characters, and appending '=' makes the same text unusable.
        QVERIFY(!PairingKey::isUsable(QStringLiteral("abcdefghijklmnopqrstu"))); // 21 characters
        QVERIFY(PairingKey::isUsable(QStringLiteral("abcdefghijklmnopqrstuv")));
        QVERIFY(!PairingKey::isUsable(QStringLiteral("abcdefghijklmnopqrstuv=")));
    }

    // Where a request may carry the key, and what counts as another site.
    void presentedKeysAndSite_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QList<QByteArray>>("keys");
        QTest::addColumn<bool>("anotherSite");
        using Keys = QList<QByteArray>;
        QTest::newRow("nothing") << QByteArray("GET / HTTP/1.1\r\nHost: 10.0.0.2:8080") << Keys{} << false;
        // Keys are returned in the order header, query, cookie; the query value %2D decodes to
        // '-'.
        QTest::newRow("header, query, cookie") << QByteArray("GET /api/status?key=q%2Dk HTTP/1.1\r\nX-Korvex-Key: h\r\nCookie: a=b; korvex_key=c")
                                               << Keys{"h", "q-k", "c"} << false;
        // The cookie name has to match whole, so a name that only ends in it is not taken.
        QTest::newRow("cookie name as a suffix") << QByteArray("GET / HTTP/1.1\r\nCookie: xkorvex_key=c") << Keys{} << false;
        // Origin must match the request's own scheme, host and port; an https origin for an http
        // host counts as another site.
        QTest::newRow("own origin") << QByteArray("POST / HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nOrigin: http://10.0.0.2:8080") << Keys{} << false;
        QTest::newRow("other origin") << QByteArray("POST / HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nOrigin: http://10.0.0.3:8080") << Keys{} << true;
        QTest::newRow("https origin") << QByteArray("POST / HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nOrigin: https://10.0.0.2:8080") << Keys{} << true;
        // The Sec-Fetch-Site value is matched regardless of case, and even same-site counts as
        // another site; only same-origin and none pass.
        QTest::newRow("cross-site") << QByteArray("GET / HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nSec-Fetch-Site: Cross-Site") << Keys{} << true;
        QTest::newRow("same-site") << QByteArray("GET / HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nSec-Fetch-Site: same-site") << Keys{} << true;
        QTest::newRow("same-origin") << QByteArray("GET / HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nSec-Fetch-Site: same-origin") << Keys{} << false;
        QTest::newRow("none") << QByteArray("GET / HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nSec-Fetch-Site: none") << Keys{} << false;
        // A Referer from the same scheme, host and port passes even with a query string; another
        // port, or text that is not a URL, counts as another site.
        QTest::newRow("Referer of the page") << QByteArray("GET / HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nReferer: http://10.0.0.2:8080/?key=k") << Keys{} << false;
        QTest::newRow("Referer of another port") << QByteArray("GET / HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nReferer: http://10.0.0.2:8081/") << Keys{} << true;
        QTest::newRow("Referer that is no URL") << QByteArray("GET / HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nReferer: ::") << Keys{} << true;
    }

    void presentedKeysAndSite()
    {
        QFETCH(QByteArray, head);
        QFETCH(QList<QByteArray>, keys);
        QFETCH(bool, anotherSite);
        HttpRequest request;
        // Rows hold the head without its closing blank line, which is how parseHead takes it.
        HttpRequestAssembler::parseHead(head, request);
        QCOMPARE(RemoteControlServer::presentedKeys(request), keys);
        QCOMPARE(RemoteControlServer::isFromAnotherSite(request), anotherSite);
    }

    // Only string links of objects in videoDevices are kept, in order; audio entries, missing,
    // empty or non-string links, non-object entries and text that is not JSON add nothing.
    void inventoryLinks_data()
    {
        QTest::addColumn<QByteArray>("inventory");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("two cameras") << QByteArray("{\"audioDevices\":[\"a\"],\"videoDevices\":[{\"link\":\"/dev/video0\",\"name\":\"A\"},"
                                                "{\"link\":\"korvex-test://2\"}]}")
                                     << QStringList{"/dev/video0", "korvex-test://2"};
        QTest::newRow("no cameras") << QByteArray(R"({"audioDevices":[],"videoDevices":[]})") << QStringList{};
        QTest::newRow("entries without a usable link") << QByteArray("{\"videoDevices\":[{\"name\":\"A\"},{\"link\":\"\"},{\"link\":3},\"x\"]}") << QStringList{};
        QTest::newRow("not JSON") << QByteArray("<html>") << QStringList{};
    }

    void inventoryLinks()
    {
        QFETCH(QByteArray, inventory);
        QFETCH(QStringList, links);
        QCOMPARE(DeviceInventory::videoLinks(inventory), links);
    }

    // A camera's format by name, and whether it is compressed: -1 not listed,
    // 0 raw, 1 compressed.
    void inventoryFormats_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("formatName");
        QTest::addColumn<int>("expected");
        QTest::newRow("compressed") << "/dev/video0" << "MJPEG" << 1;
        QTest::newRow("raw") << "/dev/video0" << "YUY2" << 0;
        // A format entry with no compressed flag counts as raw.
        QTest::newRow("no flag is raw") << "/dev/video0" << "RGB24" << 0;
        QTest::newRow("not listed by that camera") << "/dev/video2" << "MJPEG" << -1;
        QTest::newRow("unknown name") << "/dev/video0" << "H264" << -1;
        // Format names are compared exactly, so case matters.
        QTest::newRow("names are exact") << "/dev/video0" << "mjpeg" << -1;
        QTest::newRow("no name") << "/dev/video0" << "" << -1;
        QTest::newRow("unknown camera") << "/dev/video9" << "MJPEG" << -1;
    }
    void inventoryFormats()
    {
        QFETCH(QString, link);
        QFETCH(QString, formatName);
        QFETCH(int, expected);
        // /dev/video0 lists three formats, and /dev/video2 lists only YUY2, so asking it for MJPEG
        // finds nothing.
        const QByteArray inventory = R"({"videoDevices":[{"formats":[)"
                                     R"({"compressed":false,"formatName":"YUY2","fps":30,"height":1080,"width":1920},)"
                                     R"({"compressed":true,"formatName":"MJPEG","fps":30,"height":1080,"width":1920},)"
                                     R"({"formatName":"RGB24","fps":30,"height":480,"width":640}],"link":"/dev/video0"},)"
                                     R"({"formats":[{"compressed":false,"formatName":"YUY2"}],"link":"/dev/video2"}]})";
        // An empty optional means the camera or format was not found; otherwise it holds the
        // compressed flag, mapped below to -1, 0 or 1.
        const std::optional<bool> found = DeviceInventory::formatIsCompressed(inventory, link, formatName);
        QCOMPARE(found ? int(*found) : -1, expected);
    }
};

// QTEST_MAIN runs every private slot; the moc include is needed because this Q_OBJECT class is
// declared in a .cpp file.
QTEST_MAIN(TestRemoteUnits)
#include "tst_remote_units.moc"
