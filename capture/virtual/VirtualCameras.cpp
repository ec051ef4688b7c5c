/*
 * Describes the virtual cameras from the environment. count() reads the number of cameras.
 * devices() and cameraNumber() skip any camera that VirtualCameraFaults reports as vanished.
 * formats() builds a fixed raw and MJPEG mode list for a listed link.
 */
#include "capture/virtual/VirtualCameras.h"

#include "capture/FormatList.h"
#include "capture/virtual/VirtualCameraFaults.h"

#include <QString>
#include <cstdlib>

namespace VirtualCameras {

int count()
{
    const char *value = std::getenv("KORVEX_TEST_CAMERAS");
    if (!value)
        return 0;
    bool ok = false;
    const int n = QString::fromLatin1(value).trimmed().toInt(&ok);
    // Anything else gives 0, for example "5", "0" or text.
    return ok && n >= 1 && n <= 4 ? n : 0;
}

std::vector<VideoDeviceInfo> devices()
{
    std::vector<VideoDeviceInfo> list;
    for (int i = 1; i <= count(); ++i) {
        if (!VirtualCameraFaults::isPresent(i))
            continue;
        list.push_back({QStringLiteral("Korvex Test Camera %1").arg(i).toStdWString(),
                        QStringLiteral("%1%2").arg(QLatin1String(kLinkPrefix)).arg(i).toStdWString(),
                        QStringLiteral("virtual:%1").arg(i).toStdWString()});
    }
    return list;
}

bool isVirtualLink(const std::string &link)
{
    // rfind from position 0 is a prefix test.
    return link.rfind(kLinkPrefix, 0) == 0;
}

int cameraNumber(const std::string &link)
{
    if (!isVirtualLink(link))
        return 0;
    const std::string rest = link.substr(std::string(kLinkPrefix).size());
    if (rest.size() != 1 || rest[0] < '1' || rest[0] > '4')
        return 0;
    const int n = rest[0] - '0';
    // A number above count() gives 0, for example camera 3 when two cameras are set.
    return n <= count() && VirtualCameraFaults::isPresent(n) ? n : 0;
}

std::vector<VideoFormatInfo> formats(const std::string &link)
{
    if (cameraNumber(link) == 0)
        return {};
    struct Mode { int w, h, fps; };
    const Mode modes[] = {{1920, 1080, 30}, {1920, 1080, 60}, {1920, 1080, 25}, {1280, 720, 30}, {1280, 720, 60},
                          {1280, 720, 25},  {640, 480, 30},   {640, 480, 60},   {3840, 2160, 30}};
    const Mode mjpegModes[] = {{1920, 1080, 30}, {1280, 720, 30}};
    std::vector<VideoFormatInfo> raw;
    const auto add = [&raw](const Mode &m, uint32_t subtype, const char *name) {
        VideoFormatInfo f;
        // The capability index is the position before normalizing: raw modes get 0..8 and MJPEG
        // modes get 9 and 10.
        f.capabilityIndex = int(raw.size());
        f.width = m.w;
        f.height = m.h;
        f.fpsNumerator = m.fps;
        f.fpsDenominator = 1;
        f.subtype = subtype;
        f.formatName = name;
        raw.push_back(f);
    };
    for (const Mode &m : modes)
        add(m, 0, "RGB24");
    for (const Mode &m : mjpegModes)
        add(m, kMjpegSubtype, "MJPEG");
    return FormatList::normalized(std::move(raw));
}

} // namespace VirtualCameras
