#pragma once

#include "capture/IFrameSink.h"
#include "preview/Downscaler.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Makes one camera's preview pictures at the size its views draw them, on a
// thread of its own. It is a frame sink of the camera: the capture thread only
// parks each frame in a single slot (replacing one the scaler thread has not
// taken yet, so at most one frame ever waits) and goes on. The scaler thread
// scales the frame down to the target size, in the pixel format both
// renderers draw fastest (QImage::Format_RGB32), and makes it the newest
// picture; a frame no larger than the target is passed on as it is, without a
// copy (QImage::Format_RGBX8888 over the camera's bytes).
// While the target is empty (no view can see the camera) frames are skipped on
// arrival and no picture is kept.
// Pictures live in a small pool of buffers; a buffer that a picture still uses
// (a view, a texture waiting for its upload) is never written, so in steady
// state nothing is allocated.
// Threads: setTargetSize(), latest() and the counters from the GUI thread (any
// thread works); onCameraFrame() on the capture thread (under the camera's sink
// lock); the scaler thread runs from start() until the destructor joins it.
// m_lock guards m_pending, m_target, m_latest, m_pool and m_stopping; it is
// never held while scaling and no other lock is taken while it is held.
class PreviewScaler final : public IFrameSink
{
public:
    struct Picture
    {
        QImage image;             // null when there is none
        std::uint64_t serial = 0; // of the camera frame it shows
    };

    // threadName: what the scaler thread is called (at most 15 characters are kept).
    explicit PreviewScaler(std::string threadName);
    ~PreviewScaler() override;
    PreviewScaler(const PreviewScaler &) = delete;
    PreviewScaler &operator=(const PreviewScaler &) = delete;

    // Starts the scaler thread; a frame handed in before waits in the slot.
    void start();

    // The largest picture any view shows, in device pixels; empty when no
    // view can see the camera (the newest picture and the pool are let go).
    void setTargetSize(QSize size);
    QSize targetSize() const;

    // The newest picture; null before the first and while the target is empty.
    Picture latest() const;

    // Every frame handed in counts once, when its fate is known: made into a
    // picture, skipped because no view could see it, or replaced in the slot
    // because the scaler thread was still busy with an earlier one.
    uint64_t framesScaled() const { return m_scaled.load(); }
    uint64_t framesUnseen() const { return m_unseen.load(); }
    uint64_t framesReplaced() const { return m_replaced.load(); }

    // IFrameSink
    void onCameraFrame(const std::shared_ptr<const SharedFrame> &frame) override;

private:
    struct Buffer
    {
        std::vector<uint8_t> pixels; // QImage::Format_RGB32, rows of size.width() * 4 bytes
        QSize size;
        // A picture made from this buffer still exists.
        std::atomic<bool> inUse{false};
    };
    // Enough for the newest picture, the one each window is still drawing or
    // uploading, and the one being made.
    static constexpr std::size_t kMaxBuffers = 6;

    void run();
    Picture makePicture(const std::shared_ptr<const SharedFrame> &frame, QSize target);
    // A buffer of size that no picture uses, marked in use (m_lock held).
    std::shared_ptr<Buffer> takeBuffer(QSize size);
    static void releaseBuffer(void *buffer);

    const std::string m_threadName;
    Downscaler m_downscaler; // scaler thread only
    std::thread m_thread;

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::shared_ptr<const SharedFrame> m_pending;
    QSize m_target;
    Picture m_latest;
    std::vector<std::shared_ptr<Buffer>> m_pool;
    bool m_stopping = false;

    std::atomic<uint64_t> m_scaled{0};
    std::atomic<uint64_t> m_unseen{0};
    std::atomic<uint64_t> m_replaced{0};
};
