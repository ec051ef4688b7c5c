#pragma once

#include "export/TimelineDescription.h"
#include "export/TimelineRate.h"

#include <QList>

#include <cstdint>

// One stretch of the program: the camera that was live from startFrame up to
// (not including) endFrame, frames counted from the take's start.
struct ProgramSegment
{
    int cutNumber = 1; // position in the cut list, from 1
    int channelId = 1;
    int64_t startFrame = 0;
    int64_t endFrame = 0;
    int videoSource = -1; // index into the description's videoSources; -1: that camera has no file
};

// The program of a take on its frame grid, in time order: one segment per
// cut, ending where the next cut starts or the take ends (frames as the xmeml
// places them). A cut shorter than a frame has no segment.
QList<ProgramSegment> programSegments(const TimelineDescription &description, const TimelineRate &rate);
