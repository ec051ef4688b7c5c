#pragma once

#include "remote/RemoteControlServer.h"
#include "tests/remote/FakeRemoteBackend.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdint>
#include <memory>

// One remote control server on loopback, driven through real sockets: each
// input is one connection that sends its bytes, reads whatever the server
// answers and is then reset. Between inputs the server must have let go of
// every connection, whatever the bytes were. The server's event loop is
// turned by hand on this thread; the backend is a fresh stand-in per input.
class RemoteExchange
{
public:
    // The pairing key every well-formed fuzz request carries; set in the
    // environment before the server exists.
    static constexpr char pairingKey[] = "korvexFuzzPairingKey0123456789AB";

    static RemoteExchange &instance();

    // Sends `request` on a new connection and returns what came back before
    // the server closed the connection or went quiet.
    QByteArray exchange(const QByteArray &request);

    FakeRemoteBackend &backend() { return *m_backend; }

private:
    RemoteExchange();
    void turnEventLoop(int rounds);
    void waitUntilIdle();

    std::unique_ptr<QCoreApplication> m_app;
    std::unique_ptr<RemoteControlServer> m_server;
    std::unique_ptr<FakeRemoteBackend> m_backend;
};

// Checks an answer of the server: nothing, or a status line with a
// three-digit code, a head ending in a blank line and, where a
// Content-Length is declared, exactly that many body bytes. Returns the
// status code (0 for no answer) and the body; traps on a malformed answer.
int checkedResponse(const QByteArray &response, QByteArray *body = nullptr);
