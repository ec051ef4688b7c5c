#pragma once

#include "audio/AudioTiming.h"
#include "audio/DriftResampler.h"
#include "audio/LowCutFilter.h"
#include "audio/SourceClock.h"
#include "audio/sdl/AudioCapture.h"

#include <map>
#include <mutex>
#include <vector>

// One channel's strip: its input, gain trim and low-cut (both before the
// fader), fader, mute, solo and post-fader meter.
struct ChannelStrip
{
    static constexpr float kMinTrimDb = -20.0f;
    static constexpr float kMaxTrimDb = 20.0f;

    AudioCapture *capture = nullptr; // non-owning
    float trimDb = 0.0f;
    float trimGain = 1.0f; // 10^(trimDb / 20)
    bool lowCut = false;
    LowCutFilter lowCutFilter; // its state follows the input from block to block
    float fader = 0.8f;
    float gain = 0.25118864f; // faderToGain(0.8)
    bool mute = false;
    bool solo = false;
    float levelLeft = 0.0f;
    float levelRight = 0.0f;
};

struct ChannelLevels
{
    float left = 0.0f;
    float right = 0.0f;
};

// How one source fared in the mix so far.
struct SourceHealth
{
    bool playing = false;            // its samples have a place on the mix timeline
    int stalls = 0;                  // times it was given up as late
    uint64_t lateSilenceFrames = 0;  // mix frames it was silent for being late
    uint64_t droppedSamples = 0;     // samples its full capture queue dropped
    double driftPpm = 0.0;           // its clock against the steady clock
    double readPpm = 0.0;            // how much faster than 48 kHz it is read now
    // How much later its next frame was captured than the moment it fills
    // (positive: it plays early; the reading rate steers this toward 0).
    double offsetMs = 0.0;
};

// Per-channel gain trim and 80 Hz low-cut (on the input's signal, before the
// fader: they reach the mix, the meters and the channel's own file alike),
// fader, mute and solo, a stereo master bus with its fader and
// clipping, and peak meters with instant attack and a 0.88 release per tick.
//
// Keeping time: the mix timeline runs on the steady clock; mix frame n lies
// at origin + n / 48000 s. Each source's frames get their capture time from
// its SourceClock, and a DriftResampler reads them onto the timeline at the
// source's measured rate, steered slowly (time constant kSteerTimeConstantS,
// at most kMaxSteerPpm, gliding by at most kMaxRateStepPpm per mix) toward
// the capture times, so a source whose clock drifts stays in step over hours
// without a jump or an audible pitch change.
// A source's first samples (and its first after a stall) go where they were
// captured, or at the current mix position when that moment is already
// mixed: nothing a source delivered is skipped. Offsets below half a frame
// are left alone, so a source at exactly 48 kHz is read frame for frame.
//
// The jitter buffer: a mix produces the frames that are due (up to
// kMixDelayFrames behind the clock), but only as far as every playing source
// has delivered; it holds back for a late source up to
// AudioTiming::kSourceWaitMs. A source later than that is silent for the
// missing span (counted in SourceHealth, logged) and its next samples
// continue from the then current position. A source that was just attached
// is waited for the same way (its first samples then go where they were
// captured); one given up as late holds nobody back until it delivers again.
// With sources that deliver every 21-66 ms the mix trails the clock by
// kMixDelayFrames plus one delivery; a source that delivers in bursts makes
// it trail by up to a burst.
//
// Threads: every operation runs on the GUI thread and takes the mixer lock
// for its whole duration; mix() takes each capture's queue lock for one call
// at a time while holding it (lock order: mixer lock, then queue lock).
class AudioMixer
{
public:
    using ChannelBlocks = std::map<int, std::vector<float>>;

    // The frames one mix() made: [firstFrame, firstFrame + frames) of the
    // timeline. silent: no source was open, the blocks are empty and the
    // span is silence.
    struct MixSpan
    {
        int64_t firstFrame = 0;
        int64_t frames = 0;
        bool silent = false;
    };

    static constexpr int64_t kWaitFrames = int64_t(AudioTiming::kSourceWaitMs) * AudioFormat::kSampleRate / 1000;
    // At most this much is mixed in one call; the rest follows in the next.
    static constexpr int64_t kMaxFramesPerMix = 10 * AudioFormat::kSampleRate;
    static constexpr double kSteerTimeConstantS = 30.0;
    static constexpr double kMaxSteerPpm = 500.0;
    // The reading rate changes by at most this much from one mix to the next.
    static constexpr double kMaxRateStepPpm = 1.0;

