// The installer's "version.json": whatever the server sends, it is read as
// an object with an https download address and a valid digest, or refused
// with its reason.

#include "installer/VersionDocument.h"
#include "update/DownloadPolicy.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const VersionDocument document = VersionDocument::read(body);
    if (document.problem != VersionDocument::Problem::None)
        return 0;
    if (!DownloadPolicy::isSha256Digest(document.sha256) || !DownloadPolicy::isSecureUrl(QUrl(document.downloadUrl))) {
        std::fprintf(stderr, "a version document without a valid digest or https address was accepted\n");
        std::abort();
    }
    return 0;
}
