#pragma once

#include "export/CutEntry.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

// What a take's journal ("take.json" in the take folder) says about it: enough
// to finish the take's files and rebuild its timelines after the program died
// in the middle of it. File names are relative to the take folder, so a folder
// moved elsewhere still recovers.
struct TakeJournalRecord
{
    enum class State { Recording, Complete, Recovered };

    static constexpr int kFormatVersion = 1;

    QString sessionName;
    QString takeName;          // "Take_03"
    QString startLocal;        // local date and time of the start, ISO 8601 with milliseconds
    QString startTimecode;     // "10:31:02:10"
    int64_t startFrame = 0;    // the start as frames since midnight at the take's rate
    int rateNumerator = 30;
    int rateDenominator = 1;
    int width = 1920;
    int height = 1080;
    QString container = QStringLiteral("mp4");
    QMap<int, QString> cameraFiles; // channel id -> "Camera_01.mp4"
    QString programFile;            // "Program.mp4"; empty when the take records no program
    QString masterWav;              // "Master_Audio_Output.wav"; empty when none was opened
    QMap<int, QString> channelWavs; // channel id -> "Channel_02_Audio.wav"
    QList<CutEntry> cuts;           // as the take records them: ms since its start
    int64_t frames = 0;             // slots of the take's grid so far (the final count once complete)
    State state = State::Recording;
    QString recoveredAt;            // local date and time of the recovery, when recovered

    double framesPerSecond() const
    {
        return rateDenominator > 0 ? double(rateNumerator) / double(rateDenominator) : 0.0;
    }

    // Compact JSON, keys in alphabetical order.
    QByteArray toJson() const;
    // Nothing, with `error` set, for a document that is no journal of ours
    // or that names a state, rate or channel it cannot have.
    static std::optional<TakeJournalRecord> fromJson(const QByteArray &json, QString *error = nullptr);
};

QString takeJournalFileName();

// Replaces `path` by `contents` so that a reader (or a crash) only ever finds
// the old or the new file whole: a temporary file beside it is written and
// synced, renamed over it, and the folder is synced. False when any step fails
// (the old file then stays as it was).
bool replaceFileDurably(const QString &path, const QByteArray &contents);

// The journal of the running take. The take (RecordingSession) opens it once
// its files are open, adds each cut as it happens, passes the frame count on
// every clock tick (the journal rewrites itself when kRefreshNs has passed
// since its last write) and completes it at a clean stop. Each write replaces
// the file whole (replaceFileDurably), so the journal on disk is always one
// the take wrote completely. While a take runs the journal holds a lock on
// the take folder (released by the system when the process dies, even when it
// is killed), so another instance of the program never recovers a take that
// is still being recorded.
//
// Threads: the GUI thread only (the take's thread); it touches nothing else.
class TakeJournal
{
public:
    static constexpr int64_t kRefreshNs = 2'000'000'000;

    TakeJournal() = default;
    ~TakeJournal();
    TakeJournal(const TakeJournal &) = delete;
    TakeJournal &operator=(const TakeJournal &) = delete;

    // Writes the first journal of a take into takeFolder; false (with a
    // warning) when it cannot be written; the take records all the same.
    bool begin(const QString &takeFolder, const TakeJournalRecord &record, int64_t nowNs);
    void addCut(const CutEntry &cut, int64_t nowNs);
    void noteFrames(int64_t frames, int64_t nowNs);
    // The take stopped cleanly with `frames` on its grid: the journal says
    // "complete" and the folder lock is released.
    void complete(int64_t frames);

    bool isOpen() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    const TakeJournalRecord &record() const { return m_record; }
    // Writes that failed this take (each one logged when it is the first).
    int failedWrites() const { return m_failedWrites; }

private:
    bool write(int64_t nowNs);
    void releaseLock();

    QString m_path;
    TakeJournalRecord m_record;
    int64_t m_lastWriteNs = 0;
    int m_failedWrites = 0;
    int m_lockFd = -1;
};

// The take folder lock the running take holds: true unless another holder
// has it (a live take records there); a lock taken to ask is released again.
// A folder that cannot be opened is not idle.
bool takeFolderIsIdle(const QString &takeFolder);
