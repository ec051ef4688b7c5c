/*
 * Turns the manifest reply's bytes into an UpdateManifest. It copies the JSON fields over with
 * their fallbacks, then records in problem the first check that fails, so the caller needs only
 * that one value to decide whether to refuse.
 */
#include "update/UpdateManifest.h"

#include "update/DownloadPolicy.h"
#include "update/VersionNumber.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

UpdateManifest UpdateManifest::read(const QByteArray &body)
{
    UpdateManifest manifest;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // Both a parse failure and valid JSON that is not an object end as NotAnObject, and parseError
    // says which of the two it was.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        manifest.problem = Problem::NotAnObject;
        manifest.parseError = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                           : QStringLiteral("not a JSON object");
        return manifest;
    }

    const QJsonObject object = document.object();
    manifest.version = VersionNumber::normalizedVersion(object.value(QStringLiteral("version")).toString());
    manifest.downloadUrl = object.value(QStringLiteral("downloadUrl")).toString().trimmed();
    manifest.releaseDate = object.value(QStringLiteral("releaseDate")).toString().trimmed();
    manifest.changelog = object.value(QStringLiteral("changelog_en")).toString();
    // An empty changelog_en, as well as a missing one, falls back to changelog.
    if (manifest.changelog.isEmpty())
        manifest.changelog = object.value(QStringLiteral("changelog")).toString();
    manifest.sha256 = object.value(QStringLiteral("sha256")).toString().trimmed();
    manifest.mandatory = object.value(QStringLiteral("mandatory")).toBool(false);

    // Only the first failing check is kept, so a manifest with no version and an http URL reports
    // Incomplete, not InsecureUrl.
    if (manifest.version.isEmpty() || manifest.downloadUrl.isEmpty())
        manifest.problem = Problem::Incomplete;
    else if (!DownloadPolicy::isSha256Digest(manifest.sha256))
        manifest.problem = Problem::NoValidDigest;
    else if (!DownloadPolicy::isSecureUrl(QUrl(manifest.downloadUrl)))
        manifest.problem = Problem::InsecureUrl;
    return manifest;
}
