#pragma once

#include <QObject>

// Tells the program that the system's video capture devices may have changed:
// a camera plugged in or pulled out, or a device node made usable. One report
// covers a whole burst of changes, so a camera that brings several nodes at
// once is listed again once. What changed is not said: the listener lists the
// devices again. Backends: capture/v4l2/InotifyDeviceWatcher (Linux).
// Threads: created, started and destroyed on one thread that runs an event
// loop; devicesChanged is emitted there.
class IDeviceWatcher : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~IDeviceWatcher() override = default;

    // Starts watching. Returns false and logs why when the system's devices
    // cannot be watched; the program then only lists them when asked.
    virtual bool start() = 0;
    virtual bool isWatching() const = 0;

signals:
    // The devices may have changed; emitted once per settled burst.
    void devicesChanged();
};
