/*
 * Reads a take's start timecode at the timeline's exact rate as a frame count, and regenerates its
 * label from that frame; a string that does not parse logs a warning and falls back to frame 0.
 */
#include "export/TimelineStart.h"

#include "export/TimelineRate.h"

#include <QDebug>

TimelineStart TimelineStart::of(const TimelineDescription &d)
{
    TimelineStart start;
    start.rate = TimecodeRate::fromTimeline(TimelineRate::fromFrameRate(d.frameRate), d.frameRate);
    const std::optional<int64_t> frame = Timecode::frameOf(d.startTimecode, start.rate);
    if (frame) {
        start.frame = *frame;
    } else {
        qWarning().noquote() << "[ApplicationManager] Start timecode" << d.startTimecode
                             << "is no timecode at the take's rate; the timelines start at 00:00:00:00";
    }
    start.text = Timecode::text(start.frame, start.rate);
    return start;
}
