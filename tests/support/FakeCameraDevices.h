#pragma once

#include "app/cameras/CameraAssignments.h"
#include "capture/CameraCapture.h"

#include <QRegularExpression>
#include <QStringList>

#include <map>
#include <set>
#include <string>
#include <vector>

// Camera doubles for the camera assignment tests: format lists written as
// text and a device layer over fixed answers. GUI thread only.
namespace FakeCameraDevices {

// "1920x1080@30/1 YUY2": one format; capabilityIndex = its position.
inline std::vector<VideoFormatInfo> parseFormats(const QStringList &specs)
{
    static const QRegularExpression re(QStringLiteral("^(\\d+)x(\\d+)@(\\d+)/(\\d+) (\\S+)$"));
    std::vector<VideoFormatInfo> formats;
    for (const QString &spec : specs) {
        const auto m = re.match(spec);
        Q_ASSERT(m.hasMatch());
        VideoFormatInfo f;
        f.capabilityIndex = int(formats.size());
        f.width = m.captured(1).toInt();
        f.height = m.captured(2).toInt();
        f.fpsNumerator = m.captured(3).toInt();
        f.fpsDenominator = m.captured(4).toInt();
        f.formatName = m.captured(5).toStdString();
        formats.push_back(f);
    }
    return formats;
}

} // namespace FakeCameraDevices

// A device layer over fixed answers; open succeeds for listed links and
// records the format it was given. The camera source itself is not touched:
// it never runs.
struct FakeDevices
{
    std::vector<VideoDeviceInfo> devices;
    std::map<std::wstring, std::vector<VideoFormatInfo>> formats;
    std::set<std::wstring> openable;
    VideoFormatInfo opened;
    std::wstring openedLink;
    int opens = 0;

    // A camera that lists these formats and opens.
    void addCamera(const std::wstring &name, const std::wstring &link, const QStringList &formatSpecs)
    {
        devices.push_back({name, link});
        formats[link] = FakeCameraDevices::parseFormats(formatSpecs);
        openable.insert(link);
    }

    CameraAssignments::DeviceLayer layer()
    {
        CameraAssignments::DeviceLayer l;
        l.listDevices = [this] { return devices; };
        l.listFormats = [this](const std::wstring &link) {
            auto it = formats.find(link);
            return it == formats.end() ? std::vector<VideoFormatInfo>() : it->second;
        };
        l.open = [this](CameraCapture &, const std::wstring &link, const VideoFormatInfo &f) {
            opened = f;
            openedLink = link;
            ++opens;
            return openable.count(link) > 0 ? CaptureStart::started()
                                             : CaptureStart::failed("the test device refuses to open");
        };
        return l;
    }
};
