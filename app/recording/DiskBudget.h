#pragma once

#include "encoding/IEncoder.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// How much a take writes and how long the free space of its folder lasts.
// Pure arithmetic, no state: any thread.
//
// A take stops itself at the floor, the larger of 500 MB and a minute
// of writing (whichever the filling disk reaches first), so the files can
// still be completed and the system keeps room to work. "Time left" is the
// time until that floor.
namespace DiskBudget {

struct Limits
{
    int64_t floorBytes = 500'000'000;
    int64_t floorSeconds = 60;
    // A take that would not last this long does not start; one that gets
    // this close to the floor warns once.
    int64_t minimumSeconds = 5 * 60;
};
// Constant QP has no bit rate: H.264 of camera pictures at QP 20 stays below
// about 0.25 bit per pixel; every 6 steps of QP halve or double it.
constexpr double kCqpBitsPerPixelAtQp20 = 0.25;
// Container boxes, fragment headers, the timecode track.
constexpr double kContainerOverhead = 1.03;
// WAV files: 16-bit stereo at 48 kHz.
constexpr int64_t kWavBytesPerSecond = 48000 * 2 * 2;

// The camera file's bytes per second by its rate control: CBR its target
// rate, VBR its ceiling (the larger of target and maximum), CQP the figure
// per pixel above at its size, rate and QP; with the container's overhead.
int64_t cameraBytesPerSecond(const EncoderSettings &settings);

// Every file of a take: the camera files and `wavFiles` WAV files.
int64_t takeBytesPerSecond(const std::vector<EncoderSettings> &cameras, int wavFiles);

// The free space a take keeps: the larger of the floor's bytes and its
// seconds at the rate.
int64_t floorBytes(int64_t bytesPerSecond, const Limits &limits = {});

// Seconds until the free space reaches the floor at the rate (0 when it
// already has); nothing when the rate is not known (no file writes).
std::optional<double> secondsLeft(int64_t freeBytes, int64_t bytesPerSecond, const Limits &limits = {});

// The bytes a take needs to last the minimum and still keep its floor.
int64_t bytesForMinimumTake(int64_t bytesPerSecond, const Limits &limits = {});

// "12.3 GB" / "850 MB" (decimal units, as the disk tools show them).
QString sizeText(int64_t bytes);

// Why a take at this rate may not start with this free space in `folder`,
// for the operator; empty when it may.
QString refusal(const QString &folder, int64_t freeBytes, int64_t bytesPerSecond, const Limits &limits = {});

} // namespace DiskBudget
