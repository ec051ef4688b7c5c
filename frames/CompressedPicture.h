#pragma once

#include <cstdint>
#include <vector>

// The compression a camera delivered a picture in, when it was not raw.
enum class CompressedCodec
{
    Mjpeg,
    H264,
};

// One picture exactly as the camera delivered it: a whole JPEG image, or one
// H.264 access unit in Annex B form (start codes, parameter sets in-band
// where the camera sends them). Shared by readers without copying; it does
// not change while anyone holds it.
struct CompressedPicture
{
    CompressedCodec codec = CompressedCodec::Mjpeg;
    std::vector<uint8_t> bytes;
    int width = 0;
    int height = 0;
    // A picture that decodes on its own: every MJPEG picture, an H.264 IDR.
    bool keyFrame = true;
};
