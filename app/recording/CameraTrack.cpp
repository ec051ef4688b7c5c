/*
 * Places one camera's frames into the take's frame slots and feeds them to the encoder and, when
 * present, the program track. Each arriving frame is placed by the cadence. A frame in a new slot
 * is held back and pushed only when the next one replaces it or the track finishes, so closeAt can
 * still drop a held frame beyond the end. padStalled pushes repeat markers while the camera is
 * silent, and finish flushes and repeats up to the last slot. All state is guarded by m_lock.
 */
#include "app/recording/CameraTrack.h"

#include <algorithm>
#include <cmath>

CameraTrack::CameraTrack(int channelId, std::shared_ptr<IEncoder> encoder, int64_t startNs, FrameRate takeRate,
                         double cameraFps, std::shared_ptr<ProgramTrack> program)
    : m_channelId(channelId), m_encoder(std::move(encoder)), m_program(std::move(program)), m_cadence(startNs, takeRate, cameraFps),
      m_lastCaptureNs(startNs)
{
}

void CameraTrack::releaseHeldLocked()
{
    if (!m_held)
        return;
    VideoFrame frame;
    // With a program track the pointer is copied so the same picture can also go to it below;
    // without one it is moved.
    frame.image = m_program ? m_held : std::move(m_held);
    frame.frameIndex = m_heldSlot;
    m_encoder->pushFrame(std::move(frame));
    if (m_program)
        m_program->onPicture(m_channelId, m_heldSlot, std::move(m_held));
    m_held.reset();
    // m_queuedSlot records the last slot actually sent, which closeAt falls back to when it drops
    // a held frame.
    m_queuedSlot = m_heldSlot;
}

void CameraTrack::holdLocked(const std::shared_ptr<const SharedFrame> &picture, int64_t slot)
{
    // The previous held picture is pushed first, so slots reach the encoder in rising order, one
    // behind the newest arrival.
    releaseHeldLocked();
    m_held = picture;
    m_heldSlot = slot;
    m_lastSlot = slot;
}

void CameraTrack::onCameraFrame(const std::shared_ptr<const SharedFrame> &frame)
{
    // A camera that keeps its own compressed pictures may deliver no raw picture beside them.
    if (!frame || (frame->pixels.empty() && !frame->compressed) || frame->captureNs == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_finished)
            return;
        // Serial 0 means no serial; otherwise repeated or out-of-order serials are dropped before
        // any counting.
        if (frame->serial != 0) {
            if (frame->serial <= m_lastSerial)
                return;
            m_lastSerial = frame->serial;
        }
        // Position and last capture time advance even for frames that are not recorded, so
        // waitForEnd and padStalled see the latest arrival.
        const double position = m_cadence.position(frame->captureNs);
        if (position > m_lastPosition)
            m_lastPosition = position;
        if (frame->captureNs > m_lastCaptureNs)
            m_lastCaptureNs = frame->captureNs;
        // Frames beyond the take's end are neither recorded nor counted.
        if (m_endCount < 0 || position < double(m_endCount) + 1.0) {
            const FrameCadence::Placement placement = m_cadence.place(frame->captureNs);
            const bool beyondEnd = m_endCount >= 0 && placement.kind == FrameCadence::Placement::Placed
                && placement.slot >= m_endCount;
            // Early frames are not counted as delivered. Surplus frames and frames for an already
            // filled slot count both as delivered and as surplus, so counters reports them as
            // dropped.
            if (placement.kind != FrameCadence::Placement::Early && !beyondEnd)
                ++m_delivered;
            if (beyondEnd || placement.kind == FrameCadence::Placement::Early)
                ;
            else if (placement.kind == FrameCadence::Placement::Surplus)
                ++m_surplus;
            else if (placement.slot <= m_lastSlot)
                ++m_surplus; // its slot was already filled (a stalled camera's frozen picture)
            else
                holdLocked(frame, placement.slot);
        }
    }
    // Notified outside the lock for every frame that got past the serial check, so waitForEnd
    // re-tests its end condition.
    m_arrived.notify_all();
}

void CameraTrack::padStalled(int64_t nowNs, std::chrono::nanoseconds silence)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Nothing is padded before the first slot is filled, after the end is set, or while the last
    // capture is more recent than silence.
    if (m_lastSlot < 0 || m_endCount >= 0 || nowNs - m_lastCaptureNs < silence.count())
        return;
    // The slot is the floor of the cadence position at nowNs minus silence; nothing is pushed
    // unless that lies past the last slot.
    const int64_t slot = int64_t(std::floor(m_cadence.position(nowNs - silence.count())));
    if (slot <= m_lastSlot)
        return;
    // The held picture goes out first so it precedes the repeat marker in slot order.
    releaseHeldLocked();
    VideoFrame repeat;
    repeat.frameIndex = slot;
    repeat.repeatOnly = true;
    m_encoder->pushFrame(std::move(repeat));
    if (m_program)
        m_program->onRepeat(m_channelId, slot);
    m_lastSlot = slot;
    m_queuedSlot = slot;
    m_cadence.skipTo(slot);
}

void CameraTrack::closeAt(int64_t frameCount)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_endCount = frameCount;
    // A held picture at or past the end is discarded: its delivered count is taken back and the
    // last slot returns to what was actually queued.
    if (m_held && m_heldSlot >= frameCount) {
        // Captured in the take's last moments, but its slot lies beyond the end.
        m_held.reset();
        --m_delivered;
        m_lastSlot = m_queuedSlot;
    }
}

bool CameraTrack::waitForEnd(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // Returns true once the latest position is within half a slot of the end count, or false when
    // the limit passes first.
    return m_arrived.wait_for(lock, limit, [&] { return m_lastPosition >= double(m_endCount) - 0.5; });
}

void CameraTrack::finish()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_finished = true;
    releaseHeldLocked();
    // Always, even when the last picture went to the take's last slot: the
    // encoder may have had no room for it (a full queue drops pictures, never
    // repeats), and a repeat of slots already written changes nothing.
    if (m_queuedSlot >= 0 && m_endCount > 0) {
        VideoFrame tail;
        tail.frameIndex = m_endCount - 1;
        tail.repeatOnly = true;
        m_encoder->pushFrame(std::move(tail));
        if (m_program)
            m_program->onRepeat(m_channelId, m_endCount - 1);
        m_queuedSlot = std::max(m_queuedSlot, m_endCount - 1);
    }
    // m_lastSlot ends no lower than the last queued slot.
    m_lastSlot = std::max(m_lastSlot, m_queuedSlot);
}

CameraTrackCounters CameraTrack::counters() const
{
    // Encoder stats are read before the lock is taken, so the encoder is never called while m_lock
    // is held here.
    const EncoderStats stats = m_encoder->stats();
    std::lock_guard<std::mutex> lock(m_lock);
    CameraTrackCounters c;
    c.delivered = m_delivered;
    c.written = stats.framesEncoded;
    c.repeated = stats.framesRepeated;
    // Dropped adds the track's own surplus frames to the encoder's drops.
    c.dropped = m_surplus + stats.framesDropped;
    c.queued = stats.queueDepth;
    return c;
}
