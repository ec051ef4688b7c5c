#pragma once

#include "app/ChannelStripFeed.h"
#include "app/InputChannelsModel.h"
#include "audio/AudioEngine.h"

// What the mixer panel needs from the application manager, for tests and
// screenshots: the real audio engine plus the few members that belong to
// other parts of the manager (UI language, camera links), and the channel
// model with the strip roles the panel reads.
class MixerTestManager : public AudioEngine
{
    Q_OBJECT
    Q_PROPERTY(QString currentLanguage READ currentLanguage CONSTANT)
    // Shadow the engine's master levels so a picture can show chosen ones.
    Q_PROPERTY(float masterAudioLevel READ shownMasterLevel NOTIFY masterAudioLevelChanged)
    Q_PROPERTY(float masterAudioLevelRight READ shownMasterLevelRight NOTIFY masterAudioLevelChanged)

public:
    using AudioEngine::AudioEngine;
    QString currentLanguage() const { return QStringLiteral("EN"); }
    Q_INVOKABLE int getChannelCameraLink(int channelId) const { return m_links.value(channelId, 0); }
    Q_INVOKABLE void setChannelCameraLink(int channelId, int link)
    {
        m_links[channelId] = link;
        emit cameraLinkChanged(channelId);
    }

    void showMasterLevels(float left, float right)
    {
        m_shownLeft = left;
        m_shownRight = right;
        m_showChosen = true;
        emit masterAudioLevelChanged();
    }
    float shownMasterLevel() const { return m_showChosen ? m_shownLeft : masterAudioLevel(); }
    float shownMasterLevelRight() const { return m_showChosen ? m_shownRight : masterAudioLevelRight(); }

signals:
    void cameraLinkChanged(int channelId);

private:
    QMap<int, int> m_links;
    bool m_showChosen = false;
    float m_shownLeft = 0.0f;
    float m_shownRight = 0.0f;
};

// The real channel model, its strips fed from the test manager as the
// program feeds them from its engine, and the names the pictures show.
class MixerTestChannels : public InputChannelsModel
{
public:
    explicit MixerTestChannels(MixerTestManager &manager)
        : m_feed(manager, [&manager](int channelId) { return manager.getChannelCameraLink(channelId); })
    {
        for (int id = 1; id <= 4; ++id)
            setChannelName(id, QStringLiteral("Channel %1").arg(id));
        m_feed.setModel(this);
        QObject::connect(&manager, &MixerTestManager::cameraLinkChanged, &m_feed, &ChannelStripFeed::refresh);
    }

    void setLevels(int channelId, double left, double right)
    {
        updateChannelAudioLevel(channelId, float(left), float(right));
    }

private:
    ChannelStripFeed m_feed;
};
