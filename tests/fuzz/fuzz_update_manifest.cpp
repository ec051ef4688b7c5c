// The release manifest the update check reads, then the version comparison
// it feeds: whatever the server sends, a manifest is read or refused, and
// the comparison behaves as an order (never newer than itself, never both
// newer and older).

#include "update/UpdateManifest.h"
#include "update/VersionNumber.h"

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
    UpdateManifest::Release release;
    QString parseError;
    const UpdateManifest::Status status = UpdateManifest::readRelease(body, release, &parseError);
    if (status == UpdateManifest::Status::NotAnObject && parseError.isEmpty())
        fail("a refused manifest without a reason", QString());
    if (status != UpdateManifest::Status::Ok)
        return 0;
    if (release.version.isEmpty() || release.downloadUrl.isEmpty())
        fail("an incomplete manifest was accepted", release.version);

    const QString &version = release.version;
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
