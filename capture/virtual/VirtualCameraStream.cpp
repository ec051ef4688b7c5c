/*
 * Runs one virtual camera on a thread of its own. start() resolves the requested format, resets
 * the store and counters, and launches run(). run() sleeps on m_wake until each due time, asks
 * FramePacing which slots fell due, and delivers each slot as a test picture with marks burnt in,
 * or as a picture from the JPEG cycle. stop() sets m_stopRequested under m_wakeLock, wakes the
 * thread and joins it. The counters are atomics that any thread reads.
 */
#include "capture/virtual/VirtualCameraStream.h"

#include "capture/CaptureThread.h"
#include "capture/CompressedDelivery.h"
#include "capture/CompressedPictureDecoder.h"
#include "capture/FormatList.h"
#include "capture/FrameStore.h"
#include "capture/virtual/FramePacing.h"
#include "capture/virtual/MjpegCycle.h"
#include "capture/virtual/TestMarks.h"
#include "capture/virtual/VirtualCameraFaults.h"
#include "capture/virtual/VirtualCameras.h"
#include "frames/TestPictures.h"
#include "platform/SteadyClock.h"

#include <cmath>
#include <cstring>
#include <memory>

VirtualCameraStream::~VirtualCameraStream()
{
    stop();
}

CaptureStart VirtualCameraStream::start(const std::string &link, const VideoFormatInfo &format, FrameStore &store)
{
    // Joins any previous camera thread before the store and counters it uses are reset.
    stop();
    const int camera = VirtualCameras::cameraNumber(link);
    if (camera == 0)
        return CaptureStart::failed("no virtual camera has this link");
    const std::vector<VideoFormatInfo> formats = VirtualCameras::formats(link);
    double fps = 30.0;
    bool sizeOffered = false;
    bool mjpeg = false;
    const VideoFormatInfo *chosen = nullptr;
    // First pass: an exact size and capability index. It also records whether the size is offered
    // at all.
    for (const VideoFormatInfo &f : formats) {
        if (f.width == format.width && f.height == format.height) {
            sizeOffered = true;
            if (f.capabilityIndex == format.capabilityIndex) {
                chosen = &f;
                break;
            }
        }
    }
    // A format named by size, rate and subtype instead of its index.
    for (const VideoFormatInfo &f : formats) {
        // Only the first entry that matches on size, subtype and rate is chosen. When neither pass
        // matches an offered size, the stream runs raw at 30 fps.
        if (!chosen && f.width == format.width && f.height == format.height && f.subtype == format.subtype
            && FormatList::rate(f) == FormatList::rate(format))
            chosen = &f;
    }
    if (chosen) {
        fps = FormatList::rate(*chosen);
        mjpeg = chosen->subtype == VirtualCameras::kMjpegSubtype;
    }
    // Like a device, an unknown size falls back to the camera's largest mode.
    const int width = sizeOffered ? format.width : formats.front().width;
    const int height = sizeOffered ? format.height : formats.front().height;
    if (!sizeOffered) {
        fps = FormatList::rate(formats.front());
        mjpeg = formats.front().subtype == VirtualCameras::kMjpegSubtype;
    }

    // Reset before the thread starts, because run() takes its width and height from the store.
    store.reset(width, height);
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_stopRequested = false;
        m_extraDelay = std::chrono::milliseconds(0);
    }
    m_delivered = 0;
    m_lost = 0;
    m_fps = fps;
    m_alive = true;
    // A camera back from a simulated unplugging keeps its frame counters.
    const int64_t origin = VirtualCameraFaults::takeOrigin(camera);
    m_thread = std::thread(&VirtualCameraStream::run, this, &store, camera, fps, origin, mjpeg);
    return CaptureStart::started();
}

void VirtualCameraStream::delayNextWake(std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(m_wakeLock);
    m_extraDelay = delay;
}

bool VirtualCameraStream::stopRequested()
{
    std::lock_guard<std::mutex> lock(m_wakeLock);
    return m_stopRequested;
}

