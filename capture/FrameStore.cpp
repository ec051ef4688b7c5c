#include "capture/FrameStore.h"

#include "platform/SteadyClock.h"

#include <algorithm>
#include <cstring>

std::shared_ptr<FrameStore::Buffer> FrameStore::makeBuffer() const
{
    auto buffer = std::make_shared<Buffer>();
    buffer->frame.pixels.assign(std::size_t(m_width) * std::size_t(m_height) * 4, 0);
    buffer->frame.width = m_width;
    buffer->frame.height = m_height;
    return buffer;
}

void FrameStore::reset(int width, int height)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    // Buffers readers still share stay with them; the store starts afresh.
    m_buffers.clear();
    m_buffers.push_back(makeBuffer());
    m_buffers.push_back(makeBuffer());
    m_newest = 0;
    // Serials keep counting across a reset, so a reader never mistakes the
    // reopened camera's first picture for one it has seen.
    m_buffers[0]->frame.serial = ++m_serial;
    m_buffers[0]->frame.captureNs = 0;
    m_newFrame.store(false);
}

void FrameStore::shapeFrame(SharedFrame &frame, int width, int height)
{
    if (frame.width == width && frame.height == height)
        return;
    frame.width = width;
    frame.height = height;
    // Shrinking keeps the allocation; growing back within it allocates nothing.
    frame.pixels.resize(std::size_t(width) * std::size_t(height) * 4);
}

std::size_t FrameStore::spareBuffer()
{
    if (m_buffers.empty())
        return kNone;
    for (std::size_t i = 0; i < m_buffers.size(); ++i) {
        // acquire: a reader's last look at the pixels happens before they are overwritten
        if (i != m_newest && m_buffers[i]->readers.load(std::memory_order_acquire) == 0)
            return i;
    }
    if (m_buffers.size() < kMaxBuffers) {
        m_buffers.push_back(makeBuffer());
        return m_buffers.size() - 1;
    }
    // Readers hold every buffer: the oldest held one leaves the pool with them.
    const std::size_t replaced = m_newest == 0 ? 1 : 0;
    m_buffers[replaced] = makeBuffer();
    return replaced;
}

void FrameStore::publish(std::size_t index, int64_t captureNs)
{
    m_buffers[index]->frame.serial = ++m_serial;
    m_buffers[index]->frame.captureNs = captureNs != 0 ? captureNs : steadyNowNs();
    m_newest = index;
    m_newFrame.store(true, std::memory_order_release);
}

void FrameStore::read(std::vector<uint8_t> &out)
{
    // One copy, straight out of the newest frame: the writer fills spares
    // under this same lock and publishes only complete frames.
    std::lock_guard<std::mutex> lock(m_lock);
    m_newFrame.store(false, std::memory_order_release);
    if (m_buffers.empty()) {
        out.clear();
        return;
    }
    const SharedFrame &newest = m_buffers[m_newest]->frame;
    out.resize(std::size_t(m_width) * std::size_t(m_height) * 4);
    if (newest.width == m_width && newest.height == m_height) {
        if (!out.empty())
            std::memcpy(out.data(), newest.pixels.data(), out.size());
        return;
    }
    if (newest.width < 1 || newest.height < 1)
        return;
    // A picture decoded smaller for the views: each pixel repeated (only a
    // reader of whole frames, which asks for whole pictures from then on, sees this).
    for (int y = 0; y < m_height; ++y) {
        const uint8_t *source = newest.pixels.data() + std::size_t(y * newest.height / m_height) * newest.width * 4;
        uint8_t *target = out.data() + std::size_t(y) * m_width * 4;
        for (int x = 0; x < m_width; ++x)
            std::memcpy(target + std::size_t(x) * 4, source + std::size_t(x * newest.width / m_width) * 4, 4);
    }
}

std::shared_ptr<const SharedFrame> FrameStore::share()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_buffers.empty())
        return nullptr;
    std::shared_ptr<Buffer> buffer = m_buffers[m_newest];
    buffer->readers.fetch_add(1, std::memory_order_relaxed);
    // The handle keeps the buffer alive (also past the store's end) and gives
    // it back to the pool when the last copy of the handle goes.
    return std::shared_ptr<const SharedFrame>(&buffer->frame, [buffer](const SharedFrame *) {
        buffer->readers.fetch_sub(1, std::memory_order_release);
    });
}

void FrameStore::addSink(std::shared_ptr<IFrameSink> sink)
{
    if (!sink)
        return;
    std::lock_guard<std::mutex> lock(m_sinkLock);
    if (std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
        return;
    // The newest frame first: it may still belong to what the sink records.
    // A frame published meanwhile waits for the sink lock, so the sink sees
    // frames in order (possibly the newest twice).
    if (const std::shared_ptr<const SharedFrame> newest = share(); newest && newest->captureNs != 0)
        sink->onCameraFrame(newest);
    m_sinks.push_back(std::move(sink));
    m_hasSinks.store(true, std::memory_order_release);
}

void FrameStore::removeSink(const IFrameSink *sink)
{
    std::lock_guard<std::mutex> lock(m_sinkLock);
    m_sinks.erase(std::remove_if(m_sinks.begin(), m_sinks.end(),
                                 [sink](const std::shared_ptr<IFrameSink> &s) { return s.get() == sink; }),
                  m_sinks.end());
    m_hasSinks.store(!m_sinks.empty(), std::memory_order_release);
}

void FrameStore::deliverToSinks()
{
    // Only the capture thread publishes, so the newest frame is the one just written.
    const std::shared_ptr<const SharedFrame> frame = share();
    if (!frame)
        return;
    std::lock_guard<std::mutex> lock(m_sinkLock);
    for (const std::shared_ptr<IFrameSink> &sink : m_sinks)
        sink->onCameraFrame(frame);
}
