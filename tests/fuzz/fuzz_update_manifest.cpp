// The release manifest the update check reads, then the version comparison
// it feeds: whatever the server sends, a manifest is read or refused with its
// reason, an accepted one always carries a digest and an https address, and
// the comparison behaves as an order (never newer than itself, never both
// newer and older).

#include "update/DownloadPolicy.h"
#include "update/UpdateManifest.h"
#include "update/VersionNumber.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, const QString &version)
{
    std::fprintf(stderr, "update manifest: %s (%s)\n", what, qPrintable(version));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const UpdateManifest manifest = UpdateManifest::read(body);
    if (manifest.problem == UpdateManifest::Problem::NotAnObject && manifest.parseError.isEmpty())
        fail("a refused manifest without a reason", QString());
    if (manifest.problem != UpdateManifest::Problem::None)
        return 0;
    if (manifest.version.isEmpty() || manifest.downloadUrl.isEmpty())
        fail("an incomplete manifest was accepted", manifest.version);
    if (!DownloadPolicy::isSha256Digest(manifest.sha256))
        fail("a manifest without a valid digest was accepted", manifest.version);
    if (!DownloadPolicy::isSecureUrl(QUrl(manifest.downloadUrl)))
        fail("a manifest with an insecure address was accepted", manifest.version);

    const QString &version = manifest.version;
    if (VersionNumber::parseVersion(version).size() < 3)
        fail("fewer than three version numbers", version);
    // The stored version reads back as itself behind blanks and one "V".
    if (VersionNumber::normalizedVersion(QStringLiteral(" V") + version + QLatin1Char(' ')) != version)
        fail("the stored version does not read back as itself", version);
    for (const char *other : {"2.4.6b", "0", "2147483647.1", "v10.0.0.1"}) {
        const QString current = QString::fromLatin1(other);
        if (VersionNumber::isNewerVersion(version, current) && VersionNumber::isNewerVersion(current, version))
            fail("newer and older at once", version);
    }
    if (VersionNumber::isNewerVersion(version, version))
        fail("newer than itself", version);
    return 0;
}
