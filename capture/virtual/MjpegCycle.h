#pragma once

#include "frames/CompressedPicture.h"

#include <functional>
#include <memory>
#include <vector>

// The pictures a virtual test camera opened in an MJPEG format delivers: its
// test pictures (TestPictures) with the TestMarks strip burnt in, encoded
// once as JPEG (libavcodec's MJPEG encoder, 4:2:2 full range, a fixed quality
// about a webcam's) and then delivered in a cycle, so the camera thread only
// hands over a shared picture per frame. A pre-encoded picture cannot carry
// the time it is delivered: its strip's frame counter is the frame counter
// modulo kCycleFrames, and its wall-clock field is 0.
// Any thread; the cache has its own lock, never held while encoding.
namespace VirtualMjpeg {

// Pictures in a cycle: ten seconds at 30 frames per second.
constexpr int kCycleFrames = 300;

using Cycle = std::vector<std::shared_ptr<const CompressedPicture>>;

// Camera `camera`'s cycle at width x height: picture i carries frame counter
// i. Encoded on first use (about kCycleFrames encodes: seconds at 1080p),
// then kept for the camera, one size per camera as TestPictures keeps them.
// Null when encoding fails or cancelled() turns true meanwhile (checked
// between pictures, so a camera stopped while it starts stops at once).
std::shared_ptr<const Cycle> cycle(int camera, int width, int height, const std::function<bool()> &cancelled = {});

} // namespace VirtualMjpeg
