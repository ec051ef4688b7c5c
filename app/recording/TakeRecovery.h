#pragma once

#include "app/recording/TakeJournal.h"
#include "export/TimelineExporter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// What became of one interrupted take.
struct TakeRecoveryOutcome
{
    QString journalPath;
    QString takeFolder;
    QString label;             // "Interview/Take_03", for the operator
    bool recovered = false;
    bool stillRecording = false; // a running take holds its folder: not interrupted at all
    QString reason;            // why it was not recovered (then the journal stays as it was)
    int64_t frames = 0;        // the timelines' length on the take's grid
    int64_t durationMs = 0;
    int cuts = 0;              // cuts the timelines hold
    int cutsDropped = 0;       // cuts of the journal after the end of the files
    QStringList cameraFiles;   // in the timelines
    QStringList audioFiles;    // in the timelines (master first)
    QStringList problems;      // files left out, and why
    QStringList setAside;      // cut-off ends kept beside their files (".partial")
    TimelineExportResult timelines;

    // The operator's notice: "Recovered take ..." or "Take ... could not be recovered: ...".
    QString notice() const;
};

// Finds the takes a crash left incomplete under the recording folder (the
// layout TakeNaming makes: <recording folder>/<session>/Take_NN/take.json) and
// recovers each one from its journal:
// - every camera file (MP4, MOV) becomes a regular file of its complete
//   fragments (Mp4::recoverCutOffFile; a cut-off end is kept as
//   "<file>.partial"); a regular file is left alone; MKV and TS files stay as
//   they are (they play as they are); the program file likewise, outside the
//   timelines (the manifest names it);
// - every WAV file states the whole sample frames it holds (WavRepair);
// - the timelines are written by the same exporter a clean stop uses, as long
//   as the shortest camera file (the journal's frame count when there is no
//   camera file that tells its length), the journal's cuts after that end left
//   out; the exporter points latest_take.json at the take;
// - the journal says "recovered", so the take is not recovered twice. A take
//   whose timelines could not be written keeps its journal as it was and is
//   tried again at the next start.
// Nothing is deleted. A take whose folder is locked (a running instance of
// the program records it) is left alone.
//
// Threads: a plain object without state between calls; recoverAll and
// recoverTake run on the calling thread (the start-up worker), touch only the
// files under the folder and the manifest, and log through Qt's message
// functions.
class TakeRecovery
{
public:
    // manifestFolder empty: the per-user application data folder (as the take's export).
    explicit TakeRecovery(QString manifestFolder = QString());

    // Journals of incomplete takes, oldest start first (so the newest take is
    // the one the manifest names in the end).
    static QStringList findIncompleteJournals(const QString &recordingFolder);

    // The outcome of every interrupted take; takes still being recorded
    // (by this or another running instance) are left out.
    QList<TakeRecoveryOutcome> recoverAll(const QString &recordingFolder) const;
    TakeRecoveryOutcome recoverTake(const QString &journalPath, const QString &recordingFolder) const;

    // The export a recovered take gets: its files, cuts and length (tests
    // compare it with a clean take's).
    static TimelineExportInput exportInput(const TakeJournalRecord &journal, const QString &takeFolder,
                                           const QString &recordingFolder, int64_t frames);

private:
    TimelineExporter m_exporter;
};
