#pragma once

#include "app/ChannelStripFeed.h"
#include "app/InputChannelsModel.h"
#include "app/cameras/CameraAssignments.h"
#include "audio/AudioEngine.h"

// The real audio engine, with master levels a picture can choose.
class MixerTestAudio : public AudioEngine
{
    Q_OBJECT
    // Shadow the engine's master levels so a picture can show chosen ones.
    Q_PROPERTY(float masterAudioLevel READ shownMasterLevel NOTIFY masterAudioLevelChanged)
    Q_PROPERTY(float masterAudioLevelRight READ shownMasterLevelRight NOTIFY masterAudioLevelChanged)

public:
    using AudioEngine::AudioEngine;

    void showMasterLevels(float left, float right)
    {
        m_shownLeft = left;
        m_shownRight = right;
        m_showChosen = true;
        emit masterAudioLevelChanged();
    }
    float shownMasterLevel() const { return m_showChosen ? m_shownLeft : masterAudioLevel(); }
    float shownMasterLevelRight() const { return m_showChosen ? m_shownRight : masterAudioLevelRight(); }

private:
    bool m_showChosen = false;
    float m_shownLeft = 0.0f;
    float m_shownRight = 0.0f;
};

// What the mixer panel reaches on AppManager, for tests and screenshots: the
// audio engine and the camera assignments (their links), and the UI language.
class MixerTestManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentLanguage READ currentLanguage CONSTANT)
    Q_PROPERTY(AudioEngine *audio READ audioObject CONSTANT)
    Q_PROPERTY(CameraAssignments *cameras READ camerasObject CONSTANT)

public:
    QString currentLanguage() const { return QStringLiteral("EN"); }
    MixerTestAudio &audio() { return m_audio; }
    CameraAssignments &cameras() { return m_cameras; }

private:
    AudioEngine *audioObject() { return &m_audio; }
    CameraAssignments *camerasObject() { return &m_cameras; }

    MixerTestAudio m_audio;
    CameraAssignments m_cameras;
};

// The real channel model, its strips fed from the test manager as the
// program feeds them from its engine, and the names the pictures show.
class MixerTestChannels : public InputChannelsModel
{
public:
    explicit MixerTestChannels(MixerTestManager &manager)
        : m_feed(manager.audio(), [&manager](int channelId) { return manager.cameras().getChannelCameraLink(channelId); })
    {
        for (int id = 1; id <= 4; ++id)
            setChannelName(id, QStringLiteral("Channel %1").arg(id));
        m_feed.setModel(this);
        QObject::connect(&manager.cameras(), &CameraAssignments::channelCameraLinkChanged, &m_feed,
                         &ChannelStripFeed::refresh);
    }

    void setLevels(int channelId, double left, double right)
    {
        updateChannelAudioLevel(channelId, float(left), float(right));
    }

private:
    ChannelStripFeed m_feed;
};
