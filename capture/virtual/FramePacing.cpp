#include "capture/virtual/FramePacing.h"

#include <cmath>

namespace FramePacing {

int64_t dueOffsetNs(uint64_t slot, double fps)
{
    return int64_t(std::llround(double(slot) * 1e9 / fps));
}

DueFrames dueFrames(uint64_t nextSlot, int64_t elapsedNs, double fps, int ringFrames)
{
    DueFrames due;
    due.first = nextSlot;
    if (elapsedNs < 0 || fps <= 0.0)
        return due;
    // Slots 0 .. last are due: slot k falls due at k / fps.
    uint64_t last = uint64_t(std::floor(double(elapsedNs) * fps / 1e9));
    // Guard the rounding of the line above against the exact due times.
    while (dueOffsetNs(last + 1, fps) <= elapsedNs)
        ++last;
    while (last > 0 && dueOffsetNs(last, fps) > elapsedNs)
        --last;
    if (last + 1 <= nextSlot)
        return due;
    uint64_t pending = last + 1 - nextSlot;
    const uint64_t ring = uint64_t(ringFrames > 0 ? ringFrames : 1);
    if (pending > ring) {
        due.dropped = pending - ring;
        due.first = nextSlot + due.dropped;
        pending = ring;
    }
    due.count = pending;
    return due;
}

} // namespace FramePacing
