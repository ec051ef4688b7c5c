/*
 * Implements the process-wide message handler: every message gets the log path worked out again,
 * is appended in its own open-write-close cycle and is then echoed to standard error.
 */
#include "app/MessageLog.h"

#include "platform/StandardLocations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace MessageLog {

QString logFilePath()
{
    // Before an application object exists there is no program folder, so the relative name
    // resolves against the working directory.
    if (QCoreApplication::instance()) {
        const QString folder = QCoreApplication::applicationDirPath();
        if (!folder.isEmpty())
            return StandardLocations::stateFolder(folder) + QStringLiteral("/qt_log.txt");
    }
    return QStringLiteral("qt_log.txt");
}

bool appendLine(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    file.write(text.toUtf8());
    file.write("\n");
    file.flush();
    file.close();
    return true;
}

void writeToStandardError(const QString &text)
{
    // Flushed at once so the echo appears even if the process ends right after.
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void handleMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    appendLine(logFilePath(), text);
    writeToStandardError(text);
}

void install()
{
    // An installed program's state folder may not exist yet on a new account.
    QDir().mkpath(QFileInfo(logFilePath()).absolutePath());
    // Installed after the folder is created, so the first message already finds it.
    qInstallMessageHandler(&handleMessage);
}

} // namespace MessageLog
