/*
 * Implements the fractional resampler with a tap table built once and shared, plus a sliding
 * buffer of interleaved input. Callers append input or silence, can ask framesPossible() or
 * inputNeeded() how far a ratio reaches, and then call produce(). For each output frame, produce()
 * picks the table row nearest the fractional position, advances the fixed-point position by the
 * ratio, and finally drops input that no later frame reads. The buffer always begins kHalfTaps - 1
 * frames before the whole position, so the taps behind the position are present from reset() on.
 */
#include "audio/DriftResampler.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr int kTaps = 2 * DriftResampler::kHalfTaps;
constexpr int kPhaseBits = 12;
constexpr int kPhases = 1 << kPhaseBits; // rows for fractions 0, 1/4096, ... 1
constexpr double kKaiserBeta = 8.0;
// 2^32: one whole frame in the 32.32 fixed-point position and ratio.
constexpr uint64_t kOne = uint64_t(1) << DriftResampler::kFractionBits;

// Sums the series of ((x/2)^k / k!)^2 for k up to 59, which is the modified Bessel function I0;
// term carries (x/2)^k / k! from one k to the next.
double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k) {
        term *= (x / 2.0) / k;
        sum += term * term;
    }
    return sum;
}

// Row r holds the taps for the fraction r / kPhases: tap t weighs input frame
// position - (kHalfTaps - 1) + t. Each row sums to 1 (unity gain at DC), and
// row 0 is exactly 1 at the position and 0 elsewhere.
using Table = std::vector<std::array<float, kTaps>>;

const Table &sincTable()
{
    // Built on the first call only, as a function-local static. The table has kPhases + 1 rows, so
    // a fraction that rounds up to 1 finds row 4096, which is the same impulse moved one frame
    // later.
    static const Table table = [] {
        Table rows(kPhases + 1);
        const double norm = besselI0(kKaiserBeta);
        for (int r = 0; r <= kPhases; ++r) {
            const double fraction = double(r) / kPhases;
            std::array<double, kTaps> h{};
            double sum = 0.0;
            for (int t = 0; t < kTaps; ++t) {
                const double x = double(t - (DriftResampler::kHalfTaps - 1)) - fraction;
                // At a whole x other than 0 the sinc is set to exactly 0 rather than sin(pi x) /
                // (pi x), whose rounding is not 0. This makes rows 0 and kPhases exact impulses.
                const bool whole = x == std::floor(x);
                const double sinc = x == 0.0 ? 1.0 : (whole ? 0.0 : std::sin(M_PI * x) / (M_PI * x));
                const double u = x / DriftResampler::kHalfTaps;
                const double window = std::fabs(u) < 1.0 ? besselI0(kKaiserBeta * std::sqrt(1.0 - u * u)) / norm : 0.0;
                h[size_t(t)] = sinc * window;
                sum += h[size_t(t)];
            }
            // Dividing by the row sum gives each row unity gain at DC after windowing.
            for (int t = 0; t < kTaps; ++t)
                rows[size_t(r)][size_t(t)] = float(h[size_t(t)] / sum);
        }
        return rows;
    }();
    return table;
}
} // namespace

int64_t DriftResampler::fixedRatio(double ratio)
{
    // 32.32 fixed point: 1.0001 * 4294967296 = 4295396792.73, which rounds to 4295396793.
    return std::llround(ratio * double(kOne));
}

DriftResampler::DriftResampler(int channels)
    : m_channels(channels < 1 ? 1 : channels)
{
    // Builds the table here, so that the first produce() does not pay for it.
    sincTable(); // built once, before any audio is waiting for it
    reset(0);
}

void DriftResampler::reset(uint64_t frame)
{
    m_posFrame = frame;
    m_posFraction = 0;
    // The frames before the stretch read as silence.
    m_inputStart = int64_t(frame) - (kHalfTaps - 1);
    m_inputEnd = frame;
    m_input.assign(size_t(kHalfTaps - 1) * size_t(m_channels), 0.0f);
}

double DriftResampler::position() const
{
    return double(m_posFrame) + double(m_posFraction) / double(kOne);
}

void DriftResampler::append(const float *samples, int64_t frames)
{
    if (frames <= 0)
        return;
    // samples must hold frames * channels interleaved floats.
    m_input.insert(m_input.end(), samples, samples + frames * m_channels);
    m_inputEnd += uint64_t(frames);
}

