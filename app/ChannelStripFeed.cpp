/*
 * Copies each channel's mixer settings from the audio engine, plus the camera link from a supplied
 * function, into one strip record that the channel model stores per channel. refresh runs on every
 * engine strip change, when called directly, and once for each model row when a model is set; with
 * no model set it does nothing.
 */
#include "app/ChannelStripFeed.h"

#include "app/InputChannelsModel.h"
#include "audio/AudioEngine.h"

ChannelStripFeed::ChannelStripFeed(const AudioEngine &audio, CameraLinkOf cameraLinkOf, QObject *parent)
    : QObject(parent)
    , m_audio(audio)
    , m_cameraLinkOf(std::move(cameraLinkOf))
{
    connect(&audio, &AudioEngine::channelStripChanged, this, &ChannelStripFeed::refresh);
}

void ChannelStripFeed::setModel(InputChannelsModel *model)
{
    m_model = model;
    if (!m_model)
        return;
    // Each row's channel id is read from the model, so the rows need not be in channel order.
    for (int row = 0; row < m_model->rowCount(); ++row)
        refresh(m_model->data(m_model->index(row), InputChannelsModel::ChannelIdRole).toInt());
}

void ChannelStripFeed::refresh(int channelId)
{
    if (!m_model)
        return;
    ChannelStripState strip;
    strip.audioInput = m_audio.getChannelAudioInput(channelId);
    strip.audioFailure = m_audio.getChannelAudioFailure(channelId);
    strip.audioTrimDb = m_audio.getChannelGainTrim(channelId);
    strip.audioLowCut = m_audio.isChannelLowCut(channelId);
    strip.audioVolume = m_audio.getChannelAudioVolume(channelId);
    strip.audioMuted = m_audio.isChannelAudioMuted(channelId);
    strip.audioSolo = m_audio.isChannelAudioSolo(channelId);
    strip.separateTrack = m_audio.isChannelSeparateAudioEnabled(channelId);
    // Without a link function the strip's camera link is 0.
    strip.cameraLink = m_cameraLinkOf ? m_cameraLinkOf(channelId) : 0;
    m_model->updateChannelStrip(channelId, strip);
}
