/*
 * Runs capture from one V4L2 node. start() opens the device, negotiates size, pixel format and
 * quantization, asks for the chosen rate, maps and queues the buffers, turns streaming on, and
 * only then launches run() on its own thread. run() polls, dequeues a filled buffer, hands it
 * either to the compressed-picture path or to an RGBA conversion into the FrameStore, and queues
 * it again. stop() raises the stop flag, joins the thread and calls closeDevice, which every
 * failure path of start() also calls, so a failed start leaves no descriptor open and no buffer
 * mapped.
 */
#include "capture/v4l2/V4l2Stream.h"

#include "capture/CaptureThread.h"
#include "capture/CompressedDelivery.h"
#include "capture/FrameStore.h"
#include "capture/H264KeyFrame.h"
#include "capture/Rgb24Conversion.h"
#include "capture/v4l2/V4l2Inventory.h"
#include "platform/SteadyClock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <linux/videodev2.h>

namespace {

// Buffers queued with the driver: a capture thread that runs late loses no
// frame while the driver still has an empty buffer to fill.
constexpr unsigned kBufferCount = 6;

// The buffer's capture time on the steady clock, or now when the driver's
// stamp is not on the monotonic clock.
int64_t captureTimeNs(const v4l2_buffer &buf)
{
    // Only monotonic stamps share the steady clock's time base; a zero stamp is taken as no stamp.
    // Example: 12 s and 500 us give 12,000,500,000 ns.
    if ((buf.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC
        && (buf.timestamp.tv_sec != 0 || buf.timestamp.tv_usec != 0))
        return int64_t(buf.timestamp.tv_sec) * 1'000'000'000 + int64_t(buf.timestamp.tv_usec) * 1000;
    return steadyNowNs();
}

// The codec of a compressed pixel format; false for a raw one.
bool compressedCodec(uint32_t fourcc, CompressedCodec &codec)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        codec = CompressedCodec::Mjpeg;
        return true;
    case V4L2_PIX_FMT_H264:
        codec = CompressedCodec::H264;
        return true;
    default:
        return false;
    }
}

// The raw entry the caller chose, or the first of the requested size.
const VideoFormatInfo *pickFormat(const std::vector<VideoFormatInfo> &raw, const VideoFormatInfo &wanted)
{
    // capabilityIndex indexes the raw list, not the normalized one, and is used only when its size
    // matches; otherwise the first raw entry of that size is taken, and null results when none has
    // it.
    if (wanted.capabilityIndex >= 0 && wanted.capabilityIndex < int(raw.size())) {
        const VideoFormatInfo &f = raw[std::size_t(wanted.capabilityIndex)];
        if (f.width == wanted.width && f.height == wanted.height)
            return &f;
    }
    for (const VideoFormatInfo &f : raw)
        if (f.width == wanted.width && f.height == wanted.height)
            return &f;
    return nullptr;
}

} // namespace

V4l2Stream::V4l2Stream(V4l2Api &api)
    : m_api(api)
{
}

V4l2Stream::~V4l2Stream()
{
    stop();
}

namespace {
// "MJPG", "YUYV": the four characters of a V4L2 pixel format.
std::string fourccName(uint32_t fourcc)
{
    std::string name;
    // The lowest byte comes first, the order in which V4L2 packs the characters; unprintable bytes
    // show as '?'.
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = char((fourcc >> shift) & 0xff);
        name += (c >= 32 && c < 127) ? c : '?';
    }
    return name;
}
} // namespace

