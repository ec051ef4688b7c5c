#pragma once

#include "audio/sdl/AudioCapture.h"

#include <cstdint>
#include <vector>

// A capture without a device: it reports itself open with a fixed channel
// count and is fed through the same path SDL's callback uses, with the
// arrival time the test chooses (steady clock, ns).
class FeedCapture : public AudioCapture
{
public:
    explicit FeedCapture(int channels) { setChannelCount(channels); }
    bool open(const std::string &deviceName, int channels) override
    {
        setDeviceName(deviceName);
        setChannelCount(channels < 1 ? 2 : channels);
        return true;
    }
    bool isOpen() override { return true; }
    void feed(const std::vector<float> &samples, int64_t arrivalNs = 0)
    {
        appendSamples(samples.data(), int(samples.size()), arrivalNs);
    }
    void feedConstant(int frames, float value, int64_t arrivalNs = 0)
    {
        feed(std::vector<float>(size_t(frames) * size_t(channelCount()), value), arrivalNs);
    }
};
