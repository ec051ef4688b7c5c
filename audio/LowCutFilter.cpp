#include "audio/LowCutFilter.h"

#include "audio/AudioFormat.h"

#include <cmath>
#include <numbers>

// Implements the low-cut as a biquad high-pass whose coefficients are derived once, normalised by
// a0, from the corner and the sample rate. process() runs the direct-form-I recursion separately
// on each interleaved channel. The last two inputs and outputs of each channel are kept across
// calls.
LowCutFilter::LowCutFilter()
{
    // High-pass biquad with Q = 1/sqrt(2) (maximally flat pass band).
    constexpr double kQ = 1.0 / std::numbers::sqrt2;
    // The corner in radians per sample: 2 pi 80 / 48000, about 0.0105.
    const double w0 = 2.0 * std::numbers::pi * kCornerHz / AudioFormat::kSampleRate;
    const double cosW = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * kQ);
    const double a0 = 1.0 + alpha;
    m_b0 = (1.0 + cosW) / 2.0 / a0;
    m_b1 = -(1.0 + cosW) / a0;
    m_b2 = m_b0;
    m_a1 = -2.0 * cosW / a0;
    m_a2 = (1.0 - alpha) / a0;
}

void LowCutFilter::process(float *samples, size_t frames, int channels)
{
    if (channels < 1)
        return;
    // A new channel count reallocates and zeroes the state, which is process()'s only allocation.
    if (m_state.size() != size_t(channels))
        m_state.assign(size_t(channels), State{});
    for (int c = 0; c < channels; ++c) {
        State &s = m_state[size_t(c)];
        float *p = samples + c;
        for (size_t i = 0; i < frames; ++i, p += channels) {
            const double x = *p;
            // The recursion uses the previous two inputs and outputs; the feedback terms are
            // subtracted because a1 and a2 are stored with the denominator's sign.
            const double y = m_b0 * x + m_b1 * s.x1 + m_b2 * s.x2 - m_a1 * s.y1 - m_a2 * s.y2;
            s.x2 = s.x1;
            s.x1 = x;
            s.y2 = s.y1;
            // Denormals would only slow the loop once the input falls silent.
            s.y1 = std::fabs(y) < 1e-30 ? 0.0 : y;
            *p = float(y);
        }
    }
}

void LowCutFilter::reset()
{
    for (State &s : m_state)
        s = State{};
}