CaptureStart V4l2Stream::start(const std::string &link, const VideoFormatInfo &format, FrameStore &store)
{
    // Joins any running thread and closes the previous device before m_fd and m_buffers are
    // reused.
    stop();
    // Closes what is open and says why, with the system's words for errno.
    const auto fail = [this](std::string what, int err) {
        closeDevice();
        if (err != 0)
            what += std::string(": ") + std::strerror(err);
        return CaptureStart::failed(std::move(what));
    };
    // rawFormats opens and closes the node on its own; the descriptor opened below is the one
    // kept.
    const std::vector<VideoFormatInfo> raw = V4l2Inventory::rawFormats(m_api, link);
    if (raw.empty())
        return CaptureStart::failed("the device cannot be opened or offers no video capture format");
    m_fd = m_api.open(link);
    if (m_fd < 0)
        return CaptureStart::failed("the device cannot be opened");

    const VideoFormatInfo *chosen = pickFormat(raw, format);
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Reading the current format first lets every field not set below keep the driver's value.
    if (const int err = m_api.ioctl(m_fd, VIDIOC_G_FMT, &fmt); err != 0)
        return fail("VIDIOC_G_FMT failed", err);
    // A width or height of 0 falls back to the first raw entry's size.
    fmt.fmt.pix.width = uint32_t(format.width > 0 ? format.width : raw.front().width);
    fmt.fmt.pix.height = uint32_t(format.height > 0 ? format.height : raw.front().height);
    // Without a chosen entry, the current format is kept when a converter or compressed codec
    // handles it; otherwise the first raw entry's format is requested.
    if (chosen)
        fmt.fmt.pix.pixelformat = chosen->subtype;
    else if (CompressedCodec codec; !PixelConverter::supports(fmt.fmt.pix.pixelformat)
                                    && !compressedCodec(fmt.fmt.pix.pixelformat, codec))
        fmt.fmt.pix.pixelformat = raw.front().subtype;
    fmt.fmt.pix.field = V4L2_FIELD_ANY;
    // Zero lets the driver choose the stride; the granted value is read back after S_FMT.
    fmt.fmt.pix.bytesperline = 0;
    fmt.fmt.pix.priv = V4L2_PIX_FMT_PRIV_MAGIC; // makes the flags below count
    fmt.fmt.pix.flags = 0;
    fmt.fmt.pix.quantization = V4L2_QUANTIZATION_DEFAULT;
    if (format.range != CameraRange::DeviceDefault) {
        // A driver that can convert says so by keeping the flag and the
        // range; one that cannot answers with the range it delivers.
        fmt.fmt.pix.flags = V4L2_PIX_FMT_FLAG_SET_CSC;
        fmt.fmt.pix.quantization =
            format.range == CameraRange::Full ? V4L2_QUANTIZATION_FULL_RANGE : V4L2_QUANTIZATION_LIM_RANGE;
    }
    // S_FMT may adjust size and format; everything below reads the values the driver wrote back
    // into fmt.
    if (const int err = m_api.ioctl(m_fd, VIDIOC_S_FMT, &fmt); err != 0) {
        return fail("VIDIOC_S_FMT refused " + std::to_string(fmt.fmt.pix.width) + "x"
                        + std::to_string(fmt.fmt.pix.height) + " " + fourccName(fmt.fmt.pix.pixelformat),
                    err);
    }
    const int width = int(fmt.fmt.pix.width);
    const int height = int(fmt.fmt.pix.height);
    m_fourcc = fmt.fmt.pix.pixelformat;
    m_bytesPerLine = int(fmt.fmt.pix.bytesperline);
    if (width < 1 || height < 1)
        return fail("the driver set an empty frame size", 0);
    m_decoder.reset();
    // Compressed formats get a decoder and BGR24 is converted in run() by Rgb24Conversion, so only
    // other raw formats need the converter set up.
    if (compressedCodec(m_fourcc, m_codec))
        m_decoder = std::make_unique<CompressedPictureDecoder>(m_codec);
    else if (m_fourcc != V4L2_PIX_FMT_BGR24 && !m_converter.setup(m_fourcc, width, height, m_bytesPerLine))
        return fail("the pixel format " + fourccName(m_fourcc) + " cannot be converted", 0);
    // The frames are read in the range the driver reports, whatever was asked.
    m_converter.setFullRangeInput(fmt.fmt.pix.quantization == V4L2_QUANTIZATION_FULL_RANGE);

    // fpsNumerator/fpsDenominator is a rate, timeperframe its inverse: 30/1 fps is asked as 1/30
    // s. The S_PARM result is ignored.
    if (chosen) {
        // The rate is a wish; a device that cannot set it keeps its own.
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = uint32_t(chosen->fpsDenominator);
        parm.parm.capture.timeperframe.denominator = uint32_t(chosen->fpsNumerator);
        m_api.ioctl(m_fd, VIDIOC_S_PARM, &parm);
    }
    m_fps = 0.0;
    v4l2_streamparm current{};
    current.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Example: a timeperframe of 1/25 gives 25.0; a failing G_PARM or a zero numerator leaves 0.0.
    if (m_api.ioctl(m_fd, VIDIOC_G_PARM, &current) == 0 && current.parm.capture.timeperframe.numerator > 0)
        m_fps = double(current.parm.capture.timeperframe.denominator) / current.parm.capture.timeperframe.numerator;

    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // The driver may grant a different count; req.count then holds the grant, which the loop maps,
    // and zero buffers fail.
    if (const int err = m_api.ioctl(m_fd, VIDIOC_REQBUFS, &req); err != 0 || req.count < 1)
        return fail("VIDIOC_REQBUFS gave no capture buffers", err);
    for (unsigned i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (const int err = m_api.ioctl(m_fd, VIDIOC_QUERYBUF, &buf); err != 0)
            return fail("VIDIOC_QUERYBUF failed", err);
        void *address = m_api.mmap(buf.length, m_fd, off_t(buf.m.offset));
        if (!address)
            return fail("a capture buffer cannot be mapped", 0);
        // Recorded before QBUF so closeDevice still unmaps it if queueing fails.
        m_buffers.push_back({address, buf.length});
        if (const int err = m_api.ioctl(m_fd, VIDIOC_QBUF, &buf); err != 0)
            return fail("VIDIOC_QBUF failed", err);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int err = m_api.ioctl(m_fd, VIDIOC_STREAMON, &type); err != 0)
        return fail("VIDIOC_STREAMON failed", err);

    // The store takes the negotiated size; run() reads width and height back from it.
    store.reset(width, height);
    m_stopRequested = false;
    m_alive = true;
    // The thread starts last, after every member it reads has been set.
    m_thread = std::thread(&V4l2Stream::run, this, &store);
    return CaptureStart::started();
}

