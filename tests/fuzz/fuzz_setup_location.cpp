// The installer's "version.json": whatever the server sends, it is read as
// an object with a download address and a digest, or refused without
// touching what was read before.

#include "update/UpdateManifest.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString before = QStringLiteral("unchanged");
    UpdateManifest::SetupLocation location{before, before};
    if (!UpdateManifest::readSetupLocation(body, location)
        && (location.downloadUrl != before || location.sha256 != before)) {
        std::fprintf(stderr, "a refused version document changed the location\n");
        std::abort();
    }
    return 0;
}
