#pragma once

#include <QByteArray>
#include <QString>

// The two documents the update server answers, read from the reply's bytes:
// the release manifest of the update check and the installer's
// "version.json". Plain functions without network or state, so the bytes a
// server sends can be checked on their own.
namespace UpdateManifest {

// The release manifest: {version, releaseDate, changelog_en, changelog,
// sha256, mandatory, downloadUrl}.
struct Release
{
    QString version;     // trimmed, one leading v/V removed
    QString releaseDate; // trimmed
    QString changelog;   // changelog_en, or changelog when that is empty
    QString downloadUrl; // trimmed
    QString sha256;      // trimmed, as the server wrote it
    bool mandatory = false;
};

enum class Status {
    Ok,
    NotAnObject, // not JSON, or JSON that is not an object
    Incomplete   // version or downloadUrl missing or empty
};

// Reads a manifest; `parseError` (when given) says why a body is not an
// object. `release` is written only when the result is Ok.
Status readRelease(const QByteArray &body, Release &release, QString *parseError = nullptr);

// The installer's version document: {downloadUrl, sha256}.
struct SetupLocation
{
    QString downloadUrl;
    QString sha256;
};

// False when the body is not a JSON object; `location` then stays as it was.
bool readSetupLocation(const QByteArray &body, SetupLocation &location);

} // namespace UpdateManifest
