#pragma once

#include "export/Timecode.h"
#include "export/TimelineDescription.h"

#include <QString>

#include <cstdint>

// Where a take's timelines start: the take's start timecode read at the
// timeline's rate, as one frame count and its label. Every timeline of a take
// (xmeml, EDL, OTIO, MLT) starts at this label, as its files do.
struct TimelineStart
{
    TimecodeRate rate;
    int64_t frame = 0;
    QString text; // Timecode::text(frame, rate)

    // A start timecode the rate has no label for (not a timecode, a frame
    // number beyond the rate) is logged and read as midnight, so string and
    // frame still agree.
    static TimelineStart of(const TimelineDescription &description);
};
