#pragma once

#include <cstddef>
#include <cstdint>

// Whether an H.264 access unit in Annex B form (start codes) holds an IDR
// picture (NAL unit type 5): a picture that decodes on its own, where a file
// or a decoder can begin.
bool h264HasIdrPicture(const uint8_t *data, std::size_t length);
