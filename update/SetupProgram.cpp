/*
 * Prepares a downloaded setup program for launch. It adds read and execute rights on Unix-like
 * systems and builds the Unix setup's command line. On Windows both are reduced to an existence
 * check and an empty list.
 */
#include "update/SetupProgram.h"

#include <QFile>

namespace SetupProgram {

bool makeExecutable(const QString &path)
{
#ifdef Q_OS_WIN
    return QFile::exists(path);
#else
    QFile file(path);
    if (!file.exists())
        return false;
    // ORs the new bits into the existing permissions rather than replacing them.
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser
                               | QFileDevice::ReadOwner | QFileDevice::ReadUser);
#endif
}

QStringList updateArguments(const QString &installPrefix, qint64 runningPid)
{
#ifdef Q_OS_WIN
    Q_UNUSED(installPrefix);
    Q_UNUSED(runningPid);
    return {};
#else
    // For prefix /opt/k and pid 1234 this yields "--prefix=/opt/k", "--wait=1234", "--start".
    return {QStringLiteral("--prefix=") + installPrefix, QStringLiteral("--wait=%1").arg(runningPid),
            QStringLiteral("--start")};
#endif
}

} // namespace SetupProgram
