#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class AudioEngine;
class InputChannelsModel;

// Keeps the channel model's strip roles equal to the audio engine's
// per-channel state and the channels' camera links, so the mixer panel binds
// to roles instead of asking. The engine announces its own changes; a camera
// link change is announced by whoever stores it, through refresh().
// GUI thread only; the model link is guarded (a destroyed model is skipped).
class ChannelStripFeed : public QObject
{
    Q_OBJECT

public:
    using CameraLinkOf = std::function<int(int channelId)>;

    ChannelStripFeed(const AudioEngine &audio, CameraLinkOf cameraLinkOf, QObject *parent = nullptr);

    // Links the model and brings all its strips up to date at once.
    void setModel(InputChannelsModel *model);
    // Pushes one channel's current strip to the model.
    void refresh(int channelId);

private:
    const AudioEngine &m_audio;
    CameraLinkOf m_cameraLinkOf;
    QPointer<InputChannelsModel> m_model;
};
