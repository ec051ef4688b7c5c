/*
 * Looks up kRates by index and by rate; the Auto entry and any index outside the table name no
 * rate.
 */
#include "encoding/GlobalFramerates.h"

#include <cmath>

namespace GlobalFramerates {

std::optional<double> rateAt(int index)
{
    if (index < 0 || index >= kAutoIndex)
        return std::nullopt;
    return kRates[index];
}

int indexOf(double fps)
{
    for (int i = 0; i < kAutoIndex; ++i) {
        if (std::abs(kRates[i] - fps) < 0.001)
            return i;
    }
    return -1;
}

} // namespace GlobalFramerates
