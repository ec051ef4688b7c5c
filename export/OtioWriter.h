#pragma once

#include "export/TimelineDescription.h"

#include <QByteArray>
#include <QString>

// Writes one take as an OpenTimelineIO document (.otio, the project's
// published JSON schema: Timeline.1, Stack.1, Track.1, Clip.2 with an
// ExternalReference.1, Gap.1, RationalTime.1, TimeRange.1). The stack holds,
// bottom to top, one video track per camera with its whole file, the program
// track with the live cuts on top of them, then the master audio and each
// channel's audio. Media times are the files' timecode: every file starts at
// the take's start timecode, which is also the timeline's global_start_time.
// A pure function of the description.
namespace Otio {

QByteArray render(const TimelineDescription &description);

// "file:///..." URL of a media file, percent-encoded.
QString targetUrl(const QString &path);

} // namespace Otio
