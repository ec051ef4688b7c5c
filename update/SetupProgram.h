#pragma once

#include <QString>
#include <QStringList>

// Preparing a downloaded setup program before it is started.
namespace SetupProgram {

// Gives the owner the right to execute the file (downloads arrive without
// it on Linux); a no-op on Windows. False when the permissions cannot be set.
bool makeExecutable(const QString &path);

// The arguments that install an update silently over the copy in
// installPrefix and start it again once the process runningPid has ended:
// Linux's setup program (packaging/setup-header.sh.in) takes --prefix=,
// --wait= and --start. None on Windows, whose setup is started as it is.
QStringList updateArguments(const QString &installPrefix, qint64 runningPid);

} // namespace SetupProgram
