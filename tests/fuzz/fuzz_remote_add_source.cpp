// The JSON body of /api/add_source: each input is the body of a paired,
// same-origin POST, so the bytes reach the route's own reading of the
// channel, device link, size, frame rate, colour range and channel name.
// A 200 answer carries a JSON object; a channel outside 1..4 is never touched.

#include "tests/fuzz/RemoteExchange.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RemoteExchange &remote = RemoteExchange::instance();
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray request = "POST /api/add_source HTTP/1.1\r\n"
                         "Host: 127.0.0.1:8080\r\n"
                         "X-Korvex-Key: ";
    request += RemoteExchange::pairingKey;
    request += "\r\nContent-Type: application/json\r\n"
               "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    request += body;

    QByteArray reply;
    const int status = checkedResponse(remote.exchange(request), &reply);
    if (status == 200 && !QJsonDocument::fromJson(reply).isObject()) {
        std::fprintf(stderr, "a 200 answer to /api/add_source without a JSON object\n");
        std::abort();
    }
    for (const QString &call : remote.backend().calls) {
        const QStringList words = call.split(QLatin1Char(' '));
        const int channel = words.value(1).toInt();
        if (channel < 1 || channel > 4) {
            std::fprintf(stderr, "a command for channel %d: %s\n", channel, qPrintable(call));
            std::abort();
        }
    }
    return 0;
}
