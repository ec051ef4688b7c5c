/*
 * Turns each clock tick's figures into a disk reading: the write rate, the time left, the single
 * warning and the stop.
 */
#include "app/recording/TakeDiskWatch.h"

#include <cmath>

int64_t TakeDiskWatch::bytesPerSecond(int64_t elapsedNs, int64_t bytesWritten) const
{
    // Before 10 s, or with nothing written yet, the estimate stands. Example: 300,000,000 bytes in
    // 20 s give 15,000,000 bytes per second, rounded up.
    if (elapsedNs < kMeasureAfterNs || bytesWritten <= 0)
        return m_estimate;
    return int64_t(std::ceil(double(bytesWritten) * 1e9 / double(elapsedNs)));
}

TakeDiskWatch::Reading TakeDiskWatch::update(int64_t elapsedNs, int64_t bytesWritten, std::optional<int64_t> freeBytes)
{
    Reading r;
    r.bytesPerSecond = bytesPerSecond(elapsedNs, bytesWritten);
    if (!freeBytes)
        return r;
    r.secondsLeft = DiskBudget::secondsLeft(*freeBytes, r.bytesPerSecond, m_limits);
    r.stop = *freeBytes <= DiskBudget::floorBytes(r.bytesPerSecond, m_limits);
    if (!m_warned && r.secondsLeft && *r.secondsLeft <= double(m_limits.minimumSeconds)) {
        m_warned = true;
        r.warn = true;
    }
    return r;
}
