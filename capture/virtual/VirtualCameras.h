#pragma once

#include "capture/VideoDeviceInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// The virtual test cameras: KORVEX_TEST_CAMERAS=N (1..4) lists N devices
// "Korvex Test Camera N" with links "korvex-test://N"; unset (or any other
// value) lists none. A camera made to vanish (VirtualCameraFaults) is
// neither listed nor opens until it reappears.
namespace VirtualCameras {

constexpr const char *kLinkPrefix = "korvex-test://";
// The subtype of the MJPEG formats (the V4L2 fourcc "MJPG", as a USB camera lists them).
constexpr uint32_t kMjpegSubtype = uint32_t('M') | uint32_t('J') << 8 | uint32_t('P') << 16 | uint32_t('G') << 24;

int count();
std::vector<VideoDeviceInfo> devices();
bool isVirtualLink(const std::string &link);
// Camera number of a listed virtual link, 0 for anything else (a vanished camera too).
int cameraNumber(const std::string &link);
// "RGB24" 3840x2160 at 30, 1920x1080 and 1280x720 at 60, 30 and 25, 640x480
// at 60 and 30, and "MJPEG" 1920x1080 and 1280x720 at 30 (listed after the
// raw format of the same size and rate), sorted; the raw formats keep their
// capability indexes. Empty for a link that is not listed.
std::vector<VideoFormatInfo> formats(const std::string &link);

} // namespace VirtualCameras