void V4l2Stream::run(FrameStore *store)
{
    enterCaptureThread("korvex-v4l2");
    const int width = store->width();
    const int height = store->height();
    while (!m_stopRequested.load()) {
        // The 200 ms timeout bounds how long the loop waits before checking the stop flag again,
        // and so how long stop() waits on join.
        const int ready = m_api.poll(m_fd, 200);
        if (ready == 0)
            continue;
        if (ready < 0)
            break;
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        // The wrapper returns the error code itself, hence the comparison with EAGAIN.
        const int err = m_api.ioctl(m_fd, VIDIOC_DQBUF, &buf);
        if (err == EAGAIN)
            continue;
        if (err != 0)
            break; // ENODEV when unplugged, EIO when the device failed
        // Buffers with an unknown index or the error flag are not delivered but are still queued
        // again below.
        if (buf.index < m_buffers.size() && !(buf.flags & V4L2_BUF_FLAG_ERROR)) {
            const auto *data = static_cast<const uint8_t *>(m_buffers[buf.index].address);
            // A bytesused of 0 is read as the whole buffer.
            const std::size_t used = buf.bytesused ? buf.bytesused : m_buffers[buf.index].length;
            if (m_decoder) {
                // The buffer goes back to the driver below: the picture keeps a copy of its bytes.
                auto picture = std::make_shared<CompressedPicture>();
                picture->codec = m_codec;
                // The copy is clamped to the mapped length in case bytesused exceeds it.
                picture->bytes.assign(data, data + std::min(used, m_buffers[buf.index].length));
                picture->width = width;
                picture->height = height;
                // Every MJPEG frame stands alone; an H.264 frame counts as a key frame when the
                // driver flags it or its bytes hold an IDR slice.
                picture->keyFrame = m_codec == CompressedCodec::Mjpeg || (buf.flags & V4L2_BUF_FLAG_KEYFRAME)
                                    || h264HasIdrPicture(picture->bytes.data(), picture->bytes.size());
                deliverCompressedFrame(*store, m_decodeControl, *m_decoder, std::move(picture), captureTimeNs(buf));
            } else {
                store->write(
                    [&](uint8_t *rgba) {
                        // m_flipped is read for each frame, so setFlipped takes effect on the next
                        // BGR24 frame.
                        if (m_fourcc == V4L2_PIX_FMT_BGR24)
                            return Rgb24Conversion::toRgba(data, int(used), width, height, true, m_flipped.load(),
                                                           rgba);
                        return m_converter.convert(data, used, rgba);
                    },
                    captureTimeNs(buf));
            }
        }
        // A buffer that cannot be queued again ends the loop and the thread with it.
        if (m_api.ioctl(m_fd, VIDIOC_QBUF, &buf) != 0)
            break;
    }
    m_alive = false;
}

void V4l2Stream::stop()
{
    // Safe to call twice: join runs only for a joinable thread, and closeDevice with m_fd at -1
    // only clears the buffer list.
    m_stopRequested = true;
    if (m_thread.joinable())
        m_thread.join();
    m_alive = false;
    closeDevice();
}

void V4l2Stream::closeDevice()
{
    if (m_fd >= 0) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Streaming stops before the buffers are unmapped; REQBUFS with count 0 then releases them
        // in the driver before the descriptor closes.
        m_api.ioctl(m_fd, VIDIOC_STREAMOFF, &type);
    }
    for (const Buffer &b : m_buffers)
        m_api.munmap(b.address, b.length);
    m_buffers.clear();
    if (m_fd >= 0) {
        v4l2_requestbuffers req{};
        req.count = 0;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        m_api.ioctl(m_fd, VIDIOC_REQBUFS, &req);
        m_api.close(m_fd);
    }
    m_fd = -1;
}
