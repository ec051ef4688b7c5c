#pragma once

#include "export/CutEntry.h"
#include "export/TimelineDescription.h"

#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// What a finished take leaves behind, as plain values (the recording keeps
// these after the stop until the next take starts).
struct TimelineExportInput
{
    QString sessionName;               // as typed; blank means "Session"
    QString recordingPath;             // recordings root, for the manifest
    QString takeFolder;                // optional: empty derives it from masterWavPath
    QMap<int, QString> videoFilePaths; // channel id -> Camera_CC.mp4
    QString programFilePath;           // "Program.mp4" when the take recorded one; empty: none
    QMap<int, QSize> videoFileSizes;   // channel id -> the file's picture size, where it is not the sequence's
    QMap<int, QString> audioFilePaths; // channel id -> Channel_CC_Audio.wav
    QString masterWavPath;
    QMap<int, int> channelCameraLinks; // channel id -> camera binding 0..4 (0 = none)
    QList<CutEntry> cuts;
    QString startTimecode = QStringLiteral("00:00:00:00");
    int64_t durationMs = 0;
    double sequenceFps = 30.0;
    int sequenceWidth = 1920;
    int sequenceHeight = 1080;
};

// Names derived from a take: session S, take folder, take name T and the
// timeline files "<S>_<T>_Premiere.xml", "<S>_<T>_DaVinci.xml", "<S>_<T>.edl"
// (numbered parts "<S>_<T>_Part01.edl", ... for a long take), "<S>_<T>.otio"
// and "<S>_<T>.mlt".
struct TimelineExportNames
{
    QString session;
    QString takeFolder;
    QString takeName;
    QString premierePath;
    QString davinciPath;
    QString edlStem; // the EDL files' path without ".edl"
    QString otioPath;
    QString mltPath; // "<S>_<T>.mlt", the Shotcut and Kdenlive project
};

struct TimelineExportResult
{
    bool hadRecordedFiles = false; // false: nothing was exported at all
    bool premiereWritten = false;
    bool davinciWritten = false;
    bool manifestWritten = false;
    bool edlWritten = false;
    bool otioWritten = false;
    bool mltWritten = false;
    QString premierePath;
    QString davinciPath;
    QStringList edlPaths; // the EDL files written
    QString otioPath;
    QString mltPath;
};

// Turns a take's files and cut list into the Premiere and DaVinci Resolve
// xmeml timelines, the EDL, the OpenTimelineIO timeline and the MLT project
// (Shotcut, Kdenlive) in the take folder
// and, when the DaVinci file is written, points latest_take.json at it (and
// at the EDL and OTIO files that were written). Runs on the caller's thread (the GUI thread) and
// keeps no state between takes; logs as "[ApplicationManager]".
class TimelineExporter
{
public:
    // manifestFolder empty: the per-user application data folder at the time
    // of each export.
    explicit TimelineExporter(QString manifestFolder = QString());

    // Seconds since the epoch written into the manifest (tests pin it).
    void setClock(std::function<int64_t()> secondsSinceEpoch);

    QString manifestFolder() const;

    TimelineExportResult exportTake(const TimelineExportInput &input) const;

    static TimelineExportNames names(const TimelineExportInput &input);
    static TimelineDescription describe(const TimelineExportInput &input);

private:
    QString m_manifestFolder;
    std::function<int64_t()> m_clock;
};
