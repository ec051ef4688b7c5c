#include "platform/FreeSpace.h"

#include <QFile>

#include <sys/statvfs.h>

// statvfs answers for the filesystem the folder is on, including one mounted
// inside the recording folder (a card, a tmpfs), which is the one the take's
// files fill.
std::optional<int64_t> freeBytesAt(const QString &folder)
{
    struct statvfs info {};
    if (folder.isEmpty() || statvfs(QFile::encodeName(folder).constData(), &info) != 0)
        return std::nullopt;
    return int64_t(info.f_bavail) * int64_t(info.f_frsize);
}
