#pragma once

#include <cstdint>
#include <vector>

// Reads one source's frames at a slowly changing rate: each output frame is
// the input interpolated at a fractional position, which then advances by
// `ratio` input frames (1.0001 reads a source whose clock runs 100 ppm fast
// onto the 48 kHz mix clock). The interpolator is a 32-tap Kaiser-windowed
// sinc (beta 8, 4096 phases), flat within 0.01 dB up to 20 kHz at every
// phase; at a whole-frame position it hands the input through unchanged, so
// a source read at exactly 1.0 comes out bit for bit.
//
// Frames are counted from the source's first; the input kept is the stretch
// the next output frames need. Before the first frame of a stretch (reset())
// the input counts as silence.
//
// Threads: none of its own; the mixer uses it under the mixer lock.
class DriftResampler
{
public:
    // Input frames the interpolator reads after its position (and
    // kHalfTaps - 1 before it).
    static constexpr int kHalfTaps = 16;

    // Positions and ratios are fixed-point with 32 fraction bits, so the
    // position advances exactly and a ratio of exactly 1 stays on whole frames.
    static constexpr int kFractionBits = 32;
    static int64_t fixedRatio(double ratio);

    DriftResampler()
        : DriftResampler(2)
    {
    }
    explicit DriftResampler(int channels);

    int channels() const { return m_channels; }
    // Starts a stretch: the position is the whole frame `frame`, no input held.
    void reset(uint64_t frame);
    // Appends input frames; they continue at inputEnd().
    void append(const float *samples, int64_t frames);
    void appendSilence(int64_t frames);
    uint64_t inputEnd() const { return m_inputEnd; }
    // The position (input frame) of the next output frame.
    double position() const;
    uint64_t wholePosition() const { return m_posFrame; }

    // Output frames that input up to (not including) frame inputEnd allows
    // at this ratio (fixed-point, see fixedRatio).
    int64_t framesPossible(uint64_t inputEnd, int64_t ratio) const;
    // The input end that `frames` output frames at this ratio need.
    uint64_t inputNeeded(int64_t frames, int64_t ratio) const;
    // Makes `frames` output frames (interleaved) at this ratio; input not
    // appended yet (beyond inputNeeded) reads as silence.
    void produce(int64_t frames, int64_t ratio, float *out);

private:
    void dropConsumedInput();

    int m_channels = 2;
    std::vector<float> m_input; // frames [m_inputStart, m_inputEnd), interleaved
    int64_t m_inputStart = 0;   // may lie before frame 0: leading silence
    uint64_t m_inputEnd = 0;
    uint64_t m_posFrame = 0;
    uint64_t m_posFraction = 0; // below 2^32
};
