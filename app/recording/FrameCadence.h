#pragma once

#include "encoding/FrameRate.h"

#include <cstdint>

// Places a camera's frames on a take's constant-rate frame grid from their
// capture times. A camera that runs at the take's rate gets exactly one slot
// per frame, whatever its phase against the grid and however its timestamps
// jitter: the cadence follows the camera's own frame count and corrects only
// when the camera has drifted more than half a frame (plus a small margin, so
// a correction never bounces back) away from the phase it started with. The
// drift is tracked by an alpha-beta filter, so jitter does not trigger a
// correction but a real rate difference does, at the rate it accumulates.
// A frame further than three quarters of a frame from its filtered place
// (the camera lost frames, stalled, or its clock jumped) is placed by its own
// time at once: jitter below half a frame never reaches that far.
// Not thread-safe; the owner serializes the calls.
class FrameCadence
{
public:
    // Frames before startNs - half a frame belong to no slot. cameraFps, when
    // known, tells how a camera at another rate than the take's drifts from
    // its first frame on.
    FrameCadence(int64_t startNs, FrameRate takeRate, double cameraFps = 0.0);

    struct Placement
    {
        enum Kind
        {
            Early,   // captured before the take's first slot
            Placed,  // gets slot `slot`
            Surplus, // the camera is a frame ahead of the take's clock: one frame too many
        };
        Kind kind = Early;
        int64_t slot = -1;
        // Slots between the previous frame's slot and this one that the camera
        // had no frame for (before the first frame: the slots before it).
        int64_t skipped = 0;
    };

    // The slot of a frame captured at captureNs; frames must be given in
    // capture order.
    Placement place(int64_t captureNs);

    // Slots up to `slot` were filled without a camera frame (a stalled
    // camera's frozen picture); the cadence continues after it.
    void skipTo(int64_t slot);

    // The frame position of a capture time: 0 at the take's start, 1 a frame
    // later (not rounded).
    double position(int64_t captureNs) const;
    int64_t lastSlot() const { return m_last; }

    // Drift beyond which the cadence corrects, in frames.
    static constexpr double kCorrectAt = 0.6;
    // Filter gains (per frame) and the jump that counts as a discontinuity.
    static constexpr double kAlpha = 0.1;
    static constexpr double kBeta = 0.005;
    static constexpr double kJump = 0.75;
    // A frame exactly half a frame from a slot belongs to the earlier one,
    // whatever the rounding of its position.
    static constexpr double kBoundary = 1e-6;

private:
    int64_t m_startNs;
    FrameRate m_rate;
    bool m_started = false;
    int64_t m_last = -1; // last slot given (or skipped to)
    double m_phase = 0.0; // the camera's offset from the grid at its first frame
    double m_offset = 0.0; // filtered offset of the camera's frames from their slots
    double m_drift = 0.0;  // filtered change of that offset per frame
    double m_expectedDrift = 0.0; // from the camera's nominal rate
};
