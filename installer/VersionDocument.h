#pragma once

#include <QByteArray>
#include <QString>

// The update server's "/version.json" as the online installer reads it: one
// JSON object with downloadUrl (required, an https:// address) and sha256
// (required, 64 hexadecimal digits); other keys are ignored. A function of the
// reply's bytes alone, so it can be fed any input (tests, fuzzing).
struct VersionDocument
{
    enum class Problem {
        None,
        NotAnObject,   // not JSON, or JSON that is not an object
        NoDownloadUrl, // downloadUrl missing or empty
        NoValidDigest, // sha256 missing or not 64 hexadecimal digits
        InsecureUrl,   // downloadUrl is not an https:// address
    };

    QString downloadUrl;
    QString sha256; // as the server wrote it
    Problem problem = Problem::None;

    static VersionDocument read(const QByteArray &body);
};
