/*
 * Stands in for the V4L2 system layer in capture tests: a map from node paths to recorded device
 * descriptions answers node listing, link resolution, open/close and the ioctl requests the
 * capture code sends. Descriptors come from a counter and map back to their node, so each ioctl
 * first checks the fd, then a per-request refusal table, then the device. Streaming state is
 * shared with the test under one mutex. The test pushes frames or unplugs from any thread, while
 * QBUF/DQBUF, poll and mmap on the capture thread move buffer indices through a queue and copy
 * each pending frame into the next queued buffer. Public fields at the end record what the code
 * under test asked for, so tests can check it.
 */
#pragma once

#include "capture/v4l2/V4l2Api.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstring>
#include <deque>
#include <linux/videodev2.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Recorded device answers for the V4L2 layer: nodes with their capabilities,
// format / frame-size / frame-interval enumerations, and a streaming queue
// that the test fills with frames or cuts off as if the device was unplugged.
struct FakeInterval
{
    // Only the pair matching discrete is reported: num/den as a discrete interval, otherwise min
    // and max as a continuous range with a step of 1/1.
    bool discrete = true;
    uint32_t num = 1, den = 30;         // discrete interval
    uint32_t minNum = 1, minDen = 60;   // stepwise range
    uint32_t maxNum = 1, maxDen = 15;
};

// A stepwise entry (discrete false) also matches any width and height when intervals are
// enumerated; when several entries match, the last one in the list supplies the intervals.
struct FakeSize
{
    bool discrete = true;
    uint32_t width = 0, height = 0;
    uint32_t minW = 0, maxW = 0, stepW = 1, minH = 0, maxH = 0, stepH = 1;
    std::vector<FakeInterval> intervals;
};

struct FakeFormat
{
    uint32_t fourcc = V4L2_PIX_FMT_YUYV;
    std::vector<FakeSize> sizes;
};

struct FakeDevice
{
    std::string card;
    std::string busInfo; // empty: the driver leaves it blank
    // Reported as device_caps, and with V4L2_CAP_DEVICE_CAPS added as capabilities.
    uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    // A by-id path that byIdLinks lists and that resolve and open accept in place of the node
    // path.
    std::string byId; // empty: none
    std::vector<FakeFormat> formats;
    // Lets its YUV range be chosen (V4L2_PIX_FMT_FLAG_SET_CSC); otherwise
    // it delivers deviceRange whatever is asked.
    bool chosenRange = false;
    // The quantization VIDIOC_S_FMT writes into its result whenever the range is not chosen.
    uint32_t deviceRange = V4L2_QUANTIZATION_DEFAULT;
};

// ioctl reports failure by returning the errno value itself, and 0 on success.
class FakeV4l2Api final : public V4l2Api
{
public:
    // std::map keeps nodes sorted, so videoNodes and byIdLinks list them in path order.
    std::map<std::string, FakeDevice> devices; // by node path
    // Checked after the fd but before any device lookup, so a refused request fails on every open
    // node until the test clears the entry.
    std::map<unsigned long, int> refused;      // request -> the errno it fails with

    std::vector<std::string> videoNodes() override
    {
        std::vector<std::string> nodes;
        for (auto &d : devices)
            nodes.push_back(d.first);
        return nodes;
    }
    // Only devices with a non-empty byId give a link, so this list can be shorter than videoNodes.
    std::vector<std::string> byIdLinks() override
    {
        std::vector<std::string> links;
        for (auto &d : devices)
            if (!d.second.byId.empty())
                links.push_back(d.second.byId);
        return links;
    }
    // An unknown path gives an empty string, which open turns into -1.
    std::string resolve(const std::string &path) override
    {
        for (auto &d : devices)
            if (d.first == path || d.second.byId == path)
                return d.first;
        return {};
    }
    // Each successful open gets a new descriptor, 3 for the first since the counter starts at 2,
    // and descriptors are not reused after close; a failed open records nothing, so openCount is
    // unchanged.
    int open(const std::string &path) override
    {
        const std::string node = resolve(path);
        if (node.empty())
            return -1;
        m_open[++m_nextFd] = node;
        return m_nextFd;
    }
    // Closing an unknown or already closed fd has no effect.
    void close(int fd) override { m_open.erase(fd); }

