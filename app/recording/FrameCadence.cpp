#include "app/recording/FrameCadence.h"

#include <algorithm>
#include <cmath>

FrameCadence::FrameCadence(int64_t startNs, FrameRate takeRate, double cameraFps)
    : m_startNs(startNs), m_rate(takeRate.numerator > 0 && takeRate.denominator > 0 ? takeRate : FrameRate{30, 1})
{
    if (cameraFps > 0.0)
        m_expectedDrift = double(m_rate.numerator) / double(m_rate.denominator) / cameraFps - 1.0;
}

double FrameCadence::position(int64_t captureNs) const
{
    return double(captureNs - m_startNs) * double(m_rate.numerator) / (double(m_rate.denominator) * 1e9);
}

void FrameCadence::skipTo(int64_t slot)
{
    if (slot <= m_last)
        return;
    // The offset is kept relative to the next slot the camera would get.
    m_offset -= double(slot - m_last);
    m_last = slot;
    m_started = true;
}

FrameCadence::Placement FrameCadence::place(int64_t captureNs)
{
    const double p = position(captureNs);
    Placement placement;
    if (!m_started) {
        if (p < -0.5 - kBoundary)
            return placement; // Early
        const int64_t first = std::max<int64_t>(0, std::llround(p - kBoundary));
        m_started = true;
        m_last = first;
        m_offset = p - double(first);
        m_phase = m_offset;
        m_drift = m_expectedDrift;
        placement.kind = Placement::Placed;
        placement.slot = first;
        placement.skipped = first;
        return placement;
    }

    const int64_t candidate = m_last + 1;
    const double error = p - double(candidate);
    const double predicted = m_offset + m_drift;
    const double residual = error - predicted;
    if (std::fabs(residual) > kJump) {
        m_offset = error; // a stall or a jump of the camera's clock: believe its time
    } else {
        m_offset = predicted + kAlpha * residual;
        m_drift += kBeta * residual;
    }

    const double drift = m_offset - m_phase;
    if (drift > kCorrectAt) {
        // The camera is behind the take's clock: it had no frame for the
        // slots it skipped over.
        const int64_t behind = std::max<int64_t>(1, std::llround(drift));
        m_offset -= double(behind);
        m_last = candidate + behind;
        placement.kind = Placement::Placed;
        placement.slot = m_last;
        placement.skipped = behind;
        return placement;
    }
    if (drift < -kCorrectAt) {
        // The camera is ahead: this frame has no slot of its own. The next
        // frame is measured against the same slot, one frame later.
        m_offset += 1.0;
        placement.kind = Placement::Surplus;
        return placement;
    }
    m_last = candidate;
    placement.kind = Placement::Placed;
    placement.slot = candidate;
    return placement;
}
