#include "preview/PreviewScaler.h"

#include "frames/SharedFrame.h"

#include <pthread.h>

namespace {

void releaseFrame(void *frame)
{
    delete static_cast<std::shared_ptr<const SharedFrame> *>(frame);
}

// The frame itself as a picture (no copy); it stays held as long as the image
// or a copy of it lives. Camera frames are opaque (alpha 255).
QImage wrapFrame(const std::shared_ptr<const SharedFrame> &frame)
{
    return QImage(frame->pixels.data(), frame->width, frame->height, qsizetype(frame->width) * 4,
                  QImage::Format_RGBX8888, releaseFrame, new std::shared_ptr<const SharedFrame>(frame));
}

bool wellFormed(const SharedFrame &frame)
{
    return frame.width > 0 && frame.height > 0
           && frame.pixels.size() >= std::size_t(frame.width) * std::size_t(frame.height) * 4;
}

} // namespace

PreviewScaler::PreviewScaler(std::string threadName)
    : m_threadName(std::move(threadName))
{
}

PreviewScaler::~PreviewScaler()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void PreviewScaler::start()
{
    if (!m_thread.joinable())
        m_thread = std::thread(&PreviewScaler::run, this);
}

void PreviewScaler::setTargetSize(QSize size)
{
    if (size.isEmpty())
        size = QSize();
    std::shared_ptr<const SharedFrame> skipped;
    Picture dropped;
    std::vector<std::shared_ptr<Buffer>> pool;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (size == m_target)
            return;
        m_target = size;
        if (!size.isEmpty())
            return;
        // Nobody looks any more: nothing is kept for the next look, which
        // may be much later (a stale picture would show for a moment).
        skipped = std::move(m_pending);
        m_pending.reset();
        dropped = std::move(m_latest);
        m_latest = Picture();
        pool.swap(m_pool);
    }
    if (skipped)
        m_unseen.fetch_add(1);
    // the picture, the frame and the buffers are let go here, outside the lock
}

QSize PreviewScaler::targetSize() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_target;
}

PreviewScaler::Picture PreviewScaler::latest() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_latest;
}

void PreviewScaler::onCameraFrame(const std::shared_ptr<const SharedFrame> &frame)
{
    if (!frame)
        return;
    std::shared_ptr<const SharedFrame> replaced;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // first: a compressed camera's frame nobody can see carries no picture at all
        if (m_target.isEmpty()) {
            m_unseen.fetch_add(1);
            return;
        }
        if (!wellFormed(*frame))
            return;
        replaced = std::move(m_pending);
        m_pending = frame;
    }
    if (replaced)
        m_replaced.fetch_add(1);
    m_wake.notify_one();
}

void PreviewScaler::run()
{
    pthread_setname_np(pthread_self(), m_threadName.substr(0, 15).c_str());
    for (;;) {
        std::shared_ptr<const SharedFrame> frame;
        QSize target;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_wake.wait(lock, [this] { return m_stopping || m_pending; });
            if (m_stopping)
                return;
            frame = std::move(m_pending);
            m_pending.reset();
            target = m_target;
        }
        Picture picture = makePicture(frame, target);
        frame.reset();
        bool shown = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // the views may have gone while the picture was made
            if (!m_target.isEmpty() && !picture.image.isNull()) {
                std::swap(m_latest, picture);
                shown = true;
            }
        }
        (shown ? m_scaled : m_unseen).fetch_add(1);
        // the picture replaced (or the one not shown) is let go here, outside the lock
    }
}

PreviewScaler::Picture PreviewScaler::makePicture(const std::shared_ptr<const SharedFrame> &frame, QSize target)
{
    if (target.isEmpty())
        return Picture();
    // Never larger than the frame: a larger view scales it up as it draws.
    const QSize frameSize(frame->width, frame->height);
    const QSize size = frameSize.scaled(target, Qt::KeepAspectRatio).boundedTo(frameSize).expandedTo(QSize(1, 1));
    if (size == frameSize)
        return Picture{wrapFrame(frame), frame->serial};

    std::shared_ptr<Buffer> buffer;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        buffer = takeBuffer(size);
    }
    m_downscaler.scale(frame->pixels.data(), frame->width, frame->height, buffer->pixels.data(), size.width(),
                       size.height());
    QImage image(buffer->pixels.data(), size.width(), size.height(), qsizetype(size.width()) * 4,
                 QImage::Format_RGB32, releaseBuffer, new std::shared_ptr<Buffer>(buffer));
    return Picture{image, frame->serial};
}

std::shared_ptr<PreviewScaler::Buffer> PreviewScaler::takeBuffer(QSize size)
{
    std::shared_ptr<Buffer> chosen;
    // acquire: whoever used the buffer last is done with its pixels before they are overwritten
    for (const std::shared_ptr<Buffer> &b : m_pool) {
        if (!b->inUse.load(std::memory_order_acquire) && (!chosen || b->size == size)) {
            chosen = b;
            if (b->size == size)
                break;
        }
    }
    if (!chosen) {
        chosen = std::make_shared<Buffer>();
        if (m_pool.size() < kMaxBuffers)
            m_pool.push_back(chosen);
        else
            m_pool.front() = chosen; // the oldest stays with whoever still uses it
    }
    if (chosen->size != size) {
        // only when the views' size changes
        chosen->pixels.assign(std::size_t(size.width()) * std::size_t(size.height()) * 4, 0);
        chosen->size = size;
    }
    chosen->inUse.store(true, std::memory_order_relaxed);
    return chosen;
}

void PreviewScaler::releaseBuffer(void *buffer)
{
    auto *held = static_cast<std::shared_ptr<Buffer> *>(buffer);
    (*held)->inUse.store(false, std::memory_order_release);
    delete held;
}
