#include "capture/H264KeyFrame.h"

bool h264HasIdrPicture(const uint8_t *data, std::size_t length)
{
    if (!data)
        return false;
    constexpr int kIdrSlice = 5;
    // Every NAL unit follows a 00 00 01 start code (a four-byte 00 00 00 01
    // ends in the same three bytes).
    for (std::size_t i = 0; i + 3 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        if ((data[i + 3] & 0x1f) == kIdrSlice)
            return true;
        i += 2;
    }
    return false;
}