void DriftResampler::appendSilence(int64_t frames)
{
    if (frames <= 0)
        return;
    m_input.insert(m_input.end(), size_t(frames) * size_t(m_channels), 0.0f);
    m_inputEnd += uint64_t(frames);
}

int64_t DriftResampler::framesPossible(uint64_t inputEnd, int64_t ratio) const
{
    // Output frame k sits at position + k * ratio and reads up to
    // floor(that) + kHalfTaps, which must lie below inputEnd.
    const __int128 room = (__int128(int64_t(inputEnd) - kHalfTaps) - __int128(m_posFrame)) * __int128(kOne)
                          - __int128(m_posFraction);
    if (room <= 0 || ratio <= 0)
        return 0;
    return int64_t((room + ratio - 1) / ratio);
}

uint64_t DriftResampler::inputNeeded(int64_t frames, int64_t ratio) const
{
    if (frames <= 0)
        return m_posFrame;
    // The last output frame's offset from posFrame is computed in fixed point; its whole part plus
    // kHalfTaps + 1 is the exclusive input end. Position 0 with 4 frames at ratio 1 gives 3 + 16 +
    // 1 = 20, which matches framesPossible.
    const __int128 last = __int128(m_posFraction) + __int128(frames - 1) * ratio;
    return m_posFrame + uint64_t(last >> kFractionBits) + uint64_t(kHalfTaps) + 1;
}

void DriftResampler::produce(int64_t frames, int64_t ratio, float *out)
{
    const Table &table = sincTable();
    const int c = m_channels;
    const uint64_t needed = inputNeeded(frames, ratio);
    // The shortfall is padded with silence, so the loop never reads past the buffer.
    if (needed > m_inputEnd)
        appendSilence(int64_t(needed - m_inputEnd));
    for (int64_t k = 0; k < frames; ++k, out += c) {
        // The buffer's frame index is the input frame minus m_inputStart.
        const float *in = m_input.data() + (int64_t(m_posFrame) - m_inputStart) * c;
        // On a whole frame the input is copied through unchanged, which is what keeps ratio 1.0
        // bit-exact.
        if (m_posFraction == 0) {
            std::copy(in, in + c, out);
        } else {
            // Rounds the 32-bit fraction to the nearest of 4096 phases: add half a phase step
            // (2^19), then shift right by 20. A fraction within half a step of 1 lands on row
            // 4096.
            const auto &taps = table[size_t((m_posFraction + (uint64_t(1) << (kFractionBits - kPhaseBits - 1)))
                                            >> (kFractionBits - kPhaseBits))];
            // The 32 taps span frames position - 15 through position + 16.
            const float *window = in - (kHalfTaps - 1) * c;
            if (c == 2) {
                float left = 0.0f, right = 0.0f;
                for (int t = 0; t < kTaps; ++t) {
                    left += taps[size_t(t)] * window[2 * t];
                    right += taps[size_t(t)] * window[2 * t + 1];
                }
                out[0] = left;
                out[1] = right;
            } else {
                for (int ch = 0; ch < c; ++ch) {
                    float acc = 0.0f;
                    for (int t = 0; t < kTaps; ++t)
                        acc += taps[size_t(t)] * window[t * c + ch];
                    out[ch] = acc;
                }
            }
        }
        // The fraction is added in fixed point and its carry moves the whole frame: a fraction of
        // 0.5 plus a ratio of 1.5 gives whole frame + 2 and fraction 0.
        const uint64_t advanced = m_posFraction + uint64_t(ratio);
        m_posFrame += advanced >> kFractionBits;
        m_posFraction = advanced & (kOne - 1);
    }
    // Trimming once per call, not per frame, keeps erase off the inner loop.
    dropConsumedInput();
}

void DriftResampler::dropConsumedInput()
{
    // Keep the kHalfTaps - 1 frames before the position that the next
    // output frame still reads.
    const int64_t keepFrom = int64_t(m_posFrame) - (kHalfTaps - 1);
    const int64_t drop = keepFrom - m_inputStart;
    if (drop <= 0)
        return;
    // Capped at the samples held, while m_inputStart still moves by the full drop.
    const size_t dropSamples = std::min(m_input.size(), size_t(drop) * size_t(m_channels));
    m_input.erase(m_input.begin(), m_input.begin() + std::ptrdiff_t(dropSamples));
    m_inputStart += drop;
}
