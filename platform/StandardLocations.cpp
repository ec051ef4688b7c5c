/*
 * Answers where the program's files and folders lie on the platform it was built for, choosing the
 * Windows or other branch at compile time. Layout-dependent folders go through isInstalledLayout:
 * a program folder named bin whose parent holds share/korvex gets folders under that prefix or the
 * XDG base folders, anything else keeps them beside the binary or in the current folder. Each
 * overload without a parameter passes applicationDirectory(). Only the share/korvex test touches
 * the filesystem.
 */
#include "platform/StandardLocations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace StandardLocations {

QString defaultRecordingPath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:/Videos/Korvex");
#else
    // QStandardPaths gives an empty string when it cannot determine the movies folder; ~/Videos
    // then takes its place.
    QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (videos.isEmpty())
        videos = QDir::homePath() + QStringLiteral("/Videos");
    return QDir::cleanPath(videos) + QStringLiteral("/Korvex");
#endif
}

QString applicationDirectory()
{
    // Before a QCoreApplication exists the program's folder cannot be asked, so the current folder
    // stands in.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

namespace {

// An XDG base folder from its variable, or its default under the home folder
// when the variable is unset, empty or not absolute (as the XDG rules say).
QString xdgFolder(const char *variable, const QString &homeRelativeDefault)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value is ignored as well: XDG_STATE_HOME=state falls back to ~/.local/state.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + homeRelativeDefault);
}

} // namespace

QString installPrefix(const QString &applicationDirectory)
{
    // cleanPath resolves the "..": /home/u/opt/app/bin gives /home/u/opt/app, and a trailing slash
    // gives the same.
    return QDir::cleanPath(applicationDirectory + QStringLiteral("/.."));
}

bool isPackageManaged(const QString &applicationDirectory)
{
#ifdef Q_OS_WIN
    Q_UNUSED(applicationDirectory);
    return false;
#else
    const QString prefix = installPrefix(applicationDirectory);
    // Both conditions are needed: /usr/bin and /usr/local/bin count, /opt/app/bin does not, nor
    // /usr/lib.
    return QFileInfo(QDir::cleanPath(applicationDirectory)).fileName() == QLatin1String("bin")
        && (prefix == QLatin1String("/usr") || prefix == QLatin1String("/usr/local"));
#endif
}

bool isPackageManaged()
{
    return isPackageManaged(applicationDirectory());
}

bool isInstalledLayout(const QString &applicationDirectory)
{
    // cleanPath first, so /usr/bin/ still ends in bin rather than an empty file name.
    return QFileInfo(QDir::cleanPath(applicationDirectory)).fileName() == QLatin1String("bin")
        && QFileInfo(installPrefix(applicationDirectory) + QStringLiteral("/share/korvex")).isDir();
}

bool isInstalledLayout()
{
    return isInstalledLayout(applicationDirectory());
}

QString documentationFolder(const QString &applicationDirectory)
{
    if (isInstalledLayout(applicationDirectory))
        return installPrefix(applicationDirectory) + QStringLiteral("/share/doc/korvex");
    return applicationDirectory;
}

QString documentationFolder()
{
    return documentationFolder(applicationDirectory());
}

QString scriptsFolder(const QString &applicationDirectory)
{
    if (isInstalledLayout(applicationDirectory))
        return installPrefix(applicationDirectory) + QStringLiteral("/share/korvex/scripts");
    return applicationDirectory + QStringLiteral("/scripts");
}

QString scriptsFolder()
{
    return scriptsFolder(applicationDirectory());
}

QString stateFolder(const QString &applicationDirectory)
{
    if (isInstalledLayout(applicationDirectory))
        return xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/korvex");
    return applicationDirectory;
}

QString stateFolder()
{
    return stateFolder(applicationDirectory());
}

QString deviceInventoryFolder(const QString &applicationDirectory)
{
    if (isInstalledLayout(applicationDirectory))
        return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/korvex");
    // Outside an installed layout the inventory lives in the current folder, not beside the
    // program as documentation and state do.
    return QDir::currentPath();
}

QString deviceInventoryFolder()
{
    return deviceInventoryFolder(applicationDirectory());
}

QString applicationDataFolder()
{
#ifdef Q_OS_WIN
    return QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA")) + QStringLiteral("/Korvex/Korvex");
#else
    // Unlike xdgFolder, only an empty value falls back here; a relative one is used as given.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base) + QStringLiteral("/Korvex/Korvex");
#endif
}

QString resolveSystemScriptFolder()
{
#ifdef Q_OS_WIN
    QString base = qEnvironmentVariable("PROGRAMDATA");
    // An unset or empty PROGRAMDATA falls back to C:/ProgramData.
    if (base.isEmpty())
        base = QStringLiteral("C:/ProgramData");
    return QDir::fromNativeSeparators(base) + QStringLiteral("/Blackmagic Design/DaVinci Resolve/Fusion/Scripts/Utility");
#else
    return QStringLiteral("/opt/resolve/Fusion/Scripts/Utility");
#endif
}

QString resolveUserScriptFolder()
{
#ifdef Q_OS_WIN
    QString base = qEnvironmentVariable("APPDATA");
    // An unset or empty APPDATA falls back to the public profile's roaming folder.
    if (base.isEmpty())
        base = QStringLiteral("C:/Users/Public/AppData/Roaming");
    return QDir::fromNativeSeparators(base) + QStringLiteral("/Blackmagic Design/DaVinci Resolve/Fusion/Scripts/Utility");
#else
    return QDir::homePath() + QStringLiteral("/.local/share/DaVinciResolve/Fusion/Scripts/Utility");
#endif
}

QString temporaryFolder()
{
    return QDir::tempPath();
}

QString updateSetupFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Korvex_Setup_Update.exe");
#else
    return QStringLiteral("Korvex_Setup_Update");
#endif
}

QString installerSetupFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Korvex_OnlineSetup.exe");
#else
    return QStringLiteral("Korvex_OnlineSetup");
#endif
}

QString defaultInstallFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:/Program Files/Korvex Studio");
#else
    return QDir::homePath() + QStringLiteral("/.local/opt/korvex-studio");
#endif
}

} // namespace StandardLocations
