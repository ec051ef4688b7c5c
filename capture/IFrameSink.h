#pragma once

#include "frames/SharedFrame.h"

#include <memory>

// Receives every frame a camera delivers, in the order it delivers them, on
// the camera's capture thread, right after the frame became the camera's
// newest. An implementation must return quickly (queue, never wait for a
// disk or an encoder): the camera delivers its next frame only after it
// returns.
class IFrameSink
{
public:
    virtual ~IFrameSink() = default;
    virtual void onCameraFrame(const std::shared_ptr<const SharedFrame> &frame) = 0;
};
