/*
 * Turns the cut list into frame ranges: each cut runs to the next cut's offset, or to the take's
 * duration for the last cut, both rounded to frames by the rate. Ranges that collapse to no frames
 * are dropped. Each kept segment records the first video source with the cut's channel.
 */
#include "export/ProgramCuts.h"

QList<ProgramSegment> programSegments(const TimelineDescription &d, const TimelineRate &rate)
{
    QList<ProgramSegment> segments;
    for (int p = 0; p < d.cuts.size(); ++p) {
        const int64_t start = rate.frameOf(d.cuts[p].offsetMs);
        const int64_t endMs = p + 1 < d.cuts.size() ? d.cuts[p + 1].offsetMs : d.durationMs;
        const int64_t end = rate.frameOf(endMs);
        // After rounding, two cuts within one frame land on the same frame; the earlier one is
        // dropped and the numbering keeps its gap.
        if (end <= start)
            continue;
        ProgramSegment segment;
        segment.cutNumber = p + 1;
        segment.channelId = d.cuts[p].sourceId;
        segment.startFrame = start;
        segment.endFrame = end;
        for (int i = 0; i < d.videoSources.size(); ++i) {
            if (d.videoSources[i].channelId == segment.channelId) {
                segment.videoSource = i;
                break;
            }
        }
        segments.append(segment);
    }
    return segments;
}
