/*
 * Implements the remote backend by forwarding each call to the application manager and the objects
 * it hands out: the take for recording state and commands, the camera assignments for each
 * channel's camera, the audio engine for the master volume and the recording settings for the
 * target rate. Reads that need the channel model give an empty or false result while the manager
 * has none, and setChannelName then does nothing. Apart from the manager reference no state is
 * kept here, so every value is what the manager reports at the moment of the call.
 */
#include "remote/ApplicationManagerBackend.h"

#include "app/ApplicationManager.h"
#include "app/InputChannelsModel.h"
#include "capture/CameraCapture.h"
#include "capture/ISource.h"

ApplicationManagerBackend::ApplicationManagerBackend(ApplicationManager &manager)
    : m_manager(manager)
{
}

int ApplicationManagerBackend::activeSourceId() const { return m_manager.activeSourceId(); }
void ApplicationManagerBackend::setActiveSourceId(int id) { m_manager.setActiveSourceId(id); }
// Take reads and the start and stop commands all go through m_manager.take(), so they reach
// whatever take object the manager returns at call time.
int ApplicationManagerBackend::countdownSeconds() const { return m_manager.take().countdownSeconds(); }
double ApplicationManagerBackend::currentFps() const { return m_manager.take().currentFps(); }
int ApplicationManagerBackend::droppedFrames() const { return m_manager.take().droppedFrames(); }
QString ApplicationManagerBackend::recordingWarning() const { return m_manager.take().recordingWarning(); }

CameraRecordingFigures ApplicationManagerBackend::cameraRecording(int channel) const
{
    // Looks for the first telemetry map whose "channel" entry equals channel; an entry without
    // "channel" converts to 0 and so matches channel 0, and missing figures convert to 0 or false.
    for (const QVariant &entry : m_manager.take().cameraTelemetry()) {
        const QVariantMap m = entry.toMap();
        if (m.value(QStringLiteral("channel")).toInt() != channel)
            continue;
        CameraRecordingFigures f;
        f.fps = m.value(QStringLiteral("fps")).toDouble();
        f.delivered = m.value(QStringLiteral("delivered")).toLongLong();
        f.written = m.value(QStringLiteral("written")).toLongLong();
        f.repeated = m.value(QStringLiteral("repeated")).toLongLong();
        f.dropped = m.value(QStringLiteral("dropped")).toLongLong();
        f.queued = m.value(QStringLiteral("queued")).toLongLong();
        f.fallingBehind = m.value(QStringLiteral("fallingBehind")).toBool();
        // Returns on the first match, so a second entry for the same channel is never read.
        return f;
    }
    // No entry for the channel gives a default-constructed CameraRecordingFigures.
    return {};
}
bool ApplicationManagerBackend::isArming() const { return m_manager.take().isArming(); }
bool ApplicationManagerBackend::isRecording() const { return m_manager.take().isRecording(); }
double ApplicationManagerBackend::masterVolume() const { return double(m_manager.audioEngine().masterAudioVolume()); }
double ApplicationManagerBackend::selectedGlobalFps() const { return m_manager.recordingSettings().selectedGlobalFps(); }
QString ApplicationManagerBackend::sessionName() const { return m_manager.activeSessionName(); }
QString ApplicationManagerBackend::timecode() const { return m_manager.take().timecode(); }
void ApplicationManagerBackend::startRecording() { m_manager.take().startRecording(); }
void ApplicationManagerBackend::stopRecording() { m_manager.take().stopRecording(); }

bool ApplicationManagerBackend::isCameraRunning(int channel) const
{
    const std::shared_ptr<ISource> source = m_manager.cameraAssignments().cameraSourceForChannel(channel);
    // A channel with no camera source reads as not running.
    return source && source->isRunning();
}

QString ApplicationManagerBackend::cameraLink(int channel) const { return m_manager.cameraAssignments().getCameraLinkForChannel(channel); }
QString ApplicationManagerBackend::cameraName(int channel) const { return m_manager.cameraAssignments().getCameraNameForChannel(channel); }
QString ApplicationManagerBackend::cameraColorRange(int channel) const { return m_manager.cameraAssignments().getCameraColorRangeForChannel(channel); }
float ApplicationManagerBackend::cameraFramerate(int channel) const { return m_manager.cameraAssignments().getCameraFramerateForChannel(channel); }
int ApplicationManagerBackend::cameraWidth(int channel) const { return m_manager.cameraAssignments().getCameraWidthForChannel(channel); }
int ApplicationManagerBackend::cameraHeight(int channel) const { return m_manager.cameraAssignments().getCameraHeightForChannel(channel); }

void ApplicationManagerBackend::setCameraForChannel(int channel, const QString &link, int width, int height,
                                                    float framerate, const QString &colorRange)
{
    m_manager.cameraAssignments().setCameraForChannel(channel, link, width, height, framerate, colorRange);
}

void ApplicationManagerBackend::removeCameraFromChannel(int channel) { m_manager.cameraAssignments().removeCameraFromChannel(channel); }

bool ApplicationManagerBackend::latestFrame(int channel, std::vector<uint8_t> &rgba, int &width, int &height)
{
    // Hold the source for this one read, so a camera replaced meanwhile stays alive.
    const std::shared_ptr<ISource> source = m_manager.cameraAssignments().cameraSourceForChannel(channel);
    // With a missing or stopped source, rgba, width and height are left as the caller passed them
    // and false is returned, so the caller must not use them then.
    if (!source || !source->isRunning())
        return false;
    width = source->width();
    height = source->height();
    // The size returned comes from width() and height() read just before this call; getLatestFrame
    // fills the caller's own buffer.
    source->getLatestFrame(rgba);
    return true;
}

QByteArray ApplicationManagerBackend::deviceInventoryJson()
{
    // Listed afresh on every request, not from the start-up scan: a camera
    // plugged in later must be offered on the phone.
    return m_manager.devicesInfoDocument();
}

bool ApplicationManagerBackend::hasChannelModel() const { return m_manager.channelsModel() != nullptr; }

QString ApplicationManagerBackend::channelName(int channel) const
{
    InputChannelsModel *model = m_manager.channelsModel();
    // With no channel model the name is empty rather than an error.
    return model ? model->getChannelName(channel) : QString();
}

bool ApplicationManagerBackend::hasActiveVideo(int channel) const
{
    InputChannelsModel *model = m_manager.channelsModel();
    // A missing model reads as no active video on any channel.
    return model && model->hasActiveVideo(channel);
}

void ApplicationManagerBackend::setChannelName(int channel, const QString &name)
{
    // Without a model the rename is silently dropped.
    if (InputChannelsModel *model = m_manager.channelsModel())
        model->setChannelName(channel, name);
}
