#pragma once

#include <QByteArray>
#include <QString>

// The release manifest the update manager reads: one JSON object with
// version, releaseDate, changelog_en / changelog, sha256, mandatory and
// downloadUrl. A function of the reply's bytes alone, so it can be fed any
// input (tests, fuzzing) without a network.
struct UpdateManifest
{
    enum class Problem {
        None,
        NotAnObject,   // not JSON, or JSON that is not an object
        Incomplete,    // no version or no downloadUrl
        NoValidDigest, // sha256 missing or not 64 hexadecimal digits
        InsecureUrl,   // downloadUrl is not an https:// address
    };

    QString version;      // trimmed, one leading v/V removed
    QString releaseDate;  // trimmed
    QString changelog;    // changelog_en, or changelog when that is empty
    QString downloadUrl;  // trimmed
    QString sha256;       // trimmed, as the server wrote it
    bool mandatory = false;

    Problem problem = Problem::None;
    QString parseError;   // the JSON parser's text for NotAnObject

    static UpdateManifest read(const QByteArray &body);
};
