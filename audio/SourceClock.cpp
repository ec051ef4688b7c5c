#include "audio/SourceClock.h"

#include "audio/AudioFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {
constexpr double kNsPerFrame = 1e9 / AudioFormat::kSampleRate;
constexpr double kMaxSlope = kNsPerFrame * SourceClock::kMaxDriftPpm * 1e-6;
} // namespace

void SourceClock::addDelivery(int64_t arrivalNs, uint64_t endFrame)
{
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
    // The earliest arrival of each bin, relative to the first (keeps the
    // products below small enough for doubles to hold exactly enough).
    const Point &origin = m_bins.front().earliest;
    std::vector<std::pair<double, double>> points; // frame, offset
    points.reserve(m_bins.size());
    for (size_t i = 0; i + 1 < m_bins.size(); ++i) // the bin filling now may hold a late arrival only
        points.emplace_back(m_bins[i].earliest.frame - origin.frame, m_bins[i].earliest.offsetNs - origin.offsetNs);
    const double span = points.empty() ? 0.0 : (points.back().first - points.front().first) * kNsPerFrame;

    if (points.size() >= 3 && span >= double(kMinFitSpanNs)) {
        // The lower hull of the points: deliveries are only ever late, so the
        // line under them all, along the hull edge that spans the middle of
        // the window, is the timing of the least delayed deliveries.
        std::vector<std::pair<double, double>> hull;
        for (const auto &p : points) {
            while (hull.size() >= 2) {
                const auto &a = hull[hull.size() - 2];
                const auto &b = hull.back();
                const double cross = (b.first - a.first) * (p.second - a.second) - (b.second - a.second) * (p.first - a.first);
                if (cross > 0.0)
                    break;
                hull.pop_back(); // b lies on or above the line from a to p
            }
            hull.push_back(p);
        }
        const double middle = (points.front().first + points.back().first) / 2.0;
        size_t edge = 0;
        while (edge + 2 < hull.size() && hull[edge + 1].first < middle)
            ++edge;
        const auto &a = hull[edge];
        const auto &b = hull[edge + 1];
        double slope = (b.second - a.second) / (b.first - a.first);
        // Refined by a least-squares fit over every point close to that line,
        // so one slightly late bin at an end of the edge does not tilt it.
        double sx = 0.0, sy = 0.0;
        std::vector<std::pair<double, double>> close;
        for (const auto &p : points) {
            if (p.second - (a.second + slope * (p.first - a.first)) < double(kCloseNs)) {
                close.push_back(p);
                sx += p.first;
                sy += p.second;
            }
        }
        if (close.size() >= 3) {
            const double mx = sx / double(close.size());
            const double my = sy / double(close.size());
            double sxy = 0.0, sxx = 0.0;
            for (const auto &p : close) {
                sxy += (p.first - mx) * (p.second - my);
                sxx += (p.first - mx) * (p.first - mx);
            }
            if (sxx > 0.0 && (close.back().first - close.front().first) * kNsPerFrame >= double(kMinFitSpanNs))
                slope = sxy / sxx;
        }
        m_slopeNsPerFrame = std::clamp(slope, -kMaxSlope, kMaxSlope);
    }
    double intercept = std::numeric_limits<double>::infinity();
    for (const Bin &b : m_bins)
        intercept = std::min(intercept, b.earliest.offsetNs - m_slopeNsPerFrame * b.earliest.frame);
    m_interceptNs = intercept;
}

void SourceClock::restart()
{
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
