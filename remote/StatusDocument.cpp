/*
 * Builds the JSON status document the remote API reads from an IRemoteBackend: one entry for each
 * of channels 1 to 4, followed by the take's figures. A single liveness rule, isActive, sets each
 * entry's "active" flag and the "activeVideoCount" total, and isChannelActive gives callers the
 * same rule. compact turns the finished object into JSON bytes with no whitespace.
 */
#include "remote/StatusDocument.h"

#include "remote/IRemoteBackend.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace StatusDocument {

static bool isActive(const RemoteChannelStatus &channel)
{
    // A stored link alone does not make a channel live: a camera that was
    // assigned but stopped must not show up as a card or in NEXT CAM.
    return channel.cameraRunning || channel.hasActiveVideo;
}

// Reads the backend's status for the channel afresh on every call, so it matches build only when
// nothing changed between the two reads.
bool isChannelActive(const IRemoteBackend &backend, int channel)
{
    return isActive(backend.channelStatus(channel));
}

// Fallback order is camera name, then channel name, then a generated label; for example, channel 3
// with both names empty becomes "Camera 3".
static QString displayName(const RemoteChannelStatus &channel, int id)
{
    if (!channel.cameraName.isEmpty())
        return channel.cameraName;
    if (!channel.channelName.isEmpty())
        return channel.channelName;
    return QStringLiteral("Camera %1").arg(id);
}

QJsonObject build(const IRemoteBackend &backend)
{
    QJsonArray channels;
    int activeCount = 0;
    // Ids 1 to 4 are fixed, and every one gets an entry whether live or not, so "channels" always
    // holds four items.
    for (int id = 1; id <= 4; ++id) {
        // Each channel is copied from one backend read, so all fields of an entry come from the
        // same snapshot.
        const RemoteChannelStatus channel = backend.channelStatus(id);
        const bool active = isActive(channel);
        // Only channels that pass isActive are counted, so two live cameras out of four give an
        // activeVideoCount of 2.
        if (active)
            ++activeCount;
        QJsonObject entry;
        entry.insert(QStringLiteral("active"), active);
        entry.insert(QStringLiteral("colorRange"), channel.colorRange);
        entry.insert(QStringLiteral("deviceLink"), channel.cameraLink);
        entry.insert(QStringLiteral("formatName"), channel.formatName);
        entry.insert(QStringLiteral("framerate"), double(channel.framerate));
        entry.insert(QStringLiteral("height"), channel.height);
        entry.insert(QStringLiteral("id"), id);
        entry.insert(QStringLiteral("name"), displayName(channel, id));
        entry.insert(QStringLiteral("recordAs"), channel.recordAs);
        entry.insert(QStringLiteral("signalLost"), channel.signalLost);
        entry.insert(QStringLiteral("width"), channel.width);
        // What the take recorded of this camera (zeros without one).
        const CameraRecordingFigures &recorded = channel.recorded;
        entry.insert(QStringLiteral("encoderFallingBehind"), recorded.fallingBehind);
        entry.insert(QStringLiteral("encoderQueue"), double(recorded.queued));
        entry.insert(QStringLiteral("framesDelivered"), double(recorded.delivered));
        entry.insert(QStringLiteral("framesDropped"), double(recorded.dropped));
        entry.insert(QStringLiteral("framesRepeated"), double(recorded.repeated));
        entry.insert(QStringLiteral("framesWritten"), double(recorded.written));
        entry.insert(QStringLiteral("recordingFps"), recorded.fps);
        channels.append(entry);
    }

    // The take is read once, after the loop, so its fields and the channel entries come from
    // separate backend reads.
    const RemoteTakeStatus take = backend.takeStatus();
    QJsonObject status;
    status.insert(QStringLiteral("activeSourceId"), take.activeSourceId);
    status.insert(QStringLiteral("activeVideoCount"), activeCount);
    status.insert(QStringLiteral("channels"), channels);
    status.insert(QStringLiteral("countdownSeconds"), take.countdownSeconds);
    status.insert(QStringLiteral("currentFps"), take.currentFps);
    // Whole seconds; null outside a take or when the free space is not known.
    status.insert(QStringLiteral("diskSecondsLeft"),
                  take.diskSecondsLeft < 0.0 ? QJsonValue() : QJsonValue(std::floor(take.diskSecondsLeft)));
    status.insert(QStringLiteral("droppedFrames"), take.droppedFrames);
    status.insert(QStringLiteral("isArming"), take.isArming);
    status.insert(QStringLiteral("isRecording"), take.isRecording);
    status.insert(QStringLiteral("masterVolume"), take.masterVolume);
    status.insert(QStringLiteral("programRecording"), take.programRecording);
    status.insert(QStringLiteral("recordingNotice"), take.recordingNotice);
    status.insert(QStringLiteral("recordingWarning"), take.recordingWarning);
    status.insert(QStringLiteral("selectedGlobalFps"), take.selectedGlobalFps);
    status.insert(QStringLiteral("sessionName"), take.sessionName);
    status.insert(QStringLiteral("timecode"), take.timecode);
    return status;
}

// Compact output has no indentation or line breaks.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace StatusDocument
