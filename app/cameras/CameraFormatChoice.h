#pragma once

#include "capture/VideoDeviceInfo.h"

#include <QString>
#include <vector>

// Which of a device's formats to open for a requested size, rate and format.
namespace CameraFormatChoice {

// A format matches when its size equals the request and its rate is within
// 1 fps of it. Among the matches the one closest in rate is taken (ties in
// list order), so 29.97 opens 29.97 even when 30 is listed first.
// A format name ("MJPEG", as the device lists it) opens a format of that
// name whenever the device lists one: the closest match of that name, else
// the one of that size closest in rate, else the first of that name. An
// empty name, or one the device does not list, chooses among all formats.
// Without a match: the first listed format; without formats: the request
// itself (capabilityIndex 0, rate framerate x 1000 / 1000, no name).
VideoFormatInfo choose(const std::vector<VideoFormatInfo> &formats, int width, int height, float framerate,
                       const QString &formatName = QString());

} // namespace CameraFormatChoice
