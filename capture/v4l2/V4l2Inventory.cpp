/*
 * Lists V4L2 capture nodes and their modes, with every open, ioctl and path lookup going through
 * the V4l2Api object passed in. listDevices opens each video node, keeps it only when
 * isCaptureDevice accepts it, and replaces the node path with a by-id link that resolves to the
 * same target. rawFormats walks pixel formats, then frame sizes, then frame intervals with the
 * ENUM ioctls; each loop ends at the first index the driver refuses. Stepwise sizes and interval
 * ranges become the V4l2CommonModes entries that fit them. listFormats only passes that list
 * through FormatList::normalized.
 */
#include "capture/v4l2/V4l2Inventory.h"

#include "capture/FormatList.h"
#include "capture/v4l2/V4l2CommonModes.h"

#include <QString>
#include <cstring>
#include <linux/videodev2.h>

namespace V4l2Inventory {

namespace {

std::wstring wide(const std::string &s)
{
    // QString::fromStdString reads the bytes as UTF-8 before widening.
    return QString::fromStdString(s).toStdWString();
}

// True when value lies in [min, max] on the step grid counted from min; a step of 0 or 1 accepts
// any value in range. Example: min 160, step 16: 640 fits (480 % 16 == 0), 650 does not.
bool fitsStep(int value, uint32_t min, uint32_t max, uint32_t step)
{
    if (value < static_cast<int>(min) || value > static_cast<int>(max))
        return false;
    return step <= 1 || (value - static_cast<int>(min)) % static_cast<int>(step) == 0;
}

// Appends one entry per frame interval the device reports for this size.
void appendIntervals(V4l2Api &api, int fd, uint32_t fourcc, int width, int height,
                     std::vector<VideoFormatInfo> &out)
{
    auto push = [&](uint32_t num, uint32_t den) {
        // An interval of num/den seconds is den/num frames per second.
        if (num == 0 || den == 0)
            return;
        VideoFormatInfo f;
        // capabilityIndex is the entry's position in the whole output list, across every format
        // and size appended so far.
        f.capabilityIndex = static_cast<int>(out.size());
        f.width = width;
        f.height = height;
        // Example: an interval of 1001/30000 s becomes 30000/1001 frames per second.
        f.fpsNumerator = static_cast<int>(den);
        f.fpsDenominator = static_cast<int>(num);
        f.subtype = fourcc;
        f.formatName = formatName(fourcc);
        out.push_back(f);
    };

    bool any = false;
    // Any failing ioctl ends the loop, whether the list is exhausted or the driver cannot
    // enumerate.
    for (uint32_t k = 0;; ++k) {
        v4l2_frmivalenum iv{};
        iv.index = k;
        iv.pixel_format = fourcc;
        iv.width = static_cast<uint32_t>(width);
        iv.height = static_cast<uint32_t>(height);
        if (api.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &iv) != 0)
            break;
        any = true;
        if (iv.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            push(iv.discrete.numerator, iv.discrete.denominator);
            continue;
        }
        // Range of intervals: the common rates whose interval lies inside it.
        const double minInterval = double(iv.stepwise.min.numerator) / std::max(1u, iv.stepwise.min.denominator);
        const double maxInterval = double(iv.stepwise.max.numerator) / std::max(1u, iv.stepwise.max.denominator);
        for (int fps : V4l2CommonModes::rates) {
            const double interval = 1.0 / fps;
            if (interval >= minInterval - 1e-9 && interval <= maxInterval + 1e-9)
                push(1, static_cast<uint32_t>(fps));
        }
        // A non-discrete entry ends enumeration: its range has been expanded and no further index
        // is queried.
        break;
    }
    // A driver that cannot enumerate intervals still captures at its default rate.
    if (!any)
        push(1, 30);
}

} // namespace

std::string formatName(uint32_t fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
        return "RGB24";
    case V4L2_PIX_FMT_YUYV:
        return "YUY2";
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return "MJPEG";
    case V4L2_PIX_FMT_H264:
        return "H264";
    default:
        return "Unknown";
    }
}

bool isCaptureDevice(V4l2Api &api, int fd, std::string *card, std::string *busInfo)
{
    v4l2_capability cap{};
    if (api.ioctl(fd, VIDIOC_QUERYCAP, &cap) != 0)
        return false;
    // device_caps describes this node alone and is used when the driver fills it; capabilities
    // covers the whole device.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING))
        return false;
    if (card)
        *card = std::string(reinterpret_cast<const char *>(cap.card), strnlen(reinterpret_cast<const char *>(cap.card), sizeof cap.card));
    if (busInfo)
        *busInfo = std::string(reinterpret_cast<const char *>(cap.bus_info),
                               strnlen(reinterpret_cast<const char *>(cap.bus_info), sizeof cap.bus_info));
    return true;
}

std::vector<VideoDeviceInfo> listDevices(V4l2Api &api)
{
    std::vector<VideoDeviceInfo> devices;
    // The by-id links are read once, then resolved again for each node in the loop below.
    const std::vector<std::string> links = api.byIdLinks();
    for (const std::string &node : api.videoNodes()) {
        const int fd = api.open(node);
        if (fd < 0)
            continue;
        std::string card, busInfo;
        const bool capture = isCaptureDevice(api, fd, &card, &busInfo);
        // The descriptor is closed before link matching, which needs only paths.
        api.close(fd);
        if (!capture)
            continue;
        std::string link = node;
        const std::string target = api.resolve(node);
        for (const std::string &byId : links) {
            // An empty target keeps the node path, so a link that also fails to resolve cannot
            // match it.
            if (!target.empty() && api.resolve(byId) == target) {
                link = byId;
                break;
            }
        }
        devices.push_back({wide(card), wide(link), wide(busInfo)});
    }
    return devices;
}

std::vector<VideoFormatInfo> rawFormats(V4l2Api &api, const std::string &link)
{
    std::vector<VideoFormatInfo> out;
    // rfind at position 0 is a prefix test: only paths under /dev/ are opened.
    if (link.rfind("/dev/", 0) != 0)
        return out;
    const int fd = api.open(link);
    if (fd < 0)
        return out;
    if (!isCaptureDevice(api, fd)) {
        api.close(fd);
        return out;
    }
    for (uint32_t i = 0;; ++i) {
        v4l2_fmtdesc desc{};
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (api.ioctl(fd, VIDIOC_ENUM_FMT, &desc) != 0)
            break;
        for (uint32_t j = 0;; ++j) {
            v4l2_frmsizeenum size{};
            size.index = j;
            size.pixel_format = desc.pixelformat;
            if (api.ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) != 0)
                break;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                // Sizes with a zero dimension are skipped.
                if (size.discrete.width > 0 && size.discrete.height > 0)
                    appendIntervals(api, fd, desc.pixelformat, int(size.discrete.width), int(size.discrete.height), out);
                continue;
            }
            const auto &sw = size.stepwise;
            for (const auto &common : V4l2CommonModes::sizes) {
                if (fitsStep(common.width, sw.min_width, sw.max_width, sw.step_width)
                    && fitsStep(common.height, sw.min_height, sw.max_height, sw.step_height))
                    appendIntervals(api, fd, desc.pixelformat, common.width, common.height, out);
            }
            // Stepwise and continuous sizes come as one entry, already expanded through the common
            // sizes above.
            break;
        }
    }
    api.close(fd);
    return out;
}

std::vector<VideoFormatInfo> listFormats(V4l2Api &api, const std::string &link)
{
    return FormatList::normalized(rawFormats(api, link));
}

} // namespace V4l2Inventory
