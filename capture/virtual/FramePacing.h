#pragma once

#include <cstdint>

// When a camera's frames fall due on a steady clock, and which of them a
// thread that woke late still delivers: like a driver, every due frame goes
// into a small ring of buffers and only the oldest are lost once the ring is
// full.
namespace FramePacing {

constexpr int kRingFrames = 4;

// Due time of frame `slot` after the stream's start, in nanoseconds.
int64_t dueOffsetNs(uint64_t slot, double fps);

struct DueFrames
{
    uint64_t first = 0;   // first slot to deliver now
    uint64_t count = 0;   // slots first .. first + count - 1 are delivered now
    uint64_t dropped = 0; // slots before first that the ring could not hold
};

// The frames to deliver when the thread wakes `elapsedNs` after the start
// and `nextSlot` is the first slot not yet delivered or dropped.
DueFrames dueFrames(uint64_t nextSlot, int64_t elapsedNs, double fps, int ringFrames = kRingFrames);

} // namespace FramePacing
