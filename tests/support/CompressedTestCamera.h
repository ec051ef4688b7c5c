#pragma once

#include "app/cameras/CameraAssignments.h"
#include "app/cameras/CameraFormatChoice.h"
#include "capture/CameraCapture.h"

#include <QString>

// A camera that lists compressed formats, for the interface tests, listed
// after the cameras of a base device layer: "Korvex MJPEG Test Camera" at
// kLink lists 1920x1080 at 30 fps as MJPEG and as YUY2 and 1280x720 at 30 fps
// as YUY2. It opens as virtual test camera 1 (KORVEX_TEST_CAMERAS >= 1) at
// the chosen size, so its pictures come raw: what the tests read is the
// channel's choice, not the pictures.
namespace CompressedTestCamera {

inline const QString kLink = QStringLiteral("korvex-test-mjpeg://1");
inline const QString kName = QStringLiteral("Korvex MJPEG Test Camera");

inline std::vector<VideoFormatInfo> formats()
{
    const struct { int w, h; const char *name; } listed[] = {
        {1920, 1080, "MJPEG"}, {1920, 1080, "YUY2"}, {1280, 720, "YUY2"}};
    std::vector<VideoFormatInfo> list;
    for (const auto &l : listed) {
        VideoFormatInfo f;
        f.capabilityIndex = int(list.size());
        f.width = l.w;
        f.height = l.h;
        f.fpsNumerator = 30;
        f.fpsDenominator = 1;
        f.formatName = l.name;
        list.push_back(f);
    }
    return list;
}

inline CameraAssignments::DeviceLayer layer(CameraAssignments::DeviceLayer base)
{
    const std::wstring link = kLink.toStdWString();
    CameraAssignments::DeviceLayer l;
    l.listDevices = [base, link] {
        std::vector<VideoDeviceInfo> devices = base.listDevices();
        devices.push_back({kName.toStdWString(), link});
        return devices;
    };
    l.listFormats = [base, link](const std::wstring &asked) {
        return asked == link ? formats() : base.listFormats(asked);
    };
    l.open = [base, link](CameraCapture &source, const std::wstring &asked, const VideoFormatInfo &format) {
        if (asked != link)
            return base.open(source, asked, format);
        const std::wstring virtualCamera = L"korvex-test://1";
        VideoFormatInfo raw = CameraFormatChoice::choose(base.listFormats(virtualCamera), format.width, format.height,
                                                         float(format.fpsNumerator) / float(format.fpsDenominator));
        raw.range = format.range;
        return base.open(source, virtualCamera, raw);
    };
    return l;
}

} // namespace CompressedTestCamera