    int ioctl(int fd, unsigned long request, void *arg) override
    {
        auto it = m_open.find(fd);
        if (it == m_open.end())
            return EBADF;
        if (const auto refusal = refused.find(request); refusal != refused.end())
            return refusal->second;
        FakeDevice &dev = devices[it->second];
        switch (request) {
        case VIDIOC_QUERYCAP: {
            auto *cap = static_cast<v4l2_capability *>(arg);
            // At most size-1 bytes are copied, so the last byte keeps what the caller put there; a
            // zeroed struct ends up holding a terminated string.
            std::strncpy(reinterpret_cast<char *>(cap->card), dev.card.c_str(), sizeof cap->card - 1);
            std::strncpy(reinterpret_cast<char *>(cap->bus_info), dev.busInfo.c_str(), sizeof cap->bus_info - 1);
            cap->capabilities = dev.caps | V4L2_CAP_DEVICE_CAPS;
            cap->device_caps = dev.caps;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto *d = static_cast<v4l2_fmtdesc *>(arg);
            // An index past the last format gives EINVAL, which ends an enumeration run from index
            // 0.
            if (d->index >= dev.formats.size())
                return EINVAL;
            d->pixelformat = dev.formats[d->index].fourcc;
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto *s = static_cast<v4l2_frmsizeenum *>(arg);
            const FakeFormat *f = find(dev, s->pixel_format);
            if (!f || s->index >= f->sizes.size())
                return EINVAL;
            const FakeSize &z = f->sizes[s->index];
            if (z.discrete) {
                s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
                s->discrete = {z.width, z.height};
            } else {
                s->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                s->stepwise = {z.minW, z.maxW, z.stepW, z.minH, z.maxH, z.stepH};
            }
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            auto *iv = static_cast<v4l2_frmivalenum *>(arg);
            const FakeFormat *f = find(dev, iv->pixel_format);
            if (!f)
                return EINVAL;
            const FakeSize *size = nullptr;
            // No break: with a 640x480 discrete entry followed by a stepwise one, a 640x480 query
            // gets the stepwise entry's intervals.
            for (const FakeSize &z : f->sizes)
                if (!z.discrete || (z.width == iv->width && z.height == iv->height))
                    size = &z;
            if (!size || iv->index >= size->intervals.size())
                return EINVAL;
            const FakeInterval &i = size->intervals[iv->index];
            if (i.discrete) {
                iv->type = V4L2_FRMIVAL_TYPE_DISCRETE;
                iv->discrete = {i.num, i.den};
            } else {
                iv->type = V4L2_FRMIVAL_TYPE_CONTINUOUS;
                iv->stepwise.min = {i.minNum, i.minDen};
                iv->stepwise.max = {i.maxNum, i.maxDen};
                iv->stepwise.step = {1, 1};
            }
            return 0;
        }
        case VIDIOC_G_FMT: {
            auto *f = static_cast<v4l2_format *>(arg);
            // current is zeroed until the first VIDIOC_S_FMT.
            f->fmt.pix = current;
            return 0;
        }
        case VIDIOC_S_FMT: {
            auto *f = static_cast<v4l2_format *>(arg);
            // Kept before the adjustments below, so a test sees the range asked for even when the
            // device drops it.
            requestedFormat = f->fmt.pix;
            current = f->fmt.pix;
            // A range request counts only with the private-field magic and the SET_CSC flag both
            // present.
            const bool setCsc = current.priv == V4L2_PIX_FMT_PRIV_MAGIC && (current.flags & V4L2_PIX_FMT_FLAG_SET_CSC);
            // Unless the device lets the range be chosen and the caller asked, the flag is cleared
            // and deviceRange replaces the requested quantization; with chosenRange and a
            // FULL_RANGE request the request is kept.
            if (!dev.chosenRange || !setCsc) {
                current.flags &= ~uint32_t(V4L2_PIX_FMT_FLAG_SET_CSC);
                current.quantization = dev.deviceRange;
            }
            // Only YUYV gets a stride (two bytes per pixel); every other fourcc reports 0.
            current.bytesperline = current.pixelformat == V4L2_PIX_FMT_YUYV ? current.width * 2 : 0;
            // Four bytes per pixel whatever the fourcc: 64x32 gives 8192, twice a 64x32 YUYV
            // frame, so compressed frames fit too.
            current.sizeimage = current.width * current.height * 4;
            f->fmt.pix = current;
            return 0;
        }
        case VIDIOC_S_PARM: {
            auto *p = static_cast<v4l2_streamparm *>(arg);
            // Only timeperframe is recorded; the struct goes back unchanged.
            requestedInterval = p->parm.capture.timeperframe;
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto *r = static_cast<v4l2_requestbuffers *>(arg);
            std::lock_guard<std::mutex> lock(m_lock);
            requestedBuffers = r->count;
            // Buffers are sized from current at this moment, so VIDIOC_S_FMT before VIDIOC_REQBUFS
            // gives each buffer sizeimage bytes.
            m_buffers.assign(r->count, std::vector<uint8_t>(current.sizeimage));
            return 0;
        }
        case VIDIOC_QUERYBUF: {
            auto *b = static_cast<v4l2_buffer *>(arg);
            b->length = current.sizeimage;
            // The index doubles as the mmap offset, which mmap maps back to m_buffers[offset].
            b->m.offset = b->index;
            return 0;
        }
        case VIDIOC_QBUF: {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_lost)
                return ENODEV;
            // Only the index is queued; the buffer's bytes stay until a dequeue overwrites them.
            m_queued.push_back(static_cast<v4l2_buffer *>(arg)->index);
            return 0;
        }
        case VIDIOC_DQBUF: {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_lost)
                return ENODEV;
            // With no pushed frame or no queued buffer the frame waits in m_pending and the caller
            // gets EAGAIN.
            if (m_pending.empty() || m_queued.empty())
                return EAGAIN;
            auto *b = static_cast<v4l2_buffer *>(arg);
            b->index = m_queued.front();
            m_queued.pop_front();
            std::vector<uint8_t> &buffer = m_buffers[b->index];
            const std::vector<uint8_t> &frame = m_pending.front().pixels;
            // As much of the frame as fits is copied, while bytesused reports the pushed size: a
            // 100-byte frame gives 100 although the buffer holds 8192.
            std::memcpy(buffer.data(), frame.data(), std::min(frame.size(), buffer.size()));
            b->bytesused = uint32_t(frame.size());
            b->flags = m_pending.front().flags;
            // A timestamp of 0 leaves the timestamp fields and the monotonic flag as the caller
            // passed them. For 1'234'567'000'000 ns: tv_sec 1234, tv_usec 567000.
            if (m_pending.front().timestampNs > 0) {
                b->flags |= V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
                b->timestamp.tv_sec = m_pending.front().timestampNs / 1'000'000'000;
                b->timestamp.tv_usec = (m_pending.front().timestampNs % 1'000'000'000) / 1000;
            }
            m_pending.pop_front();
            // Atomic because it is bumped here on the capture thread and read by the test thread.
            ++dequeued;
            return 0;
        }
        // Only the flag changes; DQBUF does not look at it.
        case VIDIOC_STREAMON:
            streaming = true;
            return 0;
        case VIDIOC_STREAMOFF:
            streaming = false;
            return 0;
        // Any request not handled above, e.g. VIDIOC_G_PARM, gets EINVAL.
        default:
            return EINVAL;
        }
    }

    // Length and protection are ignored; an offset past the last buffer gives nullptr.
    void *mmap(std::size_t, int, off_t offset) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return offset < off_t(m_buffers.size()) ? m_buffers[std::size_t(offset)].data() : nullptr;
    }
    // Only counts calls; the memory belongs to m_buffers.
    void munmap(void *, std::size_t) override { ++unmapped; }

    // Checks every 2 ms: 1 once a frame is pending, -1 after unplug, 0 once timeoutMs has passed.
    // A timeout of 5 checks at 0, 2, 4 and 6 ms; a timeout of 0 checks once. A pending frame
    // counts even with no buffer queued.
    int poll(int, int timeoutMs) override
    {
        for (int waited = 0;; waited += 2) {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_lost)
                    return -1;
                if (!m_pending.empty())
                    return 1;
            }
            if (waited >= timeoutMs)
                return 0;
            struct timespec ts{0, 2000000};
            nanosleep(&ts, nullptr);
        }
    }

    // Test side (any thread).
    // timestampNs: the buffer's monotonic capture time, 0 for a driver that gives none;
    // flags: buffer flags beside the timestamp's (V4L2_BUF_FLAG_KEYFRAME).
    void pushFrame(std::vector<uint8_t> frame, int64_t timestampNs = 0, uint32_t flags = 0)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending.push_back({std::move(frame), timestampNs, flags});
    }
    void unplug()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Nothing resets m_lost: afterwards QBUF and DQBUF give ENODEV and poll -1, and frames
        // still pending are never delivered.
        m_lost = true;
    }
    int openCount() const { return int(m_open.size()); }

    // The format as adjusted by the last VIDIOC_S_FMT; VIDIOC_REQBUFS and VIDIOC_QUERYBUF size
    // buffers from it.
    v4l2_pix_format current{};
    v4l2_pix_format requestedFormat{}; // as the last VIDIOC_S_FMT asked
    // Last timeperframe passed to VIDIOC_S_PARM.
    v4l2_fract requestedInterval{};
    bool streaming = false;
    uint32_t requestedBuffers = 0;
    std::atomic<int> dequeued{0};
    int unmapped = 0;

private:
    // Returns the first format with this fourcc, or nullptr, which the enumerations turn into
    // EINVAL.
    static const FakeFormat *find(const FakeDevice &dev, uint32_t fourcc)
    {
        for (const FakeFormat &f : dev.formats)
            if (f.fourcc == fourcc)
                return &f;
        return nullptr;
    }

    std::map<int, std::string> m_open;
    int m_nextFd = 2;
    // Guards m_buffers, m_queued, m_pending and m_lost, which both the test thread and the capture
    // thread touch.
    std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_buffers;
    // Indices in VIDIOC_QBUF order; DQBUF hands out the oldest first.
    std::deque<uint32_t> m_queued;
    struct PendingFrame
    {
        std::vector<uint8_t> pixels;
        int64_t timestampNs = 0;
        uint32_t flags = 0;
    };
    std::deque<PendingFrame> m_pending;
    bool m_lost = false;
};
