/*
 * Keeps each virtual camera's fault state in one process-wide table behind one mutex. stall sets a
 * count that withholdFrame uses up one due frame at a time. vanish and reappear flip the flag that
 * isPresent reports. keepOrigin and takeOrigin pass a vanished stream's start time to that
 * camera's next stream, once.
 */
#include "capture/virtual/VirtualCameraFaults.h"

#include <array>
#include <mutex>

namespace VirtualCameraFaults {
namespace {

struct CameraFaults
{
    uint32_t withheld = 0; // due frames still to withhold
    bool vanished = false;
    int64_t originNs = 0;
};

constexpr int kCameras = 4;

std::mutex &faultLock()
{
    static std::mutex lock;
    return lock;
}

std::array<CameraFaults, kCameras + 1> &faults()
{
    // Index 0 is never used: slots 1..kCameras match camera numbers directly, so every accessor
    // checks valid() before indexing.
    static std::array<CameraFaults, kCameras + 1> state;
    return state;
}

bool valid(int camera)
{
    return camera >= 1 && camera <= kCameras;
}

} // namespace

void stall(int camera, uint32_t frames)
{
    if (!valid(camera))
        return;
    std::lock_guard<std::mutex> lock(faultLock());
    // Replaces a stall under way rather than adding to it: stall(1, 5) while 3 frames are still
    // withheld leaves 5.
    faults()[camera].withheld = frames;
}

void vanish(int camera)
{
    if (!valid(camera))
        return;
    std::lock_guard<std::mutex> lock(faultLock());
    faults()[camera].vanished = true;
}

void reappear(int camera)
{
    if (!valid(camera))
        return;
    std::lock_guard<std::mutex> lock(faultLock());
    faults()[camera].vanished = false;
}

void clear()
{
    std::lock_guard<std::mutex> lock(faultLock());
    faults().fill(CameraFaults{});
}

bool isPresent(int camera)
{
    if (!valid(camera))
        return false;
    std::lock_guard<std::mutex> lock(faultLock());
    return !faults()[camera].vanished;
}

bool withholdFrame(int camera)
{
    if (!valid(camera))
        return false;
    std::lock_guard<std::mutex> lock(faultLock());
    CameraFaults &f = faults()[camera];
    if (f.withheld == 0)
        return false;
    // Each call uses up one withheld frame, so the camera delivers again after exactly that many
    // due frames.
    --f.withheld;
    return true;
}

void keepOrigin(int camera, int64_t startNs)
{
    if (!valid(camera))
        return;
    std::lock_guard<std::mutex> lock(faultLock());
    faults()[camera].originNs = startNs;
}

int64_t takeOrigin(int camera)
{
    if (!valid(camera))
        return 0;
    std::lock_guard<std::mutex> lock(faultLock());
    const int64_t origin = faults()[camera].originNs;
    // Cleared on taking, so only the first stream after a vanish resumes the old counters; any
    // later start begins afresh.
    faults()[camera].originNs = 0;
    return origin;
}

} // namespace VirtualCameraFaults
