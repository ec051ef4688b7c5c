#pragma once

#include <QString>
#include <QUrl>

class QNetworkReply;

// What a setup program must come with before this program downloads and runs
// it, shared by the update manager and the online installer: an address that
// is HTTPS (redirects to plain HTTP are refused by every request) and a
// SHA-256 digest to check the file against.
namespace DownloadPolicy {

// True when text, trimmed, is exactly 64 hexadecimal digits (either case).
bool isSha256Digest(const QString &text);

// True when url is an absolute https:// address with a host.
bool isSecureUrl(const QUrl &url);

// Serbian reason for a refused redirect from HTTPS to plain HTTP; for any
// other failure the reply's own error text.
QString failureReason(const QNetworkReply &reply);

} // namespace DownloadPolicy
