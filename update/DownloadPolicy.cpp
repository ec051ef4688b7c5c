/*
 * Implements the download preconditions: a digest-format check, an HTTPS address check, and a
 * failure text that names refused insecure redirects.
 */
#include "update/DownloadPolicy.h"

#include <QNetworkReply>

namespace DownloadPolicy {

bool isSha256Digest(const QString &text)
{
    // Surrounding whitespace from the manifest is ignored, so " <64 hex digits>\n" still passes.
    const QString digest = text.trimmed();
    if (digest.size() != 64)
        return false;
    for (const QChar c : digest) {
        // Plain code-point ranges, no locale or Unicode digit classes: only ASCII 0-9, a-f, A-F
        // count.
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex)
            return false;
    }
    return true;
}

bool isSecureUrl(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QString failureReason(const QNetworkReply &reply)
{
    // This error code is what the NoLessSafeRedirectPolicy set on requests produces for an
    // HTTPS-to-HTTP hop.
    if (reply.error() == QNetworkReply::InsecureRedirectError)
        return QStringLiteral("preusmerenje na nezaštićenu HTTP adresu je odbijeno");
    return reply.errorString();
}

} // namespace DownloadPolicy
