#pragma once

#include "FeedCapture.h"

#include "audio/AudioFormat.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

// A device as the mixer meets it, in simulated steady-clock time: it
// captures `rate` frames per second from startNs on and hands them over in
// blocks of blockFrames, each arriving latencyNs (plus the jitter the test
// gives) after its last frame was captured. The signal is a function of the
// frame index, so a test knows every sample the device delivered and when it
// was captured. A pause stops deliveries for a while; the frames captured
// meanwhile follow afterwards, or are lost when `losesPausedFrames`.
struct SimulatedSource
{
    FeedCapture capture;
    // Where the blocks go: the own capture, or one that someone else owns.
    FeedCapture *target = nullptr;
    double rate = AudioFormat::kSampleRate;
    int blockFrames = 1024;
    int64_t startNs = 0;
    int64_t latencyNs = 0;
    std::function<int64_t(int64_t block)> jitterNs;     // extra lateness of a block
    std::function<float(int64_t frame, int channel)> signal;
    int64_t pauseFromNs = -1, pauseToNs = -1;
    bool losesPausedFrames = false;

    int64_t framesDelivered = 0; // frames handed over (lost ones not counted)
    int64_t nextFrame = 0;       // next frame to be captured into a block
    int64_t blocks = 0;
    int64_t framesLost = 0;

    explicit SimulatedSource(int channels)
        : capture(channels)
    {
    }

    int channels() { return (target ? *target : capture).channelCount(); }
    // Steady-clock instant at which a frame was captured.
    int64_t captureTimeNs(double frame) const { return startNs + int64_t(std::llround(frame * 1e9 / rate)); }

    // Hands over every block that has arrived by nowNs.
    void deliverUntil(int64_t nowNs)
    {
        for (;;) {
            const int64_t end = nextFrame + blockFrames;
            int64_t arrival = captureTimeNs(double(end)) + latencyNs + (jitterNs ? jitterNs(blocks) : 0);
            const bool inPause = pauseFromNs >= 0 && arrival >= pauseFromNs && arrival < pauseToNs;
            if (inPause) {
                if (losesPausedFrames) {
                    nextFrame = end; // captured, never delivered
                    framesLost += blockFrames;
                    ++blocks;
                    continue;
                }
                arrival = pauseToNs;
            }
            if (arrival > nowNs)
                return;
            std::vector<float> block(size_t(blockFrames) * size_t(channels()));
            for (int i = 0; i < blockFrames; ++i)
                for (int ch = 0; ch < channels(); ++ch)
                    block[size_t(i * channels() + ch)] = signal ? signal(nextFrame + i, ch) : 0.0f;
            (target ? *target : capture).feed(block, arrival);
            nextFrame = end;
            framesDelivered += blockFrames;
            ++blocks;
        }
    }
};
