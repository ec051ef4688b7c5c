#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The pictures a virtual test camera cycles through: its tinted colour bars
// moving across the whole frame, a soft band moving down, and sensor-like
// noise on every pixel, so that an encoder works about as hard as on a real
// camera's picture. Each is rendered once per process (camera, size, index)
// and then shared, so the camera thread only copies a picture per frame.
// Any thread; the cache has its own lock.
namespace TestPictures {

// How many different pictures a camera of this size cycles through (fewer
// for large sizes, so the cache stays near 128 MB per camera).
int cycleLength(int width, int height);

// Picture `index` (taken modulo the cycle) of camera `camera` in the RGBA
// frame layout, width * height * 4 bytes.
std::shared_ptr<const std::vector<uint8_t>> picture(int camera, int width, int height, int index);

// The same picture made for the caller alone (nothing cached), for a one-off
// such as the encoder benchmark, which must not hold the memory afterwards.
std::vector<uint8_t> rendered(int camera, int width, int height, int index);

} // namespace TestPictures
