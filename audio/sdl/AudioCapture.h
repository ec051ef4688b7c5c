#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// One audio input device captured through SDL2, buffered as interleaved
// 32-bit float samples at 48 kHz until the mixer pulls them.
//
// Every delivered block is noted with its arrival time on the steady clock
// and the number of samples delivered up to its end (counted from the first
// sample the object ever received, across open/close), so the mixer can
// place each sample in time. Samples carry that running index: a reader
// learns where the samples it takes belong even after the queue dropped some.
// The queue holds the mix's wait limit plus one burst (capacitySamples); a
// full queue drops its oldest samples and counts them (droppedSamples).
//
// Threads: SDL's audio thread for the device runs captureCallback(), which
// takes the queue lock only to update the peak, trim, count and append.
// Everything else runs on the GUI thread; each reader takes the queue lock
// for its own call. Lock order (see AudioMixer): mixer lock, then this queue
// lock; the callback never takes another lock. open()/close() run on the GUI
// thread and SDL_CloseAudioDevice stops the callback before the queue is
// emptied.
class AudioCapture
{
public:
    // One delivered block: when it arrived (steady clock, ns) and how many
    // samples had been delivered once it was appended.
    struct Delivery
    {
        int64_t arrivalNs = 0;
        uint64_t endSample = 0;
    };
    // Deliveries kept for the reader; older ones give way (they only refine
    // the reader's timing, no sample is lost with them).
    static constexpr size_t kMaxDeliveries = 8192;

    AudioCapture() = default;
    virtual ~AudioCapture();
    AudioCapture(const AudioCapture &) = delete;
    AudioCapture &operator=(const AudioCapture &) = delete;

    // Starts capturing. "No Audio" is refused without touching SDL; the empty
    // name, "Default system input" and "default" select the system default.
    // Returns false and logs a warning when SDL cannot open the device.
    virtual bool open(const std::string &deviceName, int channels);
    virtual void close();
    virtual float takePeak();
    virtual std::string deviceName();
    virtual int channelCount();
    virtual bool isOpen();
    virtual void setDelayMs(int delayMs);
    virtual int delayMs();
    virtual void clear();
    // Samples a reader may take now (the newest delay milliseconds held back).
    virtual uint64_t availableSamples();
    // Removes and returns the oldest samples, at most maxSamples (< 1: all).
    virtual std::vector<float> readSamples(int maxSamples);

    // Like readSamples, into out (replaced), taking a multiple of `multiple`
    // samples (whole frames), and returns the running index of the first
    // sample taken (the index the next delivered sample gets when the queue
    // is empty).
    uint64_t readSamplesAt(int maxSamples, std::vector<float> &out, int multiple = 1);
    // Running index of the oldest queued sample (of the next one delivered
    // when the queue is empty).
    uint64_t readIndex();
    // Appends the deliveries noted since the last call, oldest first.
    void takeDeliveries(std::vector<Delivery> &out);
    // Samples the full queue dropped since the object was made.
    uint64_t droppedSamples();

    // SDL's capture callback; userdata is the AudioCapture, len in bytes.
    static void SDLCALL captureCallback(void *userdata, Uint8 *stream, int len);

    // Queue capacity in samples for a delay and channel count: the delay plus
    // AudioTiming::kCaptureQueueMs (6 s at delay 0).
    static int capacitySamples(int delayMs, int channels);

protected:
    // The callback's work on n samples arriving at arrivalNs (steady clock);
    // also used by sources that are fed without an SDL device.
    void appendSamples(const float *samples, int n, int64_t arrivalNs);
    void setChannelCount(int channels) { m_channels.store(channels); }
    void setDeviceName(const std::string &name) { m_deviceName = name; }

private:
    size_t reserveLocked() const;

    std::string m_deviceName;
    std::atomic<int> m_channels{0};
    SDL_AudioDeviceID m_deviceId = 0;

    // guards m_queue, m_peak, m_delayMs, m_frontIndex, m_dropped, m_deliveries
    std::mutex m_queueLock;
    float m_peak = 0.0f;
    int m_delayMs = 0;
    std::deque<float> m_queue;
    uint64_t m_frontIndex = 0; // running index of m_queue.front()
    uint64_t m_dropped = 0;
    std::deque<Delivery> m_deliveries;
};
