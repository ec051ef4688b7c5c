#pragma once

#include "app/recording/DiskBudget.h"

#include <cstdint>
#include <optional>

// Follows the free space of a running take's filesystem: the time left until
// the floor (DiskBudget), the one warning at the minimum time left and the
// moment the take must stop to keep its floor. The rate is the take's
// estimate for its first kMeasureAfterNs, then what its files really grew by
// since the start (the encoders' rate control and the audio as they run).
//
// Threads: GUI thread only (the take's clock tick); it holds no lock and
// touches no file.
class TakeDiskWatch
{
public:
    static constexpr int64_t kMeasureAfterNs = 10'000'000'000;

    struct Reading
    {
        std::optional<double> secondsLeft; // nothing when the free space or the rate is not known
        int64_t bytesPerSecond = 0;
        bool warn = false; // true once, at the first reading with the minimum time or less left
        bool stop = false; // the free space reached the floor
    };

    TakeDiskWatch() = default;
    explicit TakeDiskWatch(int64_t estimatedBytesPerSecond, const DiskBudget::Limits &limits = {})
        : m_estimate(estimatedBytesPerSecond), m_limits(limits)
    {
    }

    // `elapsedNs` since the take's start, `bytesWritten` by all its files so
    // far, `freeBytes` of its filesystem now (nothing when it cannot be asked).
    Reading update(int64_t elapsedNs, int64_t bytesWritten, std::optional<int64_t> freeBytes);

    int64_t bytesPerSecond(int64_t elapsedNs, int64_t bytesWritten) const;
    bool warned() const { return m_warned; }

private:
    int64_t m_estimate = 0;
    DiskBudget::Limits m_limits;
    bool m_warned = false;
};
