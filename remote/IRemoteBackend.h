#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// The records below have no default values on purpose: whoever answers the
// remote names every figure (the compiler warns about one left out), so a
// loss the take counted can never reach the phone as a silent zero.

// What the running (or the last) take recorded of one channel's camera.
// All zeros, spelled out by the caller, for a channel without a camera in
// the take.
struct CameraRecordingFigures
{
    double fps;      // frames the camera delivered per second lately
    int64_t delivered;
    int64_t written;
    int64_t repeated;
    int64_t dropped;
    int64_t queued;  // frames waiting for the encoder
    bool fallingBehind;
};

// The take and the program as the phone sees them.
struct RemoteTakeStatus
{
    int activeSourceId;
    bool isRecording;
    bool isArming;
    int countdownSeconds;
    QString timecode;
    QString sessionName;
    double currentFps;
    int droppedFrames;        // repeated and dropped frames of every camera of the take
    QString recordingWarning; // a camera whose encoder cannot keep up, the disk almost full; empty when all is well
    // Why the last take did not start or stopped by itself (the disk, a
    // write error); empty once a take starts.
    QString recordingNotice;
    // Seconds of recording left before the take stops itself to keep the
    // disk's floor; negative outside a take or when the free space is not known.
    double diskSecondsLeft;
    // The running take records the switched program to a file of its own;
    // outside a take: the next take will.
    bool programRecording;
    double masterVolume;      // the master fader, 0..1
    double selectedGlobalFps;
};

// One channel (1..4) as the phone sees it.
struct RemoteChannelStatus
{
    bool cameraRunning;
    // The channel's camera choice; empty and zero without one.
    QString cameraLink;
    QString cameraName;
    QString colorRange;
    float framerate;
    int width;
    int height;
    // The format the camera was opened in ("MJPEG", "YUY2"), as the device
    // inventory lists it; empty without one.
    QString formatName;
    // "Record as": "encode", or "camera" (the file keeps the camera's own
    // compressed pictures).
    QString recordAs;
    // The channel model's name and video flag; empty and false when no
    // channel model is linked.
    QString channelName;
    bool hasActiveVideo;
    CameraRecordingFigures recorded;
    // The channel's camera stopped delivering (unplugged, failed, stalled):
    // its tile says NO SIGNAL until it is back.
    bool signalLost = false;
};

// A camera for a channel, as the phone asks for it. The server has checked
// the link and the format name against the device inventory, recordAs
// against the two words, and that "camera" comes with a compressed format.
struct RemoteCameraChoice
{
    QString link;
    int width;
    int height;
    float framerate;
    QString colorRange;
    QString formatName; // empty: by size and rate alone
    QString recordAs;   // "encode", "camera", or empty to keep the channel's choice
};

// What the remote control needs from the recorder: the reads behind the
// status document and the preview, and the commands behind the API routes.
// The program's shell answers it from the recorder's components; tests give
// their own. The server checks channel ids (1..4) before every command.
// Every call is made on the GUI thread.
class IRemoteBackend
{
public:
    virtual ~IRemoteBackend() = default;

    virtual RemoteTakeStatus takeStatus() const = 0;
    virtual RemoteChannelStatus channelStatus(int channel) const = 0;
    // Copies the newest frame (RGBA, top row first) of the channel's camera;
    // false when the channel has no running camera.
    virtual bool latestFrame(int channel, std::vector<uint8_t> &rgba, int &width, int &height) const = 0;
    // The device inventory document, built fresh.
    virtual QByteArray deviceInventoryJson() const = 0;

    // Makes the channel program (a cut during a take).
    virtual void setActiveSourceId(int channel) = 0;
    // Starts a take at once, without the countdown.
    virtual void startRecording() = 0;
    virtual void stopRecording() = 0;
    // Puts the camera on the channel; returns why it refused (the channel
    // then unchanged: a "Record as" change during a take), empty otherwise.
    virtual QString setCameraForChannel(int channel, const RemoteCameraChoice &choice) = 0;
    virtual void removeCameraFromChannel(int channel) = 0;
    // Changes nothing when no channel model is linked.
    virtual void setChannelName(int channel, const QString &name) = 0;
};
