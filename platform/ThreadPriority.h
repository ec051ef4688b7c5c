#pragma once

#include <string>

// Scheduling priority of the program's own threads. Background work that
// must never slow the operator down runs below every other thread; a camera's
// capture thread runs above them, because it has only the driver's few
// buffers to ride out a late wake-up while the encoders behind it have queues.
namespace ThreadPriority {

// Gives the calling thread the lowest scheduling priority the platform
// grants without privileges (nice 19 on Linux; a Windows backend would use
// THREAD_PRIORITY_IDLE). Threads it starts afterwards inherit it. Returns
// false and leaves the priority as it was when the platform refuses.
bool lowerCurrentThread();

struct Raise
{
    bool raised = false;
    std::string refusal; // why the platform kept the priority, when not raised
};

// The nice value a capture thread asks for on Linux (a Windows backend would
// use THREAD_PRIORITY_ABOVE_NORMAL, which needs no privilege).
constexpr int kCaptureNice = -10;

// Raises the calling thread for capture: directly where the user may, else
// through the desktop's RealtimeKit service. Leaves the priority as it was
// and says why when both refuse.
Raise raiseCurrentThreadForCapture();

} // namespace ThreadPriority
