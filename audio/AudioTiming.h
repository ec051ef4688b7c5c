#pragma once

#include "audio/AudioFormat.h"
#include "platform/SteadyClock.h"

#include <cstdint>

// Time on the audio side: every position is a std::chrono::steady_clock
// instant in nanoseconds, the clock the video of a take uses too.
namespace AudioTiming {

// How long the mix waits for a late source before it treats the missing
// span as silence, and (see kCaptureQueueMs) what a capture queue must hold.
// Sources that hand over their audio in bursts are late by up to one burst
// interval between deliveries: PulseAudio's sine source delivers every 2.0 s,
// Bluetooth and network inputs behave alike. 3 s keeps a second of margin
// above such a burst for a busy machine, so a 2 s burst source never trips
// it, while a source that really stopped is given up after 3 s.
inline constexpr int kSourceWaitMs = 3000;

// A capture queue holds the wait plus one more burst as long as the wait:
// while the mix waits for one late source every other source keeps
// queueing, and a bursty source's next burst may land on top before the mix
// reads it. Only a reader stalled longer than that loses (counted) samples.
inline constexpr int kCaptureQueueMs = 2 * kSourceWaitMs;

// The mix runs at least this far behind the steady clock (2048 frames,
// 42.7 ms, the hold-back the mix had before sources were placed by time), so
// a source that joins is heard from its first sample on.
inline constexpr int kMixDelayFrames = 2048;

inline constexpr int64_t kNsPerSecond = 1'000'000'000;

using ::steadyNowNs;

// Frames at 48 kHz in a span of nanoseconds, rounded to the nearest frame
// (halves away from zero); exact for any span a recorder meets.
inline int64_t framesInNs(int64_t ns)
{
    const int64_t seconds = ns / kNsPerSecond;
    const int64_t rest = ns % kNsPerSecond;
    const int64_t scaled = rest * AudioFormat::kSampleRate; // < 4.8e13, no overflow
    const int64_t half = kNsPerSecond / 2;
    const int64_t restFrames = scaled >= 0 ? (scaled + half) / kNsPerSecond : -((-scaled + half) / kNsPerSecond);
    return seconds * AudioFormat::kSampleRate + restFrames;
}

// Nanoseconds of a number of 48 kHz frames, rounded down (62500 / 3 ns each).
inline int64_t nsOfFrames(int64_t frames)
{
    const int64_t whole = frames / 3;
    const int64_t rest = frames % 3;
    return whole * 62500 + rest * 62500 / 3;
}

} // namespace AudioTiming
