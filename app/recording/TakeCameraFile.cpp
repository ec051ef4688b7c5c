/*
 * Decides how one camera of a take is written and builds its writer. planTakeCameraFile keeps a
 * "Camera's own" camera's compressed pictures when it delivers usable ones at a rate the take can
 * hold, in a container that can carry their codec. Otherwise it encodes the camera at the take's
 * size and container, leaving a note for the log that says why. makeWriter then returns a
 * passthrough writer for a kept codec, else a LibavEncoder.
 */
#include "app/recording/TakeCameraFile.h"

#include "app/cameras/CameraColorRange.h"
#include "app/recording/TakeEncoderSettings.h"
#include "app/recording/TakeNaming.h"
#include "encoding/libav/LibavEncoder.h"
#include "encoding/libav/LibavPassthroughWriter.h"

#include <algorithm>
#include <cmath>

namespace {

// The container a kept camera's file falls back to when the take's cannot
// keep its pictures: every editor reads MJPEG and H.264 in MOV, and a killed
// take's MOV file is recovered like an MP4 one.
constexpr RecordingContainer kKeptFallback = RecordingContainer::Mov;

// The camera's file in the take folder, named by TakeNaming with the container's extension.
QString filePath(const QString &takeFolder, int channelId, RecordingContainer container)
{
    return QStringLiteral("%1/%2").arg(
        takeFolder, TakeNaming::cameraFileName(channelId, QString::fromStdString(containerExtension(container))));
}

} // namespace

std::shared_ptr<IEncoder> TakeCameraFile::makeWriter() const
{
    if (kept)
        return std::make_shared<LibavPassthroughWriter>(*kept);
    return std::make_shared<LibavEncoder>();
}

TakeCameraFile planTakeCameraFile(const TakeParameters &params, int channelId,
                                  const std::shared_ptr<const SharedFrame> &latest, const QString &takeFolder,
                                  int takeWidth, int takeHeight, FrameRate takeRate, double cameraFps)
{
    TakeCameraFile file;
    // A frame without a compressed picture counts as delivering none.
    const CompressedPicture *picture = latest ? latest->compressed.get() : nullptr;
    const bool wantsOwn = params.camerasRecordingOwnFormat.contains(channelId);
    // Kept pictures need a size and data; an empty or sizeless picture sends the channel to
    // encoding.
    const bool delivers = picture && picture->width > 0 && picture->height > 0 && !picture->bytes.empty();
    // A tolerance for cameras that tell 30.0 for 29.97.
    const bool tooFast = delivers && picture->codec == CompressedCodec::H264
        && cameraFps > takeRate.framesPerSecond() * 1.01;
    // Example: a 60 fps H.264 camera in a 29.97 fps take exceeds 29.97 × 1.01 ≈ 30.27 and is
    // encoded, while one that tells 30.0 stays below it and keeps its pictures.
    if (wantsOwn && delivers && !tooFast) {
        RecordingContainer container = params.quality.container;
        std::string why;
        // When the take's container cannot hold this codec, the file goes to MOV and the note
        // gives the reason and the new extension.
        if (!LibavPassthroughWriter::keepsCodecIn(picture->codec, container, &why)) {
            container = kKeptFallback;
            file.note = QStringLiteral("CAM %1: %2; its file is %3")
                            .arg(channelId)
                            .arg(QString::fromStdString(why),
                                 QString::fromStdString(containerExtension(container)).toUpper());
        }
        file.kept = picture->codec;
        file.settings = takeEncoderSettings(params.quality, filePath(takeFolder, channelId, container), picture->width,
                                            picture->height, takeRate, std::string());
        // takeEncoderSettings set the take's container; the file's own container, possibly MOV,
        // replaces it so it matches the path.
        file.settings.container = container;
        // The disk estimate: the camera's bit rate from its newest picture,
        // with room for pictures that grow with light and detail.
        const double kbps = double(picture->bytes.size()) * 8.0 * takeRate.framesPerSecond() / 1000.0 * 1.5;
        // Rate control 0 is CBR in takeEncoderSettings' mapping. Example: 50,000-byte pictures at
        // 25 fps give 50000 × 8 × 25 / 1000 × 1.5 = 15,000 kbps, at least 1, and the maximum
        // equals it.
        file.settings.rateControl = 0;
        file.settings.targetBitrateKbps = std::max(1, int(std::ceil(kbps)));
        file.settings.maxBitrateKbps = file.settings.targetBitrateKbps;
        return file;
    }
    if (wantsOwn && tooFast)
        file.note = QStringLiteral("CAM %1 is recorded as \"Camera's own\", but its camera delivers H.264 at %2 fps "
                                   "into a %3 fps take, which would leave out pictures the others refer to: it is "
                                   "encoded")
                        .arg(channelId)
                        .arg(cameraFps, 0, 'f', 2)
                        .arg(takeRate.framesPerSecond(), 0, 'f', 2);
    else if (wantsOwn)
        file.note = QStringLiteral("CAM %1 is recorded as \"Camera's own\", but its camera %2: it is encoded")
                        .arg(channelId)
                        .arg(!latest ? QStringLiteral("has delivered no picture yet")
                                     : QStringLiteral("delivers no compressed pictures"));
    // Encoded path: the take's size and container, whatever the camera delivers.
    file.settings = takeEncoderSettings(params.quality, filePath(takeFolder, channelId, params.quality.container),
                                        takeWidth, takeHeight, takeRate, std::string());
    // Only encoded files get this: the channel's range from the source dialog, combined with the
    // take's by CameraColorRange.
    file.settings.colorRange =
        CameraColorRange::encoderRange(params.cameraColorRanges.value(channelId), params.quality.colorRange)
            .toStdWString();
    return file;
}
