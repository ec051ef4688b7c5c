/*
 * Captures one SDL input device into a locked deque of float samples that the GUI-thread reader
 * drains. open() discards old samples and starts the device; SDL's thread then calls
 * captureCallback, which copies each buffer and hands it to appendSamples. appendSamples updates
 * the peak, notes a Delivery, drops the oldest whole frames beyond the capacity and appends.
 * m_frontIndex plus the queue length always equals the samples ever delivered, so each reader
 * learns the running index of what it takes while the newest delay milliseconds are held back.
 */
#include "audio/sdl/AudioCapture.h"

#include "audio/AudioTiming.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
bool selectsDefaultDevice(const std::string &name)
{
    return name.empty() || name == "Default system input" || name == "default";
}
} // namespace

AudioCapture::~AudioCapture()
{
    close();
}

bool AudioCapture::open(const std::string &deviceName, int channels)
{
    // Reopening closes the old device first, which stops its callback and empties the queue.
    if (m_deviceId != 0)
        close();
    if (deviceName == "No Audio")
        return false;

    m_deviceName = deviceName;
    // A count below 1 asks for stereo. Once SDL opens the device, the obtained count replaces it.
    m_channels.store(channels < 1 ? 2 : channels);
    {
        std::lock_guard lock(m_queueLock);
        m_peak = 0.0f;
        // Discarded samples still advance the running index, so indices keep rising across
        // reopens.
        m_frontIndex += m_queue.size();
        m_queue.clear();
    }

    SDL_AudioSpec wanted;
    std::memset(&wanted, 0, sizeof wanted);
    wanted.freq = 48000;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = static_cast<Uint8>(m_channels.load());
    wanted.samples = 1024;
    wanted.callback = &AudioCapture::captureCallback;
    wanted.userdata = this;

    SDL_AudioSpec obtained;
    std::memset(&obtained, 0, sizeof obtained);
    // A null name makes SDL open the default capture device. With no changes allowed, SDL converts
    // to the requested float format and rate.
    const char *sdlName = selectsDefaultDevice(deviceName) ? nullptr : deviceName.c_str();
    m_deviceId = SDL_OpenAudioDevice(sdlName, 1, &wanted, &obtained, 0);
    if (m_deviceId == 0) {
        qWarning() << "[AudioCapture] Failed to open audio device:" << QString::fromStdString(deviceName)
                   << "Error:" << SDL_GetError();
        return false;
    }
    m_channels.store(obtained.channels);
    // Unpausing is what starts the callbacks.
    SDL_PauseAudioDevice(m_deviceId, 0);
    qDebug() << "[AudioCapture] Audio capture started on device:" << QString::fromStdString(deviceName)
             << "channels:" << m_channels.load();
    return true;
}

void AudioCapture::close()
{
    if (m_deviceId != 0) {
        SDL_CloseAudioDevice(m_deviceId);
        m_deviceId = 0;
    }
    clear();
}

float AudioCapture::takePeak()
{
    std::lock_guard lock(m_queueLock);
    const float peak = m_peak;
    m_peak = 0.0f;
    return peak;
}

std::string AudioCapture::deviceName()
{
    return m_deviceName;
}

int AudioCapture::channelCount()
{
    return m_channels.load();
}

bool AudioCapture::isOpen()
{
    return m_deviceId != 0;
}

void AudioCapture::setDelayMs(int delayMs)
{
    std::lock_guard lock(m_queueLock);
    m_delayMs = delayMs;
}

int AudioCapture::delayMs()
{
    std::lock_guard lock(m_queueLock);
    return m_delayMs;
}

void AudioCapture::clear()
{
    std::lock_guard lock(m_queueLock);
    m_frontIndex += m_queue.size();
    m_queue.clear();
    m_peak = 0.0f;
}

size_t AudioCapture::reserveLocked() const
{
    // 48 is the samples per millisecond per channel at 48 kHz. For example, a 20 ms delay in
    // stereo holds back 20 * 2 * 48 = 1,920 samples.
    const int64_t reserve = int64_t(m_delayMs) * m_channels.load() * 48;
    return reserve > 0 ? size_t(reserve) : 0;
}

uint64_t AudioCapture::availableSamples()
{
    std::lock_guard lock(m_queueLock);
    const size_t reserve = reserveLocked();
    return m_queue.size() > reserve ? m_queue.size() - reserve : 0;
}

std::vector<float> AudioCapture::readSamples(int maxSamples)
{
    std::lock_guard lock(m_queueLock);
    const size_t reserve = reserveLocked();
    if (reserve >= m_queue.size())
        return {};
    const size_t available = m_queue.size() - reserve;
    // A maxSamples below 1 takes everything that is not held back.
    const size_t count = (maxSamples < 1 || available < size_t(maxSamples)) ? available : size_t(maxSamples);
    std::vector<float> out(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(count));
    m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(count));
    m_frontIndex += count;
    return out;
}

