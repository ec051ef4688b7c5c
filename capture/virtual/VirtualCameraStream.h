#pragma once

#include "capture/ICaptureStream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A virtual test camera: moving, noisy colour bars at the opened size and
// rate (TestPictures), with the camera number, the frame counter and the
// wall-clock time burnt in as TestMarks. Frames fall due on the steady clock
// and carry their due time as capture time; a thread that wakes late still
// delivers every due frame, like a driver with a ring of FramePacing::kRingFrames
// buffers, and loses only the oldest once that ring is full (counted in
// framesLostAtSource). The frame counter is the frame's slot, so a lost frame
// shows as a gap in the counters. VirtualCameraFaults makes it stall (due
// frames withheld) or vanish (the stream ends as on ENODEV) and come back.
// Opened in an MJPEG format it delivers the pre-encoded JPEG pictures of its
// cycle (VirtualMjpeg; the cycle is encoded on the camera thread before the
// first frame, so start() returns at once): each frame carries its JPEG as
// the compressed picture and the picture decoded from it as the
// DecodeControl plans, exactly as a USB camera's MJPEG frames arrive.
// Threads: start()/stop()/delayNextWake() on the GUI thread (or a test's);
// the camera thread writes into the FrameStore (and its sinks). m_wakeLock
// guards m_stopRequested and m_extraDelay for the paced wait; no other lock
// is held with it. The camera thread asks VirtualCameraFaults (under that
// module's own lock, taken with no other held) once per wake and per due frame.
class VirtualCameraStream final : public ICaptureStream
{
public:
    VirtualCameraStream() = default;
    ~VirtualCameraStream() override;

    CaptureStart start(const std::string &link, const VideoFormatInfo &format, FrameStore &store) override;
    void stop() override;
    bool alive() const override { return m_alive.load(); }
    void setFlipped(bool) override {}
    double frameRate() const override { return m_fps; }
    void setDecodeControl(DecodeControl *control) override { m_decodeControl = control; }

    // Frames delivered since start (read from any thread).
    uint32_t deliveredFrames() const { return m_delivered.load(); }
    // Frames that fell due but did not fit the ring because the thread woke too late.
    uint32_t framesLostAtSource() const { return m_lost.load(); }
    // The camera thread's next wake-up comes this much later than due, as
    // when the machine is busy (tests of late delivery).
    void delayNextWake(std::chrono::milliseconds delay);

private:
    void run(FrameStore *store, int camera, double fps, int64_t originNs, bool mjpeg);
    bool stopRequested();

    std::thread m_thread;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_stopRequested = false;
    std::chrono::milliseconds m_extraDelay{0};
    std::atomic<bool> m_alive{false};
    std::atomic<uint32_t> m_delivered{0};
    std::atomic<uint32_t> m_lost{0};
    double m_fps = 0.0; // set by start() before the camera thread runs
    DecodeControl *m_decodeControl = nullptr; // set before start(); used by the camera thread
};
