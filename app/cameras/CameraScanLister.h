#pragma once

#include "app/CameraScan.h"
#include "capture/VideoDeviceInfo.h"

#include <functional>
#include <string>
#include <vector>

// Every device the device listing gives, in its order, each with the formats
// the format listing gives for its link.
std::vector<CameraScanDevice> listCameras(const std::function<std::vector<VideoDeviceInfo>()> &listDevices,
                                          const std::function<std::vector<VideoFormatInfo>(const std::wstring &)> &listFormats);

// The device lister for the start-up scan: every camera CameraCapture lists
// (V4L2 devices, then the virtual test cameras) with its sorted formats.
// Safe on the initialization worker thread (touches no shared state).
std::vector<CameraScanDevice> listCamerasForScan();
