// The remote control server fed arbitrary bytes as one connection's request:
// the request assembler, the host and origin checks, the router and every
// route behind it, over a real socket. Whatever arrives, the server answers
// with a well-formed response or not at all, and keeps no connection.

#include "tests/fuzz/RemoteExchange.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RemoteExchange &remote = RemoteExchange::instance();
    const QByteArray request(reinterpret_cast<const char *>(data), qsizetype(size));
    checkedResponse(remote.exchange(request));
    return 0;
}
