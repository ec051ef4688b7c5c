#include "update/UpdateManifest.h"

#include "update/VersionNumber.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace UpdateManifest {

Status readRelease(const QByteArray &body, Release &release, QString *parseError)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (parseError) {
            *parseError = error.error != QJsonParseError::NoError ? error.errorString()
                                                                  : QStringLiteral("not a JSON object");
        }
        return Status::NotAnObject;
    }
    const QJsonObject manifest = document.object();
    Release read;
    read.version = VersionNumber::normalizedVersion(manifest.value(QStringLiteral("version")).toString());
    read.downloadUrl = manifest.value(QStringLiteral("downloadUrl")).toString().trimmed();
    if (read.version.isEmpty() || read.downloadUrl.isEmpty())
        return Status::Incomplete;
    read.releaseDate = manifest.value(QStringLiteral("releaseDate")).toString().trimmed();
    read.changelog = manifest.value(QStringLiteral("changelog_en")).toString();
    if (read.changelog.isEmpty())
        read.changelog = manifest.value(QStringLiteral("changelog")).toString();
    read.sha256 = manifest.value(QStringLiteral("sha256")).toString().trimmed();
    read.mandatory = manifest.value(QStringLiteral("mandatory")).toBool(false);
    release = read;
    return Status::Ok;
}

bool readSetupLocation(const QByteArray &body, SetupLocation &location)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    location.downloadUrl = object.value(QStringLiteral("downloadUrl")).toString();
    location.sha256 = object.value(QStringLiteral("sha256")).toString();
    return true;
}

} // namespace UpdateManifest
