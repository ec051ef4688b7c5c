#pragma once

#include <cstdint>
#include <string>
#include <utility>

// One video input device as the inventory lists it.
struct VideoDeviceInfo
{
    VideoDeviceInfo() = default;
    VideoDeviceInfo(std::wstring deviceName, std::wstring deviceLink, std::wstring deviceBusInfo = {})
        : name(std::move(deviceName)), link(std::move(deviceLink)), busInfo(std::move(deviceBusInfo))
    {
    }

    std::wstring name; // the device's own name (V4L2: the driver's card name)
    std::wstring link; // stable path that opens it again (by-id path, /dev/videoN, korvex-test://N)
    // Where it is attached (V4L2: the driver's bus_info, "usb-0000:00:14.0-2"),
    // empty when unknown; with the name it finds a camera that came back on
    // another path.
    std::wstring busInfo;
};

// The luma range a camera is asked to deliver: its own, 0-255 or 16-235.
enum class CameraRange
{
    DeviceDefault,
    Full,
    Limited,
};

// One capture format of a device. Frame rate = fpsNumerator / fpsDenominator.
struct VideoFormatInfo
{
    int capabilityIndex = 0; // position in the device's raw format enumeration
    int width = 0;
    int height = 0;
    int fpsNumerator = 10000000;
    int fpsDenominator = 1;
    uint32_t subtype = 0;    // native pixel format (V4L2 fourcc)
    std::string formatName;  // "RGB24", "YUY2", "MJPEG", "H264" or "Unknown"
    // Asked of the device when this format is opened (where the driver lets
    // a YUV format's range be chosen); not part of what a device lists.
    CameraRange range = CameraRange::DeviceDefault;
};
