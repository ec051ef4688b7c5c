#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class CameraAssignments;
class CameraCapture;

// Watches every channel's camera for its signal: a camera whose stream ended
// (unplugged, failed: ENODEV, EIO) or that delivered no frame for more than
// kStallLimit is lost; it is live again as soon as frames flow. A lost camera
// whose stream ended is opened again (same path, or same name and bus) about
// once a second and whenever the system reports devices plugged in, into the
// same source, so a take's file of it continues. Each loss and each return is
// logged and becomes a notice naming the channel and the camera.
// Threads: GUI thread only (its timer, the manager's calls); the sources'
// frame counters and running flags it reads are atomics.
class CameraSignalWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int64_t kStallLimitNs = 2'000'000'000;
    static constexpr int64_t kReopenIntervalNs = 1'000'000'000;
    static constexpr int kCheckIntervalMs = 250;

    // monotonicNs: the clock stalls are judged by (steady_clock when empty).
    explicit CameraSignalWatch(CameraAssignments &cameras, std::function<int64_t()> monotonicNs = {},
                               QObject *parent = nullptr);

    bool isSignalLost(int channelId) const;
    // Checks every channel now (the timer does this every kCheckIntervalMs).
    void check();
    // Devices were plugged in or out: lost cameras are looked for at once.
    void retryLostCameras();

signals:
    void signalLostChanged(int channelId, bool lost);
    // For the operator: "Channel 1: camera "Name" lost - NO SIGNAL (...)".
    void notice(const QString &message);

private:
    struct Channel
    {
        std::weak_ptr<CameraCapture> source;
        uint64_t frames = 0;
        int64_t lastFrameNs = 0;
        int64_t lastReopenNs = 0;
        bool lost = false;
    };

    void markLost(int channelId, Channel &channel, const QString &why);
    void markLive(int channelId, Channel &channel);
    void reopen(int channelId, Channel &channel, int64_t now);

    CameraAssignments &m_cameras;
    std::function<int64_t()> m_clock;
    QTimer m_timer;
    std::map<int, Channel> m_channels;
};
