#pragma once

#include <cstdint>
#include <deque>

// Where one source's samples lie on the steady clock, learnt from when its
// blocks arrive. A block arrives after its last sample was captured, never
// before, and the block that arrives soonest after its audio (a bursty
// source's burst end carries its freshest sample) shows the capture time
// best. So the lower envelope of (arrival time - frames delivered / 48000)
// gives each frame's capture time:
//
//     captureTime(k) = anchor + k * (1 / 48000 s + drift per frame)
//
// The drift is a device clock running off the steady clock (commonly up to
// +-100 ppm); it is the slope of the envelope: the lower hull of the
// earliest arrival of every 2.5 s over the last minute, refined by a fit
// over the arrivals close to it. The anchor is that line moved down until no
// delivery lies below it. A source whose deliveries all
// come later than the line by more than kStepNs for kStepConfirmNs lost
// samples somewhere (an overrun in the driver): the anchor then restarts
// from the recent deliveries and takeStep() reports it once.
//
// Threads: none of its own; the mixer uses it under the mixer lock.
class SourceClock
{
public:
    static constexpr int64_t kBinNs = 2'500'000'000;
    static constexpr int kWindowBins = 24; // one minute
    // The slope is fitted to the bins already complete, once there are three
    // spanning this much time; until then the source keeps the slope it had
    // (at first its nominal rate).
    static constexpr int64_t kMinFitSpanNs = 10'000'000'000;
    static constexpr double kMaxDriftPpm = 1000.0;
    // Arrivals this close to the hull count as undelayed for the fit.
    static constexpr int64_t kCloseNs = 500'000;
    static constexpr int64_t kStepNs = 30'000'000;
    static constexpr int64_t kStepConfirmNs = 10'000'000'000;

    // A block ending at frame endFrame (frames counted from the source's
    // first) arrived at arrivalNs. Deliveries that add no frame are ignored.
    void addDelivery(int64_t arrivalNs, uint64_t endFrame);
    // Forgets the anchor (the source stalled; its next samples start a new
    // stretch), keeping the measured drift and the frame count.
    void restart();

    bool hasAnchor() const { return m_anchored; }
    uint64_t framesDelivered() const { return m_endFrame; }
    // Capture time of a (fractional) frame on the steady clock; needs an anchor.
    int64_t captureTimeNs(double frame) const;
    // The source's real rate over its nominal 48 kHz (1.0001 = 100 ppm fast).
    double rateRatio() const;
    double driftPpm() const;
    // True once after the anchor restarted because the deliveries stepped later.
    bool takeStep();

private:
    struct Point
    {
        int64_t arrivalNs = 0; // relative to m_baseNs
        double frame = 0.0;
        double offsetNs = 0.0; // arrival - frame at the nominal rate
    };
    struct Bin
    {
        int64_t startNs = 0; // relative to m_baseNs
        Point earliest;
    };

    void addToBins(const Point &p);
    void fit();
    double lineAt(double frame) const { return m_interceptNs + m_slopeNsPerFrame * frame; }

    std::deque<Bin> m_bins;
    bool m_anchored = false;
    bool m_hasBase = false;
    int64_t m_baseNs = 0;
    uint64_t m_endFrame = 0;
    double m_interceptNs = 0.0;
    double m_slopeNsPerFrame = 0.0; // the drift: extra ns per frame
    bool m_lateStreak = false;
    int64_t m_lateSinceNs = 0;
    Point m_lateEarliest;
    bool m_stepped = false;
};
