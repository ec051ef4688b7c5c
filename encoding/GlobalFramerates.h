#pragma once

#include <iterator>
#include <optional>

// The settings window's "Global Framerate" list, the one table from a
// position in that list to a rate: 0 = 23.976 ... 4 = 30 ... 8 = 60, 9 = 120,
// and a last entry, "Auto (Match Highest Camera FPS)", that names no rate of
// its own.
namespace GlobalFramerates {

inline constexpr double kRates[] = {23.976, 24.0, 25.0, 29.97, 30.0, 48.0, 50.0, 59.94, 60.0, 120.0};
inline constexpr int kAutoIndex = int(std::size(kRates));
inline constexpr int kEntryCount = kAutoIndex + 1;

// The listed rate of an index; none for "Auto" and for an index outside the list.
std::optional<double> rateAt(int index);
// The index of a listed rate, -1 when it is not listed.
int indexOf(double fps);

} // namespace GlobalFramerates
