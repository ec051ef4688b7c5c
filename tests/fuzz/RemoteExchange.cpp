#include "tests/fuzz/RemoteExchange.h"

#include <QHostAddress>
#include <QList>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int argcStorage = 1;
char programName[] = "korvex_fuzz";
char *argvStorage[] = {programName, nullptr};

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz harness: %s (%s)\n", what, std::strerror(errno));
    std::abort();
}

QByteArray inventory()
{
    return QByteArrayLiteral(
        "{\"audioDevices\":[\"Default system input\"],\"videoDevices\":["
        "{\"formats\":[{\"formatName\":\"YUYV\",\"fps\":30,\"height\":1080,\"width\":1920}],"
        "\"link\":\"/dev/video0\",\"name\":\"Camera A\"},"
        "{\"formats\":[{\"formatName\":\"MJPG\",\"fps\":60,\"height\":720,\"width\":1280}],"
        "\"link\":\"/dev/video2\",\"name\":\"Camera B\"}]}");
}

} // namespace

RemoteExchange &RemoteExchange::instance()
{
    static RemoteExchange exchange;
    return exchange;
}

RemoteExchange::RemoteExchange()
{
    setenv("KORVEX_REMOTE_KEY", pairingKey, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The plain poll() dispatcher: one event loop round per step, no GLib.
    setenv("QT_NO_GLIB", "1", 1);
    m_app = std::make_unique<QCoreApplication>(argcStorage, argvStorage);
    m_server = std::make_unique<RemoteControlServer>();
    m_backend = std::make_unique<FakeRemoteBackend>();
    m_server->setBackend(m_backend.get());
    m_server->startServer(0);
    if (!m_server->isRunning())
        fail("the server did not start");
}

void RemoteExchange::turnEventLoop(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void RemoteExchange::waitUntilIdle()
{
    // The server hears of the reset on its next reads; a connection it still
    // holds after that many rounds is one it has lost track of.
    for (int round = 0; round < 2000; ++round) {
        if (m_server->openConnectionCount() == 0 && m_server->clientCount() == 0)
            return;
        turnEventLoop(1);
    }
    fail("the server still holds a connection after the peer reset it");
}

QByteArray RemoteExchange::exchange(const QByteArray &request)
{
    m_backend = std::make_unique<FakeRemoteBackend>();
    m_backend->inventory = inventory();
    m_server->setBackend(m_backend.get());

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        fail("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(m_server->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // libFuzzer's once-a-second alarm may interrupt the calls; an
    // interrupted connect goes on in the background until it is done.
    while (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (errno == EISCONN)
            break;
        if (errno != EINTR && errno != EALREADY)
            fail("connect");
    }
    // A reset instead of an orderly close: no socket waits out TIME_WAIT,
    // so millions of connections never run out of ports.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);

    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the server closed early (an oversized head); what it said is read below
        sent += n;
    }

    // Loopback delivers at once: a few rounds let the server accept, read
    // and answer. The server answers and closes, or waits for more bytes.
    QByteArray response;
    int quietRounds = 0;
    while (quietRounds < 4) {
        turnEventLoop(1);
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            response.append(buffer, n);
            quietRounds = 0;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            break; // closed by the server
        } else {
            ++quietRounds;
        }
    }
    ::close(fd);
    waitUntilIdle();
    return response;
}

int checkedResponse(const QByteArray &response, QByteArray *body)
{
    if (response.isEmpty())
        return 0;
    if (!response.startsWith("HTTP/1.1 ") || response.size() < 12)
        fail("an answer without a status line");
    bool ok = false;
    const int status = response.mid(9, 3).toInt(&ok);
    if (!ok || status < 100 || status > 599)
        fail("an answer without a status code");
    const qsizetype headEnd = response.indexOf("\r\n\r\n");
    if (headEnd < 0)
        fail("an answer without the blank line that ends its head");
    const QByteArray rest = response.mid(headEnd + 4);
    for (const QByteArray &line : response.left(headEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            const qlonglong length = line.mid(15).trimmed().toLongLong(&ok);
            if (!ok || length != rest.size())
                fail("an answer whose body differs from its Content-Length");
        }
    }
    if (body)
        *body = rest;
    return status;
}
