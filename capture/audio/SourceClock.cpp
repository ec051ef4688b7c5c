/*
 * Estimates when an audio source's frames were captured from when its deliveries arrive. Each
 * delivery's offset is its arrival, counted from the first delivery, minus the nominal duration of
 * the frames up to its end. Each time bin keeps its least-delayed delivery, and fit() lays a drift
 * line under those points, which captureTimeNs() reads. A long run of deliveries far above the
 * line re-anchors on them and sets a step flag that takeStep() reports once.
 */
#include "capture/audio/SourceClock.h"

#include "capture/audio/AudioFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kNsPerFrame = 1e9 / AudioFormat::kSampleRate;
constexpr double kMaxSlope = kNsPerFrame * SourceClock::kMaxDriftPpm * 1e-6;
} // namespace

void SourceClock::addDelivery(int64_t arrivalNs, uint64_t endFrame)
{
    // Repeated or older end frames carry no new timing and are dropped.
    if (endFrame <= m_endFrame)
        return;
    m_endFrame = endFrame;
    if (!m_hasBase) {
        m_baseNs = arrivalNs;
        m_hasBase = true;
    }
    Point p;
    p.arrivalNs = arrivalNs - m_baseNs;
    p.frame = double(endFrame);
    // A delivery ending at frame 100 that arrives 5 ms after 100 frames' nominal duration has an
    // offset of +5 ms.
    p.offsetNs = double(p.arrivalNs) - p.frame * kNsPerFrame;

    if (m_anchored && p.offsetNs - lineAt(p.frame) > double(kStepNs)) {
        if (!m_lateStreak) {
            m_lateStreak = true;
            m_lateSinceNs = p.arrivalNs;
            m_lateEarliest = p;
        } else if (p.offsetNs < m_lateEarliest.offsetNs) {
            m_lateEarliest = p;
        }
        if (p.arrivalNs - m_lateSinceNs >= kStepConfirmNs) {
            // Every delivery for a while came late by more than any jitter:
            // samples went missing. Anchor on the recent deliveries alone.
            m_bins.clear();
            addToBins(m_lateEarliest);
            m_lateStreak = false;
            m_stepped = true;
        }
    } else {
        m_lateStreak = false;
    }
    addToBins(p);
    m_anchored = true;
    fit();
}

void SourceClock::addToBins(const Point &p)
{
    if (m_bins.empty() || p.arrivalNs >= m_bins.back().startNs + kBinNs) {
        Bin bin;
        // The new bin starts on the bin grid: with bins of B ns, a point 2.5 B after the last
        // bin's start opens a bin at 2 B.
        bin.startNs = m_bins.empty() ? p.arrivalNs
                                     : m_bins.back().startNs + (p.arrivalNs - m_bins.back().startNs) / kBinNs * kBinNs;
        bin.earliest = p;
        m_bins.push_back(bin);
        while (int(m_bins.size()) > kWindowBins + 1) // the window plus the bin filling now
            m_bins.pop_front();
    } else if (p.offsetNs < m_bins.back().earliest.offsetNs) {
        m_bins.back().earliest = p;
    }
}

void SourceClock::fit()
{
    const size_t n = m_bins.size();
    const double span = (m_bins.back().earliest.frame - m_bins.front().earliest.frame) * kNsPerFrame;
    if (n >= 3 && span >= double(kMinFitSpanNs)) {
        double meanX = 0.0, meanY = 0.0;
        for (const Bin &b : m_bins) {
            meanX += b.earliest.frame;
            meanY += b.earliest.offsetNs;
        }
        meanX /= double(n);
        meanY /= double(n);
        double sxy = 0.0, sxx = 0.0;
        for (const Bin &b : m_bins) {
            const double dx = b.earliest.frame - meanX;
            sxy += dx * (b.earliest.offsetNs - meanY);
            sxx += dx * dx;
        }
        // The slope is limited to kMaxDriftPpm millionths of a frame's duration either way.
        if (sxx > 0.0)
            m_slopeNsPerFrame = std::clamp(sxy / sxx, -kMaxSlope, kMaxSlope);
    }
    double intercept = std::numeric_limits<double>::infinity();
    // Taking the minimum puts the line through the lowest bin point and under all the others.
    for (const Bin &b : m_bins)
        intercept = std::min(intercept, b.earliest.offsetNs - m_slopeNsPerFrame * b.earliest.frame);
    m_interceptNs = intercept;
}

void SourceClock::restart()
{
    // The base time, the last end frame and the fitted slope carry over; only the bins and the
    // step state start afresh.
    m_bins.clear();
    m_anchored = false;
    m_lateStreak = false;
    m_stepped = false;
}

int64_t SourceClock::captureTimeNs(double frame) const
{
    return m_baseNs + std::llround(m_interceptNs + (kNsPerFrame + m_slopeNsPerFrame) * frame);
}

double SourceClock::rateRatio() const
{
    // A positive slope means frames take longer than nominal: a slope of 1e-4 of a frame's
    // duration gives a ratio of about 0.9999, about -100 ppm.
    return kNsPerFrame / (kNsPerFrame + m_slopeNsPerFrame);
}

double SourceClock::driftPpm() const
{
    return (rateRatio() - 1.0) * 1e6;
}

bool SourceClock::takeStep()
{
    const bool stepped = m_stepped;
    m_stepped = false;
    return stepped;
}
