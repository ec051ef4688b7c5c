#pragma once

#include "capture/IDeviceWatcher.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <chrono>

// Watches a device directory (/dev) through inotify for video capture nodes
// ("video" and a number) that appear, disappear or change their attributes
// (udev grants access to a new node just after the kernel creates it). The
// report waits until the directory has been quiet for the settle time, so a
// camera's several nodes and their permission changes give one report, made
// when the nodes can be opened. A lost event queue counts as a change.
// Threads: everything on the thread that owns it (a QSocketNotifier on the
// inotify descriptor and a single-shot timer there); no lock.
class InotifyDeviceWatcher : public IDeviceWatcher
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultSettleTime{500};

    explicit InotifyDeviceWatcher(QString directory, std::chrono::milliseconds settleTime = kDefaultSettleTime,
                                  QObject *parent = nullptr);
    ~InotifyDeviceWatcher() override;

    // Returns false and logs the directory and the system's reason when the
    // directory cannot be watched. A second call while watching does nothing.
    bool start() override;
    bool isWatching() const override { return m_fd >= 0; }

    // A change has been seen and is waiting for the directory to settle.
    bool isChangePending() const { return m_settle.isActive(); }

    // True for a video capture node's name: "video" followed by digits only.
    static bool isVideoNodeName(const QString &name);

private:
    void readEvents();
    // Ends watching; safe inside the notifier's own signal.
    void stopWatching();

    const QString m_directory;
    int m_fd = -1;
    QPointer<QSocketNotifier> m_notifier; // a child of this watcher while watching
    QTimer m_settle;
};
