#pragma once

#include <chrono>
#include <cstdint>

// The one clock every capture time, take start and audio position is measured
// on: std::chrono::steady_clock in nanoseconds (CLOCK_MONOTONIC on Linux, the
// clock V4L2 stamps its buffers with).
inline int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
