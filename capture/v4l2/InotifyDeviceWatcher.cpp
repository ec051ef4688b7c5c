/*
 * Watches a directory through an inotify descriptor that a QSocketNotifier polls on the owner's
 * event loop. When a video node changed or events were lost, readEvents() drains the queue and
 * restarts the single-shot settle timer, whose timeout emits devicesChanged. A burst of changes
 * therefore gives one report, made after the directory has been quiet for the settle time. Losing
 * the watched directory ends watching.
 */
#include "capture/v4l2/InotifyDeviceWatcher.h"

#include <QDebug>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_ATTRIB;

} // namespace

InotifyDeviceWatcher::InotifyDeviceWatcher(QString directory, std::chrono::milliseconds settleTime, QObject *parent)
    : IDeviceWatcher(parent)
    , m_directory(std::move(directory))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleTime);
    connect(&m_settle, &QTimer::timeout, this, &IDeviceWatcher::devicesChanged);
}

InotifyDeviceWatcher::~InotifyDeviceWatcher()
{
    m_settle.stop();
    stopWatching();
}

bool InotifyDeviceWatcher::isVideoNodeName(const QString &name)
{
    static const QString prefix = QStringLiteral("video");
    // "video" alone and names such as "video-0" or "videoa" are rejected; "video12" passes.
    if (!name.startsWith(prefix) || name.size() == prefix.size())
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i)
        if (name.at(i) < QLatin1Char('0') || name.at(i) > QLatin1Char('9'))
            return false;
    return true;
}

bool InotifyDeviceWatcher::start()
{
    if (isWatching())
        return true;
    // Non-blocking, so the draining loop in readEvents() ends when the queue is empty instead of
    // waiting.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        qWarning() << "[Capture] Cannot watch" << m_directory << "for cameras:" << strerror(errno);
        return false;
    }
    // IN_ONLYDIR refuses a path that is not a directory; IN_DELETE_SELF reports the directory's
    // own removal.
    if (inotify_add_watch(fd, QFile::encodeName(m_directory).constData(), kWatchedEvents | IN_DELETE_SELF | IN_ONLYDIR)
        < 0) {
        qWarning() << "[Capture] Cannot watch" << m_directory << "for cameras:" << strerror(errno);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    return true;
}

void InotifyDeviceWatcher::stopWatching()
{
    if (m_notifier) {
        // not polled again; deleted once its signal has returned
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void InotifyDeviceWatcher::readEvents()
{
    // Drain everything queued, so one burst of changes starts one wait.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    bool changed = false;
    bool watchGone = false;
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        // Zero, or an error such as EAGAIN (the queue is empty and the descriptor is
        // non-blocking), ends the drain.
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Each record is the fixed header plus len bytes of padded name, so this steps to the
            // next record.
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                changed = true; // events were lost: list again to be sure
                continue;
            }
            // IN_IGNORED follows the kernel's removal of the watch, so it too means nothing more
            // will come.
            if (event->mask & (IN_DELETE_SELF | IN_IGNORED)) {
                watchGone = true;
                continue;
            }
            if (event->len > 0 && isVideoNodeName(QFile::decodeName(event->name)))
                changed = true;
        }
    }
    // Starting an active single-shot QTimer restarts it, so each change pushes the report back by
    // the full settle time.
    if (changed)
        m_settle.start();
    if (watchGone) {
        qWarning() << "[Capture] Stopped watching" << m_directory << "for cameras: the directory is gone";
        stopWatching();
    }
}
