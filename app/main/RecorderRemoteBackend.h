#pragma once

#include "remote/IRemoteBackend.h"

class ApplicationManager;

// The recorder as the remote control sees it: each read and command goes to
// the component that does the work (the take, the audio engine, the camera
// assignments, the channel model); the manager itself answers only for what
// is its own (the program source with its cut, the session name, the model
// link). GUI thread only; frames are copied through the camera's own lock.
class RecorderRemoteBackend final : public IRemoteBackend
{
public:
    explicit RecorderRemoteBackend(ApplicationManager &manager);

    RemoteTakeStatus takeStatus() const override;
    RemoteChannelStatus channelStatus(int channel) const override;
    bool latestFrame(int channel, std::vector<uint8_t> &rgba, int &width, int &height) const override;
    QByteArray deviceInventoryJson() const override;

    void setActiveSourceId(int channel) override;
    void startRecording() override;
    void stopRecording() override;
    QString setCameraForChannel(int channel, const RemoteCameraChoice &choice) override;
    void removeCameraFromChannel(int channel) override;
    void setChannelName(int channel, const QString &name) override;

private:
    CameraRecordingFigures recordedFigures(int channel) const;

    ApplicationManager &m_manager;
};
