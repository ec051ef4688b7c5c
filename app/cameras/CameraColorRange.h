#pragma once

#include "capture/VideoDeviceInfo.h"

#include <QString>

// The source dialog's colour range of a camera ("Default", "Full (0-255 PC)",
// "Partial (16-235 TV)") as the camera is asked for it and as its file is
// tagged. Any other text counts as "Default".
namespace CameraColorRange {

// What the device is asked to deliver; "Default" leaves it its own range.
CameraRange cameraRange(const QString &choice);

// The range the camera's file is encoded and tagged in: the choice, or the
// recording setting ("Limited (16-235)" / "Full (0-255)") for "Default".
QString encoderRange(const QString &choice, const QString &recordingRange);

} // namespace CameraColorRange
