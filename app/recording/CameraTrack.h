#pragma once

#include "app/recording/FrameCadence.h"
#include "app/recording/ProgramTrack.h"
#include "capture/IFrameSink.h"
#include "encoding/IEncoder.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

// What happened to one camera's frames in a take so far.
struct CameraTrackCounters
{
    int64_t delivered = 0; // frames the camera delivered within the take
    int64_t written = 0;   // frames in the file (camera frames and repeats)
    int64_t repeated = 0;  // file frames that repeat the previous picture
    int64_t dropped = 0;   // camera frames that are not in the file
    int64_t queued = 0;    // frames waiting in the encoder's queue now
};

// One camera of a take: every frame the camera delivers is placed on the
// take's frame grid by its capture time (FrameCadence) and handed to the
// camera's encoder, which repeats the previous picture for slots the camera
// had no frame for. The newest placed picture is held back until the next
// one comes (or the take ends), so a picture that lands beyond the take's
// end never reaches the file. The frames never pass through the GUI thread,
// so a busy interface changes nothing in the file. With a program track,
// every picture and repeat the encoder gets is also handed to it, with its
// slot, on the same thread and under the same lock.
//
// Threads: onCameraFrame runs on the camera's capture thread; padStalled,
// waitForEnd, finish, counters and the destructor on the GUI thread (or the
// take's stop). m_lock guards the cadence, the slot bookkeeping and the
// counters, and is held while a frame is queued with the encoder or handed to
// the program track (lock order: the camera's sink lock, then m_lock, then
// the program track's lock, then the encoders' queue locks).
class CameraTrack final : public IFrameSink
{
public:
    // cameraFps: the camera's nominal rate, 0 when unknown; program: the
    // take's program track, null when the take records none.
    CameraTrack(int channelId, std::shared_ptr<IEncoder> encoder, int64_t startNs, FrameRate takeRate,
                double cameraFps = 0.0, std::shared_ptr<ProgramTrack> program = nullptr);

    int channelId() const { return m_channelId; }
    const std::shared_ptr<IEncoder> &encoder() const { return m_encoder; }

    // IFrameSink: the camera's capture thread.
    void onCameraFrame(const std::shared_ptr<const SharedFrame> &frame) override;

    // A camera that has delivered nothing for `silence` keeps its last picture
    // in the file up to `silence` before nowNs (counted as repeats), so the
    // file of a camera that stopped keeps pace with the take. Frames that
    // arrive later for those slots are dropped.
    void padStalled(int64_t nowNs, std::chrono::nanoseconds silence = std::chrono::seconds(2));
    // The take ends after frameCount slots: frames for later slots are not
    // recorded; frames for earlier ones still on their way are.
    void closeAt(int64_t frameCount);
    // Waits at most `limit` for a frame captured at or after the end; true
    // when one arrived.
    bool waitForEnd(std::chrono::milliseconds limit);
    // The slots after the last frame repeat it, so every file of the take
    // has the same number of frames; nothing more is recorded.
    void finish();

    CameraTrackCounters counters() const;

private:
    void holdLocked(const std::shared_ptr<const SharedFrame> &picture, int64_t slot);
    void releaseHeldLocked();

    const int m_channelId;
    const std::shared_ptr<IEncoder> m_encoder;
    const std::shared_ptr<ProgramTrack> m_program;
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    FrameCadence m_cadence;
    std::shared_ptr<const SharedFrame> m_held; // the newest placed picture, not yet queued
    int64_t m_heldSlot = -1;
    int64_t m_lastSlot = -1;     // last slot placed (held or handed to the encoder)
    int64_t m_queuedSlot = -1;   // last slot handed to the encoder
    int64_t m_endCount = -1;     // set by closeAt(): slots at or after it are not recorded
    bool m_finished = false;     // finish() ran: nothing more goes to the encoder
    double m_lastPosition = -1e18; // grid position of the newest frame seen
    int64_t m_lastCaptureNs = 0;
    uint64_t m_lastSerial = 0; // a camera may hand the same frame twice
    int64_t m_delivered = 0;
    int64_t m_surplus = 0; // frames the cadence had no slot for, or that came too late
};
