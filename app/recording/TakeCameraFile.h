#pragma once

#include "app/recording/TakeCollaborators.h"
#include "encoding/IEncoder.h"
#include "frames/CompressedPicture.h"
#include "frames/SharedFrame.h"

#include <QString>

#include <memory>
#include <optional>

// How one camera of a take is written: encoded at the take's size
// (LibavEncoder), or, for a channel recorded as "Camera's own" whose camera
// delivers compressed pictures, those pictures kept as they are at the
// camera's size (LibavPassthroughWriter). Plain data.
struct TakeCameraFile
{
    EncoderSettings settings; // the file's path, size, rate and container included
    // Set: the camera's own pictures are kept, in this codec.
    std::optional<CompressedCodec> kept;
    // For the log: why a "Camera's own" channel is encoded after all, or why
    // its file has another container than the take's; empty otherwise.
    QString note;

    // The writer of this file (not yet open).
    std::shared_ptr<IEncoder> makeWriter() const;
};

// The file of the camera on `channelId`. `latest` is the camera's newest
// frame (null when it has delivered none yet): its compressed picture tells
// the codec and size kept. cameraFps: the camera's nominal rate (0 when
// unknown). An H.264 camera faster than the take is encoded: the take leaves
// out pictures the next ones refer to, so its own pictures would stand still
// from key frame to key frame. The speed preset is left to the caller.
TakeCameraFile planTakeCameraFile(const TakeParameters &params, int channelId,
                                  const std::shared_ptr<const SharedFrame> &latest, const QString &takeFolder,
                                  int takeWidth, int takeHeight, FrameRate takeRate, double cameraFps = 0.0);
