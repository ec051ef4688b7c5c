#include "preview/SharedChannelFrames.h"

#include "capture/ISource.h"
#include "preview/PreviewScaler.h"

#include <QElapsedTimer>

#include <map>
#include <string>

namespace SharedChannelFrames {

namespace {

// Views poll on one clock, every 33 ms; polls closer together than this share
// one fetch of the camera's own frame.
constexpr qint64 kShareWindowNs = 25'000'000;

struct Channel
{
    // weak: a new source at the address of a destroyed one is not mistaken for it
    std::weak_ptr<ISource> source;
    // a frame sink of source; null when the source cannot hand its frames over
    std::shared_ptr<PreviewScaler> scaler;
    // the views that can be seen and the size each draws the picture at
    std::map<const void *, QSize> views;
    // the camera's own newest frame, as the views were last given it
    qint64 fetchedAt = -1;
    std::uint64_t serial = 0;
    QImage frame;
    uint64_t cameraFetches = 0;
};

std::map<int, Channel> &channels()
{
    static std::map<int, Channel> all;
    return all;
}

QElapsedTimer &clock()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer;
}

void releaseFrame(void *frame)
{
    delete static_cast<std::shared_ptr<const SharedFrame> *>(frame);
}

QImage wrap(const std::shared_ptr<const SharedFrame> &frame)
{
    // Frames are opaque (alpha 255; the zero frame before the first shows as
    // black), which OpenGL uploads as they are.
    return QImage(frame->pixels.data(), frame->width, frame->height, qsizetype(frame->width) * 4,
                  QImage::Format_RGBX8888, releaseFrame, new std::shared_ptr<const SharedFrame>(frame));
}

QSize largestView(const Channel &channel)
{
    QSize largest;
    for (const auto &view : channel.views) {
        if (qint64(view.second.width()) * view.second.height() > qint64(largest.width()) * largest.height())
            largest = view.second;
    }
    return largest;
}

// The views' size goes to the scaler and to the camera, which decodes a
// compressed picture no larger than that (and not at all while it is empty).
void showAt(Channel &channel, ISource &source)
{
    const QSize largest = largestView(channel);
    if (channel.scaler)
        channel.scaler->setTargetSize(largest);
    source.setShownSize(largest.width(), largest.height());
}

// Stops the channel's scaler: after this no camera frame reaches it, and the
// camera is told nothing of it is shown any more.
void detach(Channel &channel)
{
    const std::shared_ptr<ISource> source = channel.source.lock();
    if (source)
        source->setShownSize(0, 0);
    if (!channel.scaler)
        return;
    if (source)
        source->removeFrameSink(channel.scaler.get());
    channel.scaler.reset();
}

void attach(Channel &channel, int channelId, const std::shared_ptr<ISource> &source)
{
    channel.source = source;
    auto scaler = std::make_shared<PreviewScaler>("korvex-preview" + std::to_string(channelId));
    // The size first: the camera hands its newest frame over at once.
    scaler->setTargetSize(largestView(channel));
    scaler->start();
    if (source->addFrameSink(scaler))
        channel.scaler = std::move(scaler);
    source->setShownSize(largestView(channel).width(), largestView(channel).height());
}

// The camera's own newest frame, fetched at most once per share window.
QImage cameraFrame(Channel &channel, ISource &source, const QImage &previous)
{
    if (channel.fetchedAt >= 0 && clock().nsecsElapsed() - channel.fetchedAt < kShareWindowNs)
        return channel.frame.isNull() ? previous : channel.frame;
    const std::shared_ptr<const SharedFrame> frame = source.shareLatestFrame();
    ++channel.cameraFetches;
    // The window opens once the picture is at hand, so a slow fetch (a busy
    // machine) does not leave this tick's other views outside it.
    channel.fetchedAt = clock().nsecsElapsed();
    if (!frame || frame->width < 1 || frame->height < 1
        || frame->pixels.size() < std::size_t(frame->width) * std::size_t(frame->height) * 4) {
        channel.frame = QImage();
        channel.serial = 0;
        return previous;
    }
    // The same frame as last time: nothing to do (unnumbered frames are always new).
    if (frame->serial != 0 && frame->serial == channel.serial && !channel.frame.isNull())
        return channel.frame;
    channel.serial = frame->serial;
    channel.frame = wrap(frame);
    return channel.frame;
}

} // namespace

QImage pictureFor(int channelId, const std::shared_ptr<ISource> &source, const void *view, QSize wanted,
                  const QImage &previous)
{
    std::map<int, Channel> &all = channels();
    if (!source || !source->isRunning()) {
        if (auto it = all.find(channelId); it != all.end()) {
            detach(it->second);
            all.erase(it);
        }
        return QImage();
    }
    Channel &channel = all[channelId];
    if (wanted.isEmpty())
        channel.views.erase(view);
    else
        channel.views[view] = wanted;
    if (channel.source.lock() != source) {
        detach(channel);
        std::map<const void *, QSize> views = std::move(channel.views);
        channel = Channel();
        channel.views = std::move(views);
        attach(channel, channelId, source);
    } else {
        showAt(channel, *source);
    }

    if (channel.scaler) {
        const PreviewScaler::Picture picture = channel.scaler->latest();
        if (!picture.image.isNull()) {
            // the camera's own frame is not needed any more: let it go back to the camera
            channel.frame = QImage();
            channel.fetchedAt = -1;
            return picture.image;
        }
    }
    return cameraFrame(channel, *source, previous);
}

void withdraw(const void *view)
{
    for (auto &entry : channels()) {
        Channel &channel = entry.second;
        if (!channel.views.erase(view))
            continue;
        if (const std::shared_ptr<ISource> source = channel.source.lock())
            showAt(channel, *source);
    }
}

Counters countersFor(int channelId)
{
    const std::map<int, Channel> &all = channels();
    const auto it = all.find(channelId);
    if (it == all.end())
        return Counters();
    const Channel &channel = it->second;
    Counters counters;
    counters.cameraFetches = channel.cameraFetches;
    if (channel.scaler) {
        counters.target = channel.scaler->targetSize();
        counters.framesScaled = channel.scaler->framesScaled();
        counters.framesUnseen = channel.scaler->framesUnseen();
        counters.framesReplaced = channel.scaler->framesReplaced();
    }
    return counters;
}

} // namespace SharedChannelFrames
