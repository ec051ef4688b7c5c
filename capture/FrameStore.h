#pragma once

#include "capture/IFrameSink.h"
#include "capture/ISource.h"

#include "frames/CompressedPicture.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The frames of one camera in the RGBA frame layout of the opened size: the
// newest complete frame, which readers copy (read) or share without a copy
// (share), and spare buffers the capture thread fills. A compressed camera's
// frame also carries the camera's own picture (SharedFrame::compressed), and
// its decoded picture may be smaller than the opened size or absent (nobody
// could see it): readers take a frame's size from the frame.
// A buffer a reader still shares is never written: the capture thread fills a
// spare that nobody holds, so after the first few frames the buffers are
// reused and nothing is allocated. A spare is added only while readers hold
// every other buffer; past a handful of buffers the pool lets a held one go to
// its readers and takes a fresh one in its place, so a frame is never dropped.
// Every published frame also goes to the sinks (a take's camera tracks, the
// preview scaler), on the capture thread, in delivery order.
// Threads: the capture thread writes through write() and calls the sinks;
// readers (GUI thread: the views, the MJPEG stream) call read() and share(); a
// shared frame may be let go on any thread. The frame lock guards the buffer
// list and the newest-frame choice; no other lock is taken while it is held.
// The sink lock guards the sink list and is held while the sinks run, so once
// removeSink() returns that sink is never called again; lock order: sink lock,
// then the frame lock (addSink shares the newest frame), or the sink lock,
// then whatever a sink takes (never the frame lock). reset() runs only while
// no capture thread runs.
class FrameStore
{
public:
    // The newest frame becomes width x height x 4 zero bytes (what readers see
    // before the first frame arrives).
    void reset(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Lets fill write a spare buffer (width x height x 4 bytes) under the frame
    // lock; when fill returns true that buffer becomes the newest frame,
    // captured at captureNs (steady-clock nanoseconds; 0 means now), and the
    // sinks get it; else the previous frame stays the newest.
    template<typename Fill>
    void write(Fill &&fill, int64_t captureNs = 0)
    {
        writeFrame(nullptr, m_width, m_height, std::forward<Fill>(fill), captureNs);
    }

    // A compressed camera's frame: compressed is kept with it as it is
    // (shared, not copied), and fill writes its decoded picture of
    // pictureWidth x pictureHeight (at most the opened size; a picture decoded
    // smaller for the views) into a spare buffer under the frame lock. With
    // an empty picture size (nobody could see it, or the picture waits for
    // more data) the frame carries no picture (no pixels, size 0 x 0) and fill
    // is not called. Otherwise as write().
    template<typename Fill>
    void writeCompressed(std::shared_ptr<const CompressedPicture> compressed, int pictureWidth, int pictureHeight,
                         Fill &&fill, int64_t captureNs)
    {
        writeFrame(std::move(compressed), pictureWidth, pictureHeight, std::forward<Fill>(fill), captureNs);
    }

    // Adds a sink: it gets the newest frame at once (when one was captured),
    // then every frame published from now on, in order; the newest may come
    // twice (same serial). A sink added twice is called once.
    void addSink(std::shared_ptr<IFrameSink> sink);
    // After it returns the sink is not called again and no call is running.
    void removeSink(const IFrameSink *sink);

    // Frames written since construction (never reset), for the delivered rate.
    uint64_t framesWritten() const { return m_framesWritten.load(std::memory_order_relaxed); }

    // Copies the newest complete frame into out, width() x height() x 4 bytes
    // (out grows once, then keeps its size). A picture decoded smaller is
    // enlarged to that size; a frame without a picture leaves out as it was
    // (black at first).
    void read(std::vector<uint8_t> &out);
    // The newest complete frame itself, unchanged for as long as it is held.
    // Null before the first reset().
    std::shared_ptr<const SharedFrame> share();

    // A frame arrived that read() has not copied yet.
    bool hasNewFrame() const { return m_newFrame.load(std::memory_order_acquire); }
    void clearNewFrame() { m_newFrame.store(false, std::memory_order_release); }

private:
    struct Buffer
    {
        SharedFrame frame;
        // Readers sharing this buffer; counted up under the frame lock, down
        // (release) wherever a reader lets go.
        std::atomic<int> readers{0};
    };
    static constexpr std::size_t kNone = std::size_t(-1);
    // Enough for steady recording with the preview on: the newest frame, the
    // spare being filled, the one waiting for the preview scaler and the one
    // it scales, the one the encoder converts and a couple it has queued. Beyond that (an encoder falling behind) held
    // buffers leave the pool with their readers.
    static constexpr std::size_t kMaxBuffers = 8;

    template<typename Fill>
    void writeFrame(std::shared_ptr<const CompressedPicture> compressed, int pictureWidth, int pictureHeight,
                    Fill &&fill, int64_t captureNs)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            const std::size_t spare = spareBuffer();
            if (spare == kNone)
                return;
            SharedFrame &frame = m_buffers[spare]->frame;
            const bool hasPicture = pictureWidth > 0 && pictureHeight > 0 && pictureWidth <= m_width
                                    && pictureHeight <= m_height;
            shapeFrame(frame, hasPicture ? pictureWidth : 0, hasPicture ? pictureHeight : 0);
            if (hasPicture && !fill(frame.pixels.data()))
                return;
            frame.compressed = std::move(compressed);
            publish(spare, captureNs);
            m_framesWritten.fetch_add(1, std::memory_order_relaxed);
        }
        if (m_hasSinks.load(std::memory_order_acquire))
            deliverToSinks();
    }
    // Sizes a spare buffer's frame for a picture of width x height (its
    // memory stays: a smaller picture only uses less of it).
    static void shapeFrame(SharedFrame &frame, int width, int height);

    std::shared_ptr<Buffer> makeBuffer() const;
    std::size_t spareBuffer();
    void publish(std::size_t index, int64_t captureNs);
    void deliverToSinks();

    std::mutex m_lock;
    std::vector<std::shared_ptr<Buffer>> m_buffers;
    std::size_t m_newest = 0;
    std::uint64_t m_serial = 0;
    std::atomic<bool> m_newFrame{false};
    std::atomic<uint64_t> m_framesWritten{0};
    int m_width = 0;
    int m_height = 0;

    std::mutex m_sinkLock;
    std::vector<std::shared_ptr<IFrameSink>> m_sinks;
    std::atomic<bool> m_hasSinks{false};
};
