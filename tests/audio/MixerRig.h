#pragma once

#include "SimulatedSource.h"

#include "audio/AudioMixer.h"

#include <functional>
#include <memory>
#include <vector>

// A mixer driven in simulated steady-clock time: its timeline starts at
// kStartNs, the simulated sources deliver what has arrived by each tick and
// every tick (25 ms unless told) mixes what is due.
struct MixerRig
{
    static constexpr int64_t kStartNs = 1000'000'000'000; // an arbitrary instant
    static constexpr int64_t kMs = 1'000'000;

    using OnMix = std::function<void(const AudioMixer::MixSpan &, const AudioMixer::ChannelBlocks &,
                                     const std::vector<float> &)>;

    AudioMixer mixer;
    std::vector<std::unique_ptr<SimulatedSource>> sources;
    int64_t nowNs = kStartNs;
    int64_t tickNs = 25 * kMs;
    AudioMixer::ChannelBlocks blocks;
    std::vector<float> master;
    AudioMixer::MixSpan span;
    int64_t mixedFrames = 0;

    MixerRig() { mixer.startClock(kStartNs); }

    // A source capturing from the start of the timeline on.
    SimulatedSource &addSource(int channels, std::function<float(int64_t frame, int channel)> signal)
    {
        sources.push_back(std::make_unique<SimulatedSource>(channels));
        sources.back()->startNs = kStartNs;
        sources.back()->signal = std::move(signal);
        return *sources.back();
    }

    void tick(const OnMix &onMix = {})
    {
        nowNs += tickNs;
        for (auto &s : sources)
            s->deliverUntil(nowNs);
        span = mixer.mix(nowNs, blocks, master);
        mixedFrames += span.frames;
        if (onMix)
            onMix(span, blocks, master);
    }

    void run(int64_t ms, const OnMix &onMix = {})
    {
        const int64_t end = nowNs + ms * kMs;
        while (nowNs + tickNs <= end)
            tick(onMix);
    }
};

inline std::function<float(int64_t, int)> constantSignal(float value)
{
    return [value](int64_t, int) { return value; };
}
