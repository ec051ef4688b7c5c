/*
 * Opens one SDL output device and unpauses it at once, then queues converted blocks on it; open
 * begins with close, so calling it again replaces the device, and m_deviceId 0 means closed, which
 * turns play and queuedBytes into no-ops until an open succeeds.
 */
#include "audio/sdl/MonitorOutput.h"

#include "audio/AudioFormat.h"

#include <cstring>

MonitorOutput::~MonitorOutput()
{
    close();
}

bool MonitorOutput::open(const std::string &deviceName)
{
    close();
    SDL_AudioSpec wanted;
    std::memset(&wanted, 0, sizeof wanted);
    wanted.freq = 48000;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    SDL_AudioSpec obtained;
    std::memset(&obtained, 0, sizeof obtained);
    const bool useDefault = deviceName.empty() || deviceName == "Default system output";
    // allowed_changes is 0, so SDL converts to the wanted 48 kHz S16 stereo spec whatever the
    // device itself runs at, and the byte math in play holds.
    m_deviceId = SDL_OpenAudioDevice(useDefault ? nullptr : deviceName.c_str(), 0, &wanted, &obtained, 0);
    if (m_deviceId != 0)
        SDL_PauseAudioDevice(m_deviceId, 0);
    return m_deviceId != 0;
}

void MonitorOutput::close()
{
    if (m_deviceId != 0) {
        SDL_CloseAudioDevice(m_deviceId);
        m_deviceId = 0;
    }
}

uint32_t MonitorOutput::queuedBytes() const
{
    return m_deviceId != 0 ? SDL_GetQueuedAudioSize(m_deviceId) : 0;
}

void MonitorOutput::play(const std::vector<float> &stereoBlock)
{
    if (m_deviceId == 0 || stereoBlock.empty())
        return;
    // One int16 per float sample, so a 1200-frame stereo block (2400 floats) queues 4800 bytes.
    m_pcm.resize(stereoBlock.size());
    for (size_t i = 0; i < stereoBlock.size(); ++i)
        m_pcm[i] = AudioFormat::toPcm16(stereoBlock[i]);
    // The whole queue is dropped, not only the surplus: 192004 waiting bytes become 0, and this
    // block starts a fresh queue.
    if (SDL_GetQueuedAudioSize(m_deviceId) > kMaxQueuedBytes)
        SDL_ClearQueuedAudio(m_deviceId);
    SDL_QueueAudio(m_deviceId, m_pcm.data(), Uint32(m_pcm.size() * sizeof(int16_t)));
}
