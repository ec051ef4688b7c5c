#pragma once

#include "export/TimelineDescription.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Writes one take's program as a CMX3600 edit decision list: one video event
// per cut to a camera with a file (reel CAM01..CAM04, "* FROM CLIP NAME:"
// naming the file), source and record times both counted from the take's
// start timecode (the camera files carry that timecode), and the master mix
// as an audio event under the cuts. A pure function of the description.
namespace Edl {

// Events a CMX3600 list can number.
constexpr int kMaxEvents = 999;

// The documents of one take: one, or numbered parts when the cuts need more
// than kMaxEvents events (each part holds up to 998 cuts and the master
// audio under them). ASCII text, lines ending in "\n".
QList<QByteArray> render(const TimelineDescription &description);

// "CAM01" for channel 1: at most 8 characters, as CMX3600 reels must be.
QString reelName(int channelId);

// Writes the documents to stemPath + ".edl" (one) or stemPath + "_Part01.edl",
// "_Part02.edl", ... (several); returns the paths written, empty when a file
// could not be written completely.
QStringList write(const QString &stemPath, const TimelineDescription &description);

// The file names write() uses for `parts` documents.
QStringList filePaths(const QString &stemPath, int parts);

} // namespace Edl
