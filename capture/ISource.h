#pragma once

#include "capture/IFrameSink.h"
#include "frames/SharedFrame.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A video input as every frame reader sees it. Frames are RGBA, 8 bits per
// channel (A = 255), top row first, rows of width * 4 bytes without gaps.
// Implementations deliver frames from their own thread; every operation here
// may be called from the GUI thread while that thread runs.
class ISource
{
public:
    virtual ~ISource() = default;

    // GPU texture of the source, 0 when the platform layer keeps none.
    virtual unsigned int textureId() = 0;
    virtual int width() = 0;
    virtual int height() = 0;
    // Upload a newly arrived frame into the texture (no-op without one).
    virtual void updateTexture() = 0;
    // Copy the newest frame into out (resized to width * height * 4).
    virtual void getLatestFrame(std::vector<uint8_t> &out) = 0;
    // The newest frame without a copy where the source can share it; the
    // default copies it through getLatestFrame into an unnumbered frame.
    virtual std::shared_ptr<const SharedFrame> shareLatestFrame()
    {
        auto frame = std::make_shared<SharedFrame>();
        getLatestFrame(frame->pixels);
        frame->width = width();
        frame->height = height();
        return frame;
    }
    virtual std::string name() = 0;
    virtual void setName(std::string name) = 0;
    // False once the source stopped delivering (stopped, failed, unplugged).
    // Sources that cannot tell report true.
    virtual bool isRunning() const { return true; }
    // The rate the source was opened at (frames per second), 0 when unknown.
    virtual double nominalFrameRate() const { return 0.0; }
    // Frames the source has delivered since it was created; only ever grows.
    // Sources that do not count report 0.
    virtual uint64_t framesDelivered() const { return 0; }
    // The source's newest frame (when it has captured one), then every frame
    // delivered from now on also goes to sink, in order, on the source's
    // capture thread (see IFrameSink); a frame may come twice (same serial).
    // False when this source cannot deliver frames as they come.
    virtual bool addFrameSink(std::shared_ptr<IFrameSink> sink)
    {
        (void)sink;
        return false;
    }
    // After it returns the sink is not called again and no call is running.
    virtual void removeFrameSink(const IFrameSink *sink) { (void)sink; }
    // The largest size any view shows this source's picture at (device
    // pixels); 0 x 0 while none can be seen. A source that decodes compressed
    // pictures need not decode them any larger, or at all while nothing is
    // shown (unless the full picture is needed elsewhere).
    virtual void setShownSize(int width, int height)
    {
        (void)width;
        (void)height;
    }
    virtual void toggleFlip() {}
    virtual void showSettingsDialog() {}
};
