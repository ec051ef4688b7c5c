#pragma once

// Background work that must never slow the operator down runs below every
// other thread of the program.
namespace ThreadPriority {

// Gives the calling thread the lowest scheduling priority the platform
// grants without privileges (nice 19 on Linux; a Windows backend would use
// THREAD_PRIORITY_IDLE). Threads it starts afterwards inherit it. Returns
// false and leaves the priority as it was when the platform refuses.
bool lowerCurrentThread();

} // namespace ThreadPriority
