/*
 * Picks one of a device's listed formats for a requested size, rate and optional format name. A
 * single pass narrows to the named format when the device lists it, and keeps both the
 * closest-rate format of the exact size and the closest one within 1 fps.
 */
#include "app/cameras/CameraFormatChoice.h"

#include "capture/FormatList.h"

#include <cmath>

namespace CameraFormatChoice {

VideoFormatInfo choose(const std::vector<VideoFormatInfo> &formats, int width, int height, float framerate,
                       const QString &formatName)
{
    VideoFormatInfo requested;
    requested.capabilityIndex = 0;
    requested.width = width;
    requested.height = height;
    // The rate is kept in thousandths, so 29.97 becomes 29970/1000; this request is returned only
    // when the device lists no formats.
    requested.fpsNumerator = static_cast<int>(framerate * 1000.0f);
    requested.fpsDenominator = 1000;

    const std::string name = formatName.toStdString();
    bool nameListed = false;
    if (!name.empty())
        for (const VideoFormatInfo &f : formats)
            nameListed = nameListed || f.formatName == name;

    const VideoFormatInfo *match = nullptr;     // the size, the rate within 1 fps
    const VideoFormatInfo *sameSize = nullptr;  // the size, any rate
    const VideoFormatInfo *first = nullptr;
    float matchDiff = 0.0f, sameSizeDiff = 0.0f;
    for (const VideoFormatInfo &f : formats) {
        if (nameListed && f.formatName != name)
            continue;
        // first is set before the size test, so with a listed name it is the first format of that
        // name whatever its size.
        if (!first)
            first = &f;
        if (f.width != width || f.height != height)
            continue;
        const float diff = std::fabs(FormatList::rate(f) - framerate);
        if (!sameSize || diff < sameSizeDiff) {
            sameSize = &f;
            sameSizeDiff = diff;
        }
        // Example: a request for 1920x1080 at 29.97 with 30 listed before 29.97 gives diffs of
        // 0.03 and about 0, so 29.97 wins; the strict < keeps the earlier format on an exact tie.
        if (diff < 1.0f && (!match || diff < matchDiff)) {
            match = &f;
            matchDiff = diff;
        }
    }
    if (match)
        return *match;
    if (nameListed)
        return sameSize ? *sameSize : *first;
    if (!formats.empty())
        return formats.front();
    return requested;
}

} // namespace CameraFormatChoice
