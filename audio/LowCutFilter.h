#pragma once

#include <cstddef>
#include <vector>

// The strip's 80 Hz low-cut: a second-order Butterworth high-pass (bilinear
// transform at 48 kHz), one filter state per interleaved channel, carried
// from one block to the next so block edges leave no trace. Coefficients and
// state are kept in double precision: at 80 Hz the poles lie so close to 1
// that single precision would shift the corner and add noise.
//
// process() allocates nothing; only a change of the channel count (a new
// input layout) resizes the state, which also clears it.
// Not thread-safe: the owner (the mixer, under its lock) serialises calls.
class LowCutFilter
{
public:
    static constexpr double kCornerHz = 80.0;

    LowCutFilter();

    // Filters frames * channels interleaved samples in place.
    void process(float *samples, size_t frames, int channels);
    // Forgets the signal's past (a new input, or the filter switched on).
    void reset();

private:
    struct State
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    double m_b0 = 1.0, m_b1 = 0.0, m_b2 = 0.0, m_a1 = 0.0, m_a2 = 0.0;
    std::vector<State> m_state;
};
