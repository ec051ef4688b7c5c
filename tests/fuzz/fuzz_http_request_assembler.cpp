// The remote control's request assembler fed the same bytes whole and in
// pieces the input chooses: the pieces must never change the outcome, and a
// complete request holds exactly the body its Content-Length declares.
//
// Input: one byte n (the low three bits: up to seven cuts), then n bytes,
// each the length of the next piece, then the request bytes.

#include "remote/HttpRequestAssembler.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "assembler: %s\n", what);
    std::abort();
}

bool sameRequest(const HttpRequest &a, const HttpRequest &b)
{
    return a.method == b.method && a.target == b.target && a.path == b.path
        && a.query.toString(QUrl::FullyEncoded) == b.query.toString(QUrl::FullyEncoded) && a.headers == b.headers
        && a.body == b.body && a.validRequestLine == b.validRequestLine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t cuts = data[0] & 7u;
    if (size < 1 + cuts)
        return 0;
    const uint8_t *pieceLengths = data + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1 + cuts), qsizetype(size - 1 - cuts));

    HttpRequestAssembler whole;
    const HttpRequestAssembler::State wholeState = whole.append(bytes);

    HttpRequestAssembler pieces;
    HttpRequestAssembler::State piecesState = HttpRequestAssembler::State::NeedMore;
    qsizetype at = 0;
    for (size_t i = 0; i <= cuts; ++i) {
        const qsizetype length = i < cuts ? qsizetype(pieceLengths[i]) : bytes.size() - at;
        piecesState = pieces.append(bytes.mid(at, length));
        at = std::min(at + length, bytes.size());
    }
    if (at < bytes.size())
        piecesState = pieces.append(bytes.mid(at));

    if (piecesState != wholeState)
        fail("the pieces changed the outcome");
    if (wholeState != HttpRequestAssembler::State::Complete)
        return 0;
    const HttpRequest &request = whole.request();
    if (!sameRequest(request, pieces.request()))
        fail("the pieces changed the request");
    if (request.body.size() > HttpRequestAssembler::maxBodyBytes)
        fail("a body beyond the limit");
    const QByteArray declared = request.header("Content-Length");
    const qsizetype expected = declared.isNull() ? 0 : qsizetype(declared.toLongLong());
    if (request.body.size() != expected)
        fail("a body other than the declared length");
    if (pieces.append("more") != HttpRequestAssembler::State::Complete || pieces.request().body != request.body)
        fail("bytes after a complete request changed it");
    return 0;
}
