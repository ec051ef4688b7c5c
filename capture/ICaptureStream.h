#pragma once

#include "capture/VideoDeviceInfo.h"

#include <string>
#include <utility>

class DecodeControl;
class FrameStore;

// What starting a capture came to: running, or the reason it is not, in
// words for the log ("VIDIOC_S_FMT refused 1920x1080 MJPG: Invalid argument").
struct CaptureStart
{
    std::string failure; // empty when the capture runs

    static CaptureStart started() { return {}; }
    static CaptureStart failed(std::string reason) { return {std::move(reason)}; }
    explicit operator bool() const { return failure.empty(); }
};

// One platform's running capture of one device. start() opens the device and
// starts the stream's own capture thread, which writes converted frames into
// the store; stop() ends that thread and closes the device (GUI thread).
class ICaptureStream
{
public:
    virtual ~ICaptureStream() = default;

    // Opens the device behind link in format (capabilityIndex, width, height)
    // and starts capturing. On failure leaves nothing running and says why.
    // On success, the store has been reset to the size actually delivered.
    virtual CaptureStart start(const std::string &link, const VideoFormatInfo &format, FrameStore &store) = 0;
    virtual void stop() = 0;
    // False once the device stopped delivering for good (unplugged, failed).
    virtual bool alive() const = 0;
    // Frames arrive bottom-up unless flipped (only meaningful for RGB24 devices).
    virtual void setFlipped(bool flipped) = 0;
    // The rate the device was opened at (frames per second), 0 when unknown.
    virtual double frameRate() const { return 0.0; }
    // Where a stream of compressed pictures learns how much of each to decode
    // and counts what it decoded; owned by the caller and outliving the
    // stream's capture thread. Without one every picture is decoded whole.
    // Call before start().
    virtual void setDecodeControl(DecodeControl *control) { (void)control; }
};
