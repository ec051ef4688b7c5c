#pragma once

#include "frames/CompressedPicture.h"

#include <cstdint>
#include <memory>
#include <vector>

// One frame in the frame layout, shared by readers without copying it. It does
// not change while anyone holds it.
struct SharedFrame
{
    std::vector<uint8_t> pixels; // width * height * 4 bytes
    int width = 0;
    int height = 0;
    // Differs for every frame a source delivers (also across reopening);
    // 0 when the source does not number its frames.
    std::uint64_t serial = 0;
    // When the camera captured the frame, in steady-clock nanoseconds
    // (platform/SteadyClock.h); 0 for a picture that was never captured (the
    // all-zero frame before the first one, pictures made by probes and tests).
    int64_t captureNs = 0;
    // The camera's own compressed picture this frame came from, for files
    // that keep it as it is; null for a camera that delivers raw frames.
    // Such a frame's pixels are the picture decoded from it, possibly
    // smaller than the camera's size (decoded for small views only) or empty
    // (width and height 0: nobody could see it, so it was not decoded).
    std::shared_ptr<const CompressedPicture> compressed;
};
