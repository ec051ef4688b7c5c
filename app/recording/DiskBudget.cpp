/*
 * Turns encoder settings into a byte rate for each camera file and for a whole take, and turns
 * that rate plus the free bytes into the reserve floor, the seconds left before it, the bytes a
 * minimum take needs and the operator's refusal text. refusal builds on secondsLeft, floorBytes
 * and bytesForMinimumTake, so every figure uses the same floor rule. Each function works only on
 * its arguments and keeps no state.
 */
#include "app/recording/DiskBudget.h"

#include <algorithm>
#include <cmath>

namespace DiskBudget {

int64_t cameraBytesPerSecond(const EncoderSettings &s)
{
    double bitsPerSecond = 0.0;
    // Rate control 2 is estimated from pixels, 1 budgets the larger of target and maximum, and
    // every other value uses the target alone.
    switch (s.rateControl) {
    case 2: {
        const int qp = std::clamp(s.cqpLevel, 0, 51);
        // Worked example at QP 26: 0.25 * 2^(-1) = 0.125 bit per pixel; 1920x1080 at 30 fps is
        // 62,208,000 pixels/s, giving 7,776,000 bit/s, then 972,000 B/s, then 1,001,160 B/s once
        // the 1.03 overhead is applied.
        const double bitsPerPixel = kCqpBitsPerPixelAtQp20 * std::pow(2.0, double(20 - qp) / 6.0);
        bitsPerSecond = bitsPerPixel * double(std::max(0, s.width)) * double(std::max(0, s.height))
                        * std::max(0.0, s.fps);
        break;
    }
    case 1:
        bitsPerSecond = double(std::max(s.targetBitrateKbps, s.maxBitrateKbps)) * 1000.0;
        break;
    default:
        bitsPerSecond = double(s.targetBitrateKbps) * 1000.0;
        break;
    }
    return int64_t(std::ceil(std::max(0.0, bitsPerSecond) / 8.0 * kContainerOverhead));
}

int64_t takeBytesPerSecond(const std::vector<EncoderSettings> &cameras, int wavFiles)
{
    int64_t total = int64_t(std::max(0, wavFiles)) * kWavBytesPerSecond;
    for (const EncoderSettings &camera : cameras)
        total += cameraBytesPerSecond(camera);
    return total;
}

int64_t floorBytes(int64_t bytesPerSecond, const Limits &limits)
{
    // At 10 MB/s, 60 s of writing is 600 MB, which beats the 500 MB minimum, so the floor is 600
    // MB; a zero or negative rate leaves just the byte floor.
    return std::max(limits.floorBytes, limits.floorSeconds * std::max<int64_t>(0, bytesPerSecond));
}

std::optional<double> secondsLeft(int64_t freeBytes, int64_t bytesPerSecond, const Limits &limits)
{
    if (bytesPerSecond <= 0)
        return std::nullopt;
    const int64_t usable = freeBytes - floorBytes(bytesPerSecond, limits);
    // Free space already at or under the floor reports 0 rather than a negative time.
    return usable <= 0 ? 0.0 : double(usable) / double(bytesPerSecond);
}

int64_t bytesForMinimumTake(int64_t bytesPerSecond, const Limits &limits)
{
    return limits.minimumSeconds * std::max<int64_t>(0, bytesPerSecond) + floorBytes(bytesPerSecond, limits);
}

QString sizeText(int64_t bytes)
{
    if (bytes >= 1'000'000'000)
        return QStringLiteral("%1 GB").arg(double(bytes) / 1e9, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(std::max<int64_t>(0, bytes) / 1'000'000);
}

QString refusal(const QString &folder, int64_t freeBytes, int64_t bytesPerSecond, const Limits &limits)
{
    const std::optional<double> left = secondsLeft(freeBytes, bytesPerSecond, limits);
    // With an unknown rate no refusal is possible, so the take starts.
    if (!left || *left >= double(limits.minimumSeconds))
        return {};
    return QStringLiteral("Recording did not start: not enough free space in %1: %2 free, a take needs about %3 "
                          "for %4 minutes (%5 stay free)")
        .arg(folder, sizeText(freeBytes), sizeText(bytesForMinimumTake(bytesPerSecond, limits)))
        .arg(limits.minimumSeconds / 60)
        .arg(sizeText(floorBytes(bytesPerSecond, limits)));
}

} // namespace DiskBudget
