#pragma once

#include <QString>
#include <QStringList>

// Every place where the program's Windows-born folder and file names meet the
// platform. Callers ask for the meaning ("the default recording folder"), this
// file answers for the platform it was built for. Nothing here creates folders.
namespace StandardLocations {

// The user's videos folder + "/Korvex" (Windows: C:/Videos/Korvex).
QString defaultRecordingPath();

// Folder of the running program (manuals, scripts, message log live there
// in a build tree; see the installed layout below).
QString applicationDirectory();

// An installed program sits in PREFIX/bin beside PREFIX/share/korvex (the
// Debian package under /usr, the setup program under its own folder); a
// program in a build tree has everything beside its binary. The overloads
// taking a folder answer for a program in that folder; the others for the
// running program.
bool isInstalledLayout(const QString &applicationDirectory);
bool isInstalledLayout();

// PREFIX of an installed program: the folder above its bin folder.
QString installPrefix(const QString &applicationDirectory);

// True for a program the package manager owns (the Debian package, under
// /usr): it is updated by apt, never by a setup program.
bool isPackageManaged(const QString &applicationDirectory);
bool isPackageManaged();

// The manuals: PREFIX/share/doc/korvex when installed, else the program's folder.
QString documentationFolder(const QString &applicationDirectory);
QString documentationFolder();

// The Resolve script folder: PREFIX/share/korvex/scripts when installed,
// else "scripts" beside the program.
QString scriptsFolder(const QString &applicationDirectory);
QString scriptsFolder();

// The message log and perf_log.csv: $XDG_STATE_HOME/korvex
// (~/.local/state/korvex) when installed, else the program's folder.
QString stateFolder(const QString &applicationDirectory);
QString stateFolder();

// The device inventory devices_info.json: $XDG_DATA_HOME/korvex
// (~/.local/share/korvex) when installed, else the current folder.
QString deviceInventoryFolder(const QString &applicationDirectory);
QString deviceInventoryFolder();

// Per-user application data folder for Korvex/Korvex; holds latest_take.json.
QString applicationDataFolder();

// DaVinci Resolve's Utility script folders, the system-wide one first and the
// per-user fallback second (Windows: PROGRAMDATA and APPDATA based).
QString resolveSystemScriptFolder();
QString resolveUserScriptFolder();

// Temporary folder for downloads.
QString temporaryFolder();

// File names of downloaded setup programs ("Korvex_Setup_Update.exe" and
// "Korvex_OnlineSetup.exe" on Windows).
QString updateSetupFileName();
QString installerSetupFileName();

// Default install folder of the online installer (Linux: the user's own
// ~/.local/opt/korvex-studio, which needs no root).
QString defaultInstallFolder();

} // namespace StandardLocations
