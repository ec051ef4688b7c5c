#pragma once

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>

class ISource;

// The live picture of each channel for the views that show it. Each channel's
// camera gets a PreviewScaler as frame sink, which scales every frame once, off
// the GUI thread, to the largest size any view of the channel that can be seen
// draws it at; views that cannot be seen withdraw, and while none is left the
// camera's frames are skipped on arrival. The camera is told that size too
// (ISource::setShownSize): one that delivers compressed pictures decodes them
// no larger, and not at all while no view can see it. Until the first scaled picture (a view
// just appeared) and for sources that cannot hand over their frames as they
// come, views get the camera's own newest frame, fetched at most once per short
// interval however many views show the channel. Images wrap their buffers (no
// copy) and keep them from being overwritten for as long as they live.
// GUI thread only; the images may be let go on any thread.
namespace SharedChannelFrames {

// The channel's current picture for view, which draws it at wanted (device
// pixels; empty when it does not know yet). A null image when source is empty
// or not running; the previous picture when the camera's frame is momentarily
// of the wrong size.
QImage pictureFor(int channelId, const std::shared_ptr<ISource> &source, const void *view, QSize wanted,
                  const QImage &previous);

// The view draws nothing for now (hidden, destroyed, moved to another channel):
// its size no longer counts for any channel.
void withdraw(const void *view);

// What the channel's preview did so far (zero for a channel without one).
struct Counters
{
    QSize target;                // the size pictures are made at now
    uint64_t framesScaled = 0;   // camera frames made into pictures
    uint64_t framesUnseen = 0;   // skipped because no view could see them
    uint64_t framesReplaced = 0; // dropped because the scaler was still busy
    uint64_t cameraFetches = 0;  // full frames fetched from the camera for the views
};
Counters countersFor(int channelId);

} // namespace SharedChannelFrames