void VirtualCameraStream::run(FrameStore *store, int camera, double fps, int64_t originNs, bool mjpeg)
{
    const int width = store->width();
    const int height = store->height();
    const std::size_t frameBytes = std::size_t(width) * std::size_t(height) * 4;
    // Like a camera that takes a moment to start, the first frame comes once
    // the JPEG cycle is ready; it is encoded before the thread asks for its
    // raised priority, so seconds of encoding never hold up the program's
    // other threads.
    std::shared_ptr<const VirtualMjpeg::Cycle> jpegs;
    std::unique_ptr<CompressedPictureDecoder> decoder;
    if (mjpeg) {
        // The cancel check reads m_stopRequested under the lock, so a stop() during encoding makes
        // cycle() return null and the thread end with m_alive false.
        jpegs = VirtualMjpeg::cycle(camera, width, height, [this] { return stopRequested(); });
        if (!jpegs || jpegs->empty()) {
            m_alive = false;
            return;
        }
        decoder = std::make_unique<CompressedPictureDecoder>(CompressedCodec::Mjpeg);
    }
    enterCaptureThread("korvex-vcam" + std::to_string(camera));
    // Every due time and capture time is an offset from startNs.
    const int64_t startNs = originNs != 0 ? originNs : steadyNowNs();
    // The wall-clock time of a due time, for the marks.
    const int64_t wallOffsetNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count()
        - steadyNowNs();
    const uint64_t cycle = uint64_t(TestPictures::cycleLength(width, height));
    // A resumed camera starts with the next frame due, not with the ones its
    // absence passed over.
    uint64_t nextSlot = originNs != 0 ? uint64_t(std::ceil(double(steadyNowNs() - startNs) * fps / 1e9)) : 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_wakeLock);
            const auto due = std::chrono::steady_clock::time_point(
                std::chrono::nanoseconds(startNs + FramePacing::dueOffsetNs(nextSlot, fps)));
            // The predicate form returns true only when a stop was requested. A timeout returns
            // false and the loop goes on. The lock is released while waiting.
            if (m_wake.wait_until(lock, due, [this] { return m_stopRequested; }))
                break;
            // The extra delay is used once, after the due time, and then cleared.
            if (m_extraDelay.count() > 0) {
                const auto late = std::chrono::steady_clock::now() + m_extraDelay;
                m_extraDelay = std::chrono::milliseconds(0);
                if (m_wake.wait_until(lock, late, [this] { return m_stopRequested; }))
                    break;
            }
        }
        // Presence is checked once per wake, so a vanish takes effect at the next due time. The
        // origin is kept so the camera resumes after it reappears.
        if (!VirtualCameraFaults::isPresent(camera)) {
            // Unplugged: the stream ends as a device's does on ENODEV.
            VirtualCameraFaults::keepOrigin(camera, startNs);
            break;
        }
        const FramePacing::DueFrames due = FramePacing::dueFrames(nextSlot, steadyNowNs() - startNs, fps);
        // Slots that no longer fit the ring are counted as lost and never delivered.
        m_lost.fetch_add(uint32_t(due.dropped));
        for (uint64_t slot = due.first; slot < due.first + due.count; ++slot) {
            // A withheld slot is still used up, so the next delivered frame's counter jumps past
            // it.
            if (VirtualCameraFaults::withholdFrame(camera))
                continue; // a stalled stream: the slot passes without a frame
            const int64_t captureNs = startNs + FramePacing::dueOffsetNs(slot, fps);
            if (jpegs) {
                // The decoder exists whenever jpegs does; both are set only for MJPEG. slot % size
                // picks the cycle picture for this slot.
                deliverCompressedFrame(*store, m_decodeControl, *decoder, (*jpegs)[std::size_t(slot % jpegs->size())],
                                       captureNs);
                m_delivered.fetch_add(1);
                continue;
            }
            // The frame counter is the slot truncated to 32 bits. The time is the due time in
            // wall-clock milliseconds.
            const TestMarks::Marks marks{camera, uint32_t(slot), (captureNs + wallOffsetNs) / 1'000'000};
            const auto picture = TestPictures::picture(camera, width, height, int(slot % cycle));
            store->write(
                [&](uint8_t *rgba) {
                    // The picture is copied only when its size matches the frame; the marks are
                    // drawn in either case.
                    if (picture->size() == frameBytes)
                        std::memcpy(rgba, picture->data(), frameBytes);
                    TestMarks::draw(rgba, width, height, marks);
                    return true;
                },
                captureNs);
            m_delivered.fetch_add(1);
        }
        // When nothing fell due, nextSlot stays put and the same slot is waited for again.
        if (due.count > 0 || due.dropped > 0)
            nextSlot = due.first + due.count;
    }
    m_alive = false;
}

void VirtualCameraStream::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        // Set under the lock so the waiting predicate cannot miss it; the notify follows once the
        // lock is released.
        m_stopRequested = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Also covers a stop() that found no thread to join.
    m_alive = false;
}
