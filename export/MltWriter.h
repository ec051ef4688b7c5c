#pragma once

#include "export/TimelineDescription.h"

#include <QByteArray>

// Writes one take as an MLT XML project (.mlt), which Shotcut and Kdenlive
// open and melt renders: every camera file and WAV as a producer, a black
// background, one track per camera (hidden and muted, for cutting by hand),
// the program's cuts on the top video track, then the master audio (heard)
// and each channel's audio (muted). The profile is the take's size and exact
// rate; positions are frames of the files, which all start at the take's
// start. A pure function of the description.
namespace Mlt {

QByteArray render(const TimelineDescription &description);

} // namespace Mlt
