/*
 * Watches each channel's camera by polling its delivered-frame counter on a timer. A counter that
 * moves marks the channel live; an ended stream, or a counter frozen past the stall limit, marks
 * it lost. Per-channel state in m_channels holds a weak reference to the source, so a replaced or
 * removed camera shows up as a mismatch with the assignments' current source. Lost cameras whose
 * stream ended are reopened through the assignments, at most once per reopen interval from the
 * timer.
 */
#include "app/cameras/CameraSignalWatch.h"

#include "app/cameras/CameraAssignments.h"
#include "capture/CameraCapture.h"
#include "platform/SteadyClock.h"

#include <QDebug>

namespace {

QString cameraOf(CameraAssignments &cameras, int channelId)
{
    return QStringLiteral("Channel %1: camera \"%2\"").arg(channelId).arg(cameras.getCameraNameForChannel(channelId));
}

} // namespace

CameraSignalWatch::CameraSignalWatch(CameraAssignments &cameras, std::function<int64_t()> monotonicNs, QObject *parent)
    : QObject(parent), m_cameras(cameras), m_clock(std::move(monotonicNs))
{
    // An empty clock function falls back to the steady clock, so a test can inject time while the
    // program runs on real time.
    if (!m_clock)
        m_clock = [] { return steadyNowNs(); };
    m_timer.setInterval(kCheckIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CameraSignalWatch::check);
    m_timer.start();
}

bool CameraSignalWatch::isSignalLost(int channelId) const
{
    const auto it = m_channels.find(channelId);
    return it != m_channels.end() && it->second.lost;
}

void CameraSignalWatch::check()
{
    const int64_t now = m_clock();
    // Only channels 1 to 4 are checked.
    for (int channelId = 1; channelId <= 4; ++channelId) {
        const std::shared_ptr<CameraCapture> source = m_cameras.cameraSourceForChannel(channelId);
        Channel &channel = m_channels[channelId];
        // The weak pointer locks to null once the old source is gone, which also counts as a
        // change of camera.
        if (!source || channel.source.lock() != source) {
            // No camera, or another one chosen: it starts out live.
            if (channel.lost) {
                channel.lost = false;
                emit signalLostChanged(channelId, false);
            }
            channel = Channel{};
            if (source)
                channel = Channel{source, source->framesDelivered(), now, 0, false};
            continue;
        }
        const uint64_t frames = source->framesDelivered();
        if (frames != channel.frames) {
            channel.frames = frames;
            channel.lastFrameNs = now;
            if (channel.lost)
                markLive(channelId, channel);
            continue;
        }
        // A frozen counter is told apart by the running flag: an ended stream is reopened, while a
        // running one is only timed against the stall limit.
        if (!source->isRunning()) {
            if (!channel.lost)
                markLost(channelId, channel, QStringLiteral("unplugged or failed"));
            // With checks every 250 ms and a 1 s reopen interval, a lost camera is retried on
            // about every fourth check.
            if (now - channel.lastReopenNs >= kReopenIntervalNs)
                reopen(channelId, channel, now);
        } else if (!channel.lost && now - channel.lastFrameNs > kStallLimitNs) {
            markLost(channelId, channel, QStringLiteral("no frames for more than 2 s"));
        }
    }
}

void CameraSignalWatch::retryLostCameras()
{
    const int64_t now = m_clock();
    // The retry skips the interval check and covers only channels already stored; reopen still
    // stamps the time, so the timer's next retry waits a full interval.
    for (auto &[channelId, channel] : m_channels) {
        const std::shared_ptr<CameraCapture> source = channel.source.lock();
        if (channel.lost && source && !source->isRunning())
            reopen(channelId, channel, now);
    }
}

void CameraSignalWatch::reopen(int channelId, Channel &channel, int64_t now)
{
    channel.lastReopenNs = now;
    // Only a successful reopen is logged; the channel stays lost until its frame counter moves.
    const CaptureStart start = m_cameras.reopenCameraForChannel(channelId);
    if (start)
        qInfo().noquote() << "[Cameras]" << cameraOf(m_cameras, channelId) << "opened again";
}

void CameraSignalWatch::markLost(int channelId, Channel &channel, const QString &why)
{
    channel.lost = true;
    const QString message = QStringLiteral("%1 lost - NO SIGNAL (%2)").arg(cameraOf(m_cameras, channelId), why);
    qWarning().noquote() << "[Cameras]" << message;
    emit signalLostChanged(channelId, true);
    emit notice(message);
}

void CameraSignalWatch::markLive(int channelId, Channel &channel)
{
    channel.lost = false;
    const QString message = QStringLiteral("%1 is back").arg(cameraOf(m_cameras, channelId));
    qInfo().noquote() << "[Cameras]" << message;
    emit signalLostChanged(channelId, false);
    emit notice(message);
}
