/*
 * Turns the injected device and format listings into scan entries, converting wide-string names
 * and links and narrow format names to QString, so tests can pass their own listings.
 */
#include "app/cameras/CameraScanLister.h"

#include "capture/CameraCapture.h"

std::vector<CameraScanDevice> listCameras(const std::function<std::vector<VideoDeviceInfo>()> &listDevices,
                                          const std::function<std::vector<VideoFormatInfo>(const std::wstring &)> &listFormats)
{
    std::vector<CameraScanDevice> devices;
    for (const VideoDeviceInfo &info : listDevices()) {
        CameraScanDevice device;
        device.name = QString::fromStdWString(info.name);
        device.link = QString::fromStdWString(info.link);
        // Formats are asked for by the device's own link and kept in the order the format listing
        // returns them.
        for (const VideoFormatInfo &f : listFormats(info.link))
            device.formats.push_back({f.width, f.height, f.fpsNumerator, f.fpsDenominator,
                                      QString::fromStdString(f.formatName)});
        devices.push_back(std::move(device));
    }
    return devices;
}

std::vector<CameraScanDevice> listCamerasForScan()
{
    return listCameras(&CameraCapture::enumerateVideoDevices, &CameraCapture::enumerateVideoFormats);
}
