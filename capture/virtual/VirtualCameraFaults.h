#pragma once

#include <cstdint>

// Faults a virtual test camera can be made to show, so tests can drive what a
// real camera does when its cable is pulled or its stream stalls:
// - stall: the camera keeps running but delivers none of its next N due
//   frames (their slots pass, so the frame counters after it jump by N);
// - vanish: the running stream ends as a device that is unplugged does
//   (ENODEV), and the camera is neither listed nor opens;
// - reappear: it is listed and opens again, and a stream opened after the
//   return keeps the counters of the one that vanished (frame N is still due
//   N frames after the camera's first start), so a file shows the gap.
// Threads: any thread; one lock guards every camera's state and is never
// held while anything else is called.
namespace VirtualCameraFaults {

void stall(int camera, uint32_t frames);
void vanish(int camera);
void reappear(int camera);
// Every camera present, without a stall, counters starting afresh.
void clear();

bool isPresent(int camera);
// The camera thread asks for each due frame: true when it is withheld.
bool withholdFrame(int camera);
// A vanishing stream leaves its start (steady-clock nanoseconds) here; the
// next stream of that camera takes it (0 when none is left).
void keepOrigin(int camera, int64_t startNs);
int64_t takeOrigin(int camera);

} // namespace VirtualCameraFaults