    AudioMixer();

    void setChannelInput(int channelId, AudioCapture *capture);
    void removeChannelInput(int channelId);
    void addMasterInput(AudioCapture *capture);
    void removeMasterInput(AudioCapture *capture);
    void setChannelFader(int channelId, float value);
    // Trim in dB, limited to ChannelStrip's range (NaN counts as 0 dB).
    void setChannelTrim(int channelId, float db);
    // Switching the low-cut on starts the filter from silence.
    void setChannelLowCut(int channelId, bool enabled);
    void setChannelMute(int channelId, bool mute);
    void setChannelSolo(int channelId, bool solo);
    void setMasterFader(float value);

    // Getters return the initial values for an id without a strip.
    float channelFader(int channelId) const;
    float channelGain(int channelId) const;
    float channelTrimDb(int channelId) const;
    bool isChannelLowCut(int channelId) const;
    bool isChannelMuted(int channelId) const;
    bool isChannelSolo(int channelId) const;
    bool hasChannelInput(int channelId) const;
    ChannelLevels channelLevels(int channelId) const;
    float masterFader() const;
    float masterGain() const;
    ChannelLevels masterLevels() const;
    // A source's record; all zero for a capture the mixer does not know.
    SourceHealth sourceHealth(AudioCapture *capture) const;

    // Start of a take: every meter to zero. Queued audio stays (the take's
    // files start at its start instant, see AudioEngine).
    void resetLevels();

    // The timeline: starts at the first mix() unless started before.
    void startClock(int64_t originNs);
    bool clockStarted() const;
    // The frame at a steady-clock instant (nearest) and the instant of a frame.
    int64_t frameAt(int64_t ns) const;
    int64_t timeOfFrame(int64_t frame) const;
    // End of what was mixed so far: the next mix starts at this frame.
    int64_t framesMixed() const;

    // Mixes what is due at nowNs (steady clock) and ready. channelBlocks
    // gets one block per strip with an open input (post fader/mute/solo,
    // its own layout); masterBlock gets 2 samples per frame after the master
    // gain, clipped to [-1, 1]. Nothing ready (or nothing open): both stay
    // empty and the meters decay.
    MixSpan mix(int64_t nowNs, ChannelBlocks &channelBlocks, std::vector<float> &masterBlock);

private:
    struct Source
    {
        int channels = 2;
        SourceClock clock;
        DriftResampler resampler;
        std::vector<AudioCapture::Delivery> deliveries; // reused
        bool playing = false;      // in a stretch placed on the timeline
        bool awaited = true;       // attached, nothing delivered yet: waited for
        int64_t attachedAt = 0;    // mix frame when it was attached
        bool late = false;         // given up as late, silent until it delivers
        bool draining = false;     // given up this mix: its last frames still play
        uint64_t nextFrame = 0;    // first frame of the next stretch
        uint64_t drainEnd = 0;     // frames delivered when it was given up
        int64_t stretchStart = 0;  // mix frame where the stretch's first frame plays
        int64_t lateSince = 0;     // mix frame where its silence began
        int64_t ratio = int64_t(1) << DriftResampler::kFractionBits;
        double offsetNs = 0.0;
        SourceHealth health;
    };

    ChannelStrip &stripLocked(int channelId);
    void addSourceLocked(AudioCapture *capture);
    // New deliveries, dropped samples, a new stretch and the reading rate.
    void refreshSourceLocked(AudioCapture *capture, Source &source);
    // Mix frame up to which the source can play with what it delivered.
    int64_t readyEndLocked(const Source &source) const;
    void pullLocked(AudioCapture *capture, Source &source, uint64_t upToFrame);
    // This mix's frames of one source into block (frames * c samples, zeros
    // where it is silent); false when it played nothing.
    bool playSourceLocked(AudioCapture *capture, Source &source, int64_t frames, std::vector<float> &block);
    void decayAllLocked();

    mutable std::mutex m_lock; // guards everything below
    std::map<int, ChannelStrip> m_strips;
    std::vector<AudioCapture *> m_masterInputs; // non-owning, no duplicates
    std::map<AudioCapture *, Source> m_sources;
    float m_masterFader = 0.8f;
    float m_masterGain = 0.25118864f;
    float m_masterLevelLeft = 0.0f;
    float m_masterLevelRight = 0.0f;
    bool m_clockStarted = false;
    int64_t m_originNs = 0;
    int64_t m_mixed = 0;
    std::vector<float> m_read; // reused read buffer
};