uint64_t AudioCapture::readSamplesAt(int maxSamples, std::vector<float> &out, int multiple)
{
    out.clear();
    std::lock_guard lock(m_queueLock);
    const uint64_t first = m_frontIndex;
    const size_t reserve = reserveLocked();
    if (reserve >= m_queue.size())
        return first;
    const size_t available = m_queue.size() - reserve;
    size_t count = (maxSamples < 1 || available < size_t(maxSamples)) ? available : size_t(maxSamples);
    // For example, with 1,001 samples available and multiple 2, 1,000 are taken; the odd sample
    // waits for its partner.
    if (multiple > 1)
        count -= count % size_t(multiple);
    out.assign(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(count));
    m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(count));
    m_frontIndex += count;
    return first;
}

uint64_t AudioCapture::readIndex()
{
    std::lock_guard lock(m_queueLock);
    return m_frontIndex;
}

void AudioCapture::takeDeliveries(std::vector<Delivery> &out)
{
    std::lock_guard lock(m_queueLock);
    out.insert(out.end(), m_deliveries.begin(), m_deliveries.end());
    m_deliveries.clear();
}

uint64_t AudioCapture::droppedSamples()
{
    std::lock_guard lock(m_queueLock);
    return m_dropped;
}

int AudioCapture::capacitySamples(int delayMs, int channels)
{
    const int c = channels < 1 ? 2 : channels;
    // For example, delay 100 in stereo gives (100 + kCaptureQueueMs) * 48 * 2 samples. A negative
    // delay counts as 0.
    return (std::max(delayMs, 0) + AudioTiming::kCaptureQueueMs) * (AudioFormat::kSampleRate / 1000) * c;
}

void SDLCALL AudioCapture::captureCallback(void *userdata, Uint8 *stream, int len)
{
    if (userdata == nullptr || stream == nullptr || len <= 3)
        return;
    // Bytes past the last whole float are ignored.
    const int n = len / 4;
    // SDL hands a byte buffer; copy it out so the floats are read aligned.
    std::vector<float> block(static_cast<size_t>(n));
    std::memcpy(block.data(), stream, size_t(n) * sizeof(float));
    static_cast<AudioCapture *>(userdata)->appendSamples(block.data(), n, AudioTiming::steadyNowNs());
}

void AudioCapture::appendSamples(const float *samples, int n, int64_t arrivalNs)
{
    if (n <= 0)
        return;
    float blockPeak = 0.0f;
    for (int i = 0; i < n; ++i)
        blockPeak = std::max(blockPeak, std::fabs(samples[i]));

    std::lock_guard lock(m_queueLock);
    m_peak = std::max(m_peak, blockPeak);
    // Losing the oldest delivery loses timing detail only, never samples.
    if (m_deliveries.size() >= kMaxDeliveries)
        m_deliveries.pop_front();
    // The index past this block's last sample. Trimming later moves samples from the queue into
    // m_frontIndex, so that sum stays the same.
    m_deliveries.push_back(Delivery{arrivalNs, m_frontIndex + m_queue.size() + size_t(n)});
    const int c = m_channels.load() < 1 ? 2 : m_channels.load();
    const size_t capacity = size_t(capacitySamples(m_delayMs, c));
    // Drop the oldest audio so the queue holds at most the capacity (counted,
    // the reader reports it); a block larger than the whole capacity keeps
    // only its newest samples.
    if (size_t(n) >= capacity) {
        // For example, with capacity 1,000, a queue of 300 and a block of 1,200: 500 samples are
        // lost and only the block's newest 1,000 stay.
        const size_t lost = m_queue.size() + (size_t(n) - capacity);
        m_dropped += lost;
        m_frontIndex += lost;
        m_queue.clear();
        m_queue.insert(m_queue.end(), samples + (size_t(n) - capacity), samples + n);
        return;
    }
    // For example, with stereo, capacity 1,000, a queue of 990 and a block of 15: an excess of 5
    // rounds up to 6, leaving 999 queued.
    size_t excess = m_queue.size() + size_t(n) > capacity ? m_queue.size() + size_t(n) - capacity : 0;
    // whole frames, so the channels stay in their places
    excess = std::min(m_queue.size(), (excess + size_t(c) - 1) / size_t(c) * size_t(c));
    m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(excess));
    m_dropped += excess;
    m_frontIndex += excess;
    m_queue.insert(m_queue.end(), samples, samples + n);
}
