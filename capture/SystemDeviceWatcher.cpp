/*
 * Builds this system's device watcher, which watches /dev through inotify and is not yet started.
 */
#include "capture/SystemDeviceWatcher.h"

#include "capture/v4l2/InotifyDeviceWatcher.h"

std::unique_ptr<IDeviceWatcher> createSystemDeviceWatcher()
{
    return std::make_unique<InotifyDeviceWatcher>(QStringLiteral("/dev"));
}
