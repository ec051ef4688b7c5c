#pragma once

#include "capture/IDeviceWatcher.h"

#include <memory>

// The watcher for this system's video devices (Linux: /dev through inotify),
// not yet started.
std::unique_ptr<IDeviceWatcher> createSystemDeviceWatcher();
