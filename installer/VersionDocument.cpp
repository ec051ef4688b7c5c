/*
 * Parses the update server's reply into a VersionDocument, filling downloadUrl and sha256 whenever
 * the body is a JSON object and recording one problem.
 */
#include "installer/VersionDocument.h"

#include "update/DownloadPolicy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

VersionDocument VersionDocument::read(const QByteArray &body)
{
    VersionDocument document;
    const QJsonDocument json = QJsonDocument::fromJson(body);
    if (!json.isObject()) {
        document.problem = Problem::NotAnObject;
        return document;
    }
    const QJsonObject object = json.object();
    document.downloadUrl = object.value(QStringLiteral("downloadUrl")).toString();
    document.sha256 = object.value(QStringLiteral("sha256")).toString();
    // Checks run in a fixed order and only the first failure is kept: an empty URL with a bad
    // digest reports NoDownloadUrl.
    if (document.downloadUrl.isEmpty())
        document.problem = Problem::NoDownloadUrl;
    else if (!DownloadPolicy::isSha256Digest(document.sha256))
        document.problem = Problem::NoValidDigest;
    else if (!DownloadPolicy::isSecureUrl(QUrl(document.downloadUrl)))
        document.problem = Problem::InsecureUrl;
    return document;
}
