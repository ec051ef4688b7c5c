/*
 * Answers the remote control server by reading from and forwarding to the manager's components.
 * Status reads gather figures from the take, recording settings, audio engine, camera assignments,
 * channel model and signal watch into plain structs. Commands call the matching component method.
 * The channel model may be absent, so each use of it is checked. Per-camera recording figures come
 * from the take's telemetry list, matched by channel number.
 */
#include "app/main/RecorderRemoteBackend.h"

#include "app/ApplicationManager.h"
#include "app/InputChannelsModel.h"
#include "app/cameras/CameraAssignments.h"
#include "app/recording/RecordingSession.h"
#include "audio/AudioEngine.h"
#include "capture/CameraCapture.h"

#include <QStringList>
#include <QVariantMap>

RecorderRemoteBackend::RecorderRemoteBackend(ApplicationManager &manager)
    : m_manager(manager)
{
}

RemoteTakeStatus RecorderRemoteBackend::takeStatus() const
{
    const RecordingSession &take = m_manager.take();
    // programRecording shows whether the running take actually writes a program file, judged by a
    // non-empty path; outside a take it shows the setting the next take will use.
    return {.activeSourceId = m_manager.activeSourceId(),
            .isRecording = take.isRecording(),
            .isArming = take.isArming(),
            .countdownSeconds = take.countdownSeconds(),
            .timecode = take.timecode(),
            .sessionName = m_manager.activeSessionName(),
            .currentFps = take.currentFps(),
            .droppedFrames = take.droppedFrames(),
            .recordingWarning = take.recordingWarning(),
            .recordingNotice = take.lastRecordingNotice(),
            .diskSecondsLeft = take.diskSecondsLeft(),
            .programRecording = take.isRecording() ? !take.programFilePath().isEmpty()
                                                   : m_manager.recordingSettings().programRecording(),
            .masterVolume = double(m_manager.audioEngine().masterAudioVolume()),
            .selectedGlobalFps = m_manager.recordingSettings().selectedGlobalFps()};
}

CameraRecordingFigures RecorderRemoteBackend::recordedFigures(int channel) const
{
    // The telemetry list is scanned for the first entry whose channel field equals the asked
    // channel. Fields are read by name, so a missing key reads as zero or false through QVariant's
    // conversions.
    for (const QVariant &entry : m_manager.take().cameraTelemetry()) {
        const QVariantMap m = entry.toMap();
        if (m.value(QStringLiteral("channel")).toInt() != channel)
            continue;
        return {.fps = m.value(QStringLiteral("fps")).toDouble(),
                .delivered = m.value(QStringLiteral("delivered")).toLongLong(),
                .written = m.value(QStringLiteral("written")).toLongLong(),
                .repeated = m.value(QStringLiteral("repeated")).toLongLong(),
                .dropped = m.value(QStringLiteral("dropped")).toLongLong(),
                .queued = m.value(QStringLiteral("queued")).toLongLong(),
                .fallingBehind = m.value(QStringLiteral("fallingBehind")).toBool()};
    }
    // No camera of this channel in the take: it recorded nothing.
    return {.fps = 0, .delivered = 0, .written = 0, .repeated = 0, .dropped = 0, .queued = 0, .fallingBehind = false};
}

RemoteChannelStatus RecorderRemoteBackend::channelStatus(int channel) const
{
    const CameraAssignments &cameras = m_manager.cameraAssignments();
    const InputChannelsModel *model = m_manager.channelsModel();
    // Camera fields come from the assignments by channel; the name and video flag come from the
    // model when there is one, else an empty name and false.
    return {.cameraRunning = cameras.isCameraRunningForChannel(channel),
            .cameraLink = cameras.getCameraLinkForChannel(channel),
            .cameraName = cameras.getCameraNameForChannel(channel),
            .colorRange = cameras.getCameraColorRangeForChannel(channel),
            .framerate = cameras.getCameraFramerateForChannel(channel),
            .width = cameras.getCameraWidthForChannel(channel),
            .height = cameras.getCameraHeightForChannel(channel),
            .formatName = cameras.getCameraFormatNameForChannel(channel),
            .recordAs = cameras.getRecordAsForChannel(channel),
            .channelName = model ? model->getChannelName(channel) : QString(),
            .hasActiveVideo = model && model->hasActiveVideo(channel),
            .recorded = recordedFigures(channel),
            .signalLost = m_manager.cameraSignals().isSignalLost(channel)};
}

bool RecorderRemoteBackend::latestFrame(int channel, std::vector<uint8_t> &rgba, int &width, int &height) const
{
    // Hold the camera for this one read, so a camera replaced meanwhile stays alive.
    const std::shared_ptr<CameraCapture> camera = m_manager.cameraAssignments().cameraSourceForChannel(channel);
    // A missing or stopped camera gives no frame: the caller gets false, with width, height and
    // rgba left as they were.
    if (!camera || !camera->isRunning())
        return false;
    width = camera->width();
    height = camera->height();
    camera->getLatestFrame(rgba);
    return true;
}

QByteArray RecorderRemoteBackend::deviceInventoryJson() const
{
    // Listed afresh on every request, not from the start-up scan: a camera
    // plugged in later must be offered on the phone.
    QStringList audioDevices;
    // Audio device names are turned into strings and handed to the assignments, which build the
    // combined inventory document from them and their own camera listing.
    for (const QVariant &device : m_manager.audioEngine().audioInputDevices())
        audioDevices << device.toString();
    return m_manager.cameraAssignments().buildDevicesInfoDocument(audioDevices);
}

void RecorderRemoteBackend::setActiveSourceId(int channel) { m_manager.setActiveSourceId(channel); }
void RecorderRemoteBackend::startRecording() { m_manager.take().startRecording(); }
void RecorderRemoteBackend::stopRecording() { m_manager.take().stopRecording(); }

QString RecorderRemoteBackend::setCameraForChannel(int channel, const RemoteCameraChoice &choice)
{
    CameraAssignments &cameras = m_manager.cameraAssignments();
    // The Record as check runs before any change, so a refused request also leaves the camera
    // untouched. During a take, an empty recordAs or one equal to the current choice still passes.
    if (!choice.recordAs.isEmpty() && cameras.isTakeRunning() && choice.recordAs != cameras.getRecordAsForChannel(channel))
        return QStringLiteral("\"Record as\" cannot change during a take");
    cameras.setCameraForChannel(channel, choice.link, choice.width, choice.height, choice.framerate, choice.colorRange,
                                choice.formatName);
    // a camera that did not open keeps the channel's earlier choice
    if (!choice.recordAs.isEmpty() && cameras.cameraSourceForChannel(channel))
        cameras.setRecordAsForChannel(channel, choice.recordAs);
    // An empty string reports success; the only error text is the refusal above.
    return {};
}

void RecorderRemoteBackend::removeCameraFromChannel(int channel)
{
    m_manager.cameraAssignments().removeCameraFromChannel(channel);
}

void RecorderRemoteBackend::setChannelName(int channel, const QString &name)
{
    // Without a channel model the name is dropped.
    if (InputChannelsModel *model = m_manager.channelsModel())
        model->setChannelName(channel, name);
}
