#include "app/recording/TakeRecovery.h"

#include "audio/WavRepair.h"
#include "encoding/libav/VideoFileSize.h"
#include "encoding/mp4/CutOffRecovery.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rounded to the nearest millisecond, e.g. 90 frames at 29.97 fps gives 3003 ms; a rate of 0 or
// below gives 0.
int64_t durationMsOf(int64_t frames, double fps)
{
    return fps > 0.0 ? std::llround(double(frames) * 1000.0 / fps) : 0;
}

// The repair functions take std::string paths, so the path is put into the file system's encoding.
std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Case-insensitive, so "Camera_01.MOV" is repaired while MKV or TS files are kept as recorded.
bool isIsoMediaFile(const QString &name)
{
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix == QLatin1String("mp4") || suffix == QLatin1String("mov");
}

// A file that cannot be opened and a document fromJson refuses both give nothing, each with its
// own error text.
std::optional<TakeJournalRecord> readJournal(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read its journal");
        return std::nullopt;
    }
    return TakeJournalRecord::fromJson(file.readAll(), error);
}

} // namespace

QString TakeRecoveryOutcome::notice() const
{
    if (!recovered)
        return QStringLiteral("Take %1 could not be recovered: %2").arg(label, reason);
    QString text = QStringLiteral("Recovered take %1 after an interruption: %2 s, %3 cut(s), timelines rebuilt")
                       .arg(label, QString::number(double(durationMs) / 1000.0, 'f', 1))
                       .arg(cuts);
    if (!problems.isEmpty())
        text += QStringLiteral(" (%1)").arg(problems.join(QStringLiteral("; ")));
    return text;
}

TakeRecovery::TakeRecovery(QString manifestFolder) : m_exporter(std::move(manifestFolder)) {}

// A journal fromJson refuses is still listed, with an empty start that sorts before every other,
// so recoverTake reports it. The start text is local ISO 8601 time with milliseconds, so comparing
// it as text orders by time; stable_sort keeps the folder-name order for equal starts.
QStringList TakeRecovery::findIncompleteJournals(const QString &recordingFolder)
{
    struct Found
    {
        QString path;
        QString start;
    };
    QList<Found> found;
    const QDir root(recordingFolder);
    for (const QString &session : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir sessionDir(root.filePath(session));
        for (const QString &take : sessionDir.entryList({QStringLiteral("Take_*")}, QDir::Dirs | QDir::NoDotAndDotDot,
                                                        QDir::Name)) {
            const QString journal = QDir(sessionDir.filePath(take)).filePath(takeJournalFileName());
            if (!QFileInfo::exists(journal))
                continue;
            QString error;
            const auto record = readJournal(journal, &error);
            // An unreadable journal is reported by recoverTake, in start order with the rest.
            if (record && record->state != TakeJournalRecord::State::Recording)
                continue;
            found.append({journal, record ? record->startLocal : QString()});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.start < b.start; });
    QStringList paths;
    for (const Found &f : found)
        paths << f.path;
    return paths;
}

// Takes are recovered one after another in start order; an outcome flagged stillRecording is
// dropped, and every other one, recovered or not, is returned.
QList<TakeRecoveryOutcome> TakeRecovery::recoverAll(const QString &recordingFolder) const
{
    QList<TakeRecoveryOutcome> outcomes;
    for (const QString &journal : findIncompleteJournals(recordingFolder)) {
        TakeRecoveryOutcome outcome = recoverTake(journal, recordingFolder);
        if (!outcome.stillRecording)
            outcomes.append(std::move(outcome));
    }
    return outcomes;
}

// Each file name is joined to takeFolder. videoFileSizes receives only sizes that could be read
// and differ from the journal's width and height.
TimelineExportInput TakeRecovery::exportInput(const TakeJournalRecord &journal, const QString &takeFolder,
                                              const QString &recordingFolder, int64_t frames)
{
    const QDir folder(takeFolder);
    TimelineExportInput in;
    in.sessionName = journal.sessionName;
    in.recordingPath = recordingFolder;
    in.takeFolder = takeFolder;
    for (auto it = journal.cameraFiles.cbegin(); it != journal.cameraFiles.cend(); ++it) {
        in.videoFilePaths.insert(it.key(), folder.filePath(it.value()));
        // A file that kept its camera's own pictures has the camera's size.
        const QSize size = videoFileSize(folder.filePath(it.value()));
        if (size.isValid() && size != QSize(journal.width, journal.height))
            in.videoFileSizes.insert(it.key(), size);
    }
    for (auto it = journal.channelWavs.cbegin(); it != journal.channelWavs.cend(); ++it)
        in.audioFilePaths.insert(it.key(), folder.filePath(it.value()));
    if (!journal.masterWav.isEmpty())
        in.masterWavPath = folder.filePath(journal.masterWav);
    if (!journal.programFile.isEmpty())
        in.programFilePath = folder.filePath(journal.programFile);
    in.startTimecode = journal.startTimecode;
    in.sequenceFps = journal.framesPerSecond();
    in.sequenceWidth = journal.width;
    in.sequenceHeight = journal.height;
    // E.g. 300 frames at 30 fps gives 10000 ms; zero frames gives 0, which is raised to 1000 ms.
    int64_t duration = durationMsOf(frames, in.sequenceFps);
    if (duration < 1)
        duration = 1000; // as a clean stop of an empty take
    in.durationMs = duration;
    // The program up to the end of the files: cuts at or after it never showed.
    for (const CutEntry &cut : journal.cuts) {
        // The first cut is always kept, even past the end, so a journal with cuts never yields a
        // timeline without one; with cuts at 0, 5000 and 12000 ms and 10000 ms of files, the first
        // two are kept.
        if (cut.offsetMs < duration || in.cuts.isEmpty())
            in.cuts.append(cut);
    }
    return in;
}

// The label starts as the session folder and take folder names and becomes the journal's session
// and take once both are set. fail logs a warning and returns out with recovered false.
TakeRecoveryOutcome TakeRecovery::recoverTake(const QString &journalPath, const QString &recordingFolder) const
{
    TakeRecoveryOutcome out;
    out.journalPath = journalPath;
    out.takeFolder = QFileInfo(journalPath).absolutePath();
    const QDir folder(out.takeFolder);
    out.label = QFileInfo(QFileInfo(out.takeFolder).absolutePath()).fileName() + QLatin1Char('/')
        + QFileInfo(out.takeFolder).fileName();
    const auto fail = [&out](const QString &reason) {
        out.reason = reason;
        qWarning().noquote() << "[ApplicationManager]" << out.notice();
        return out;
    };

    QString error;
    const auto journal = readJournal(journalPath, &error);
    if (!journal)
        return fail(QStringLiteral("its journal cannot be read (%1)").arg(error));
    // A complete or recovered journal is returned with its reason but without a warning.
    if (journal->state != TakeJournalRecord::State::Recording) {
        out.reason = QStringLiteral("it is complete");
        return out;
    }
    if (!journal->sessionName.isEmpty() && !journal->takeName.isEmpty())
        out.label = journal->sessionName + QLatin1Char('/') + journal->takeName;
    // Checked before any file is touched, so the files of a take still running are never
    // rewritten.
    if (!takeFolderIsIdle(out.takeFolder)) {
        out.stillRecording = true;
        out.reason = QStringLiteral("it is still being recorded");
        qDebug().noquote() << "[ApplicationManager] Take" << out.label << "is being recorded: not recovered";
        return out;
    }
    qDebug().noquote() << "[ApplicationManager] Recovering the interrupted take" << out.takeFolder;

    // What the timelines may name: the files that hold something.
    TakeJournalRecord kept = *journal;
    kept.cameraFiles.clear();
    kept.programFile.clear();
    kept.channelWavs.clear();
    kept.masterWav.clear();
    // Stays at the maximum when no MP4 or MOV camera gave a frame count; files kept as they are
    // never shorten the timelines.
    int64_t shortest = std::numeric_limits<int64_t>::max();
    for (auto it = journal->cameraFiles.cbegin(); it != journal->cameraFiles.cend(); ++it) {
        const QString path = folder.filePath(it.value());
        if (!QFileInfo::exists(path)) {
            out.problems << QStringLiteral("%1 is missing").arg(it.value());
            continue;
        }
        if (!isIsoMediaFile(it.value())) {
            kept.cameraFiles.insert(it.key(), it.value()); // plays as it is
            continue;
        }
        const Mp4::CutOffRecovery r = Mp4::recoverCutOffFile(nativePath(path));
        // A cut-off end set aside is reported even when the recovery then fails.
        if (!r.partialPath.empty())
            out.setAside << QString::fromStdString(r.partialPath);
        // A file that recovered with no video frame is left out like a failed one.
        if (!r.ok || r.videoFrames <= 0) {
            out.problems << QStringLiteral("%1: %2").arg(
                it.value(), r.ok ? QStringLiteral("no video frame") : QString::fromStdString(r.error));
            continue;
        }
        qDebug().noquote() << "[ApplicationManager]" << it.value()
                           << (r.wasRegular ? "was already complete with" : "finalized with") << r.videoFrames
                           << "frames" << (r.setAsideBytes ? QStringLiteral("; its cut-off end (%1 bytes) is kept in %2")
                                                                     .arg(r.setAsideBytes)
                                                                     .arg(QString::fromStdString(r.partialPath))
                                                               : QString());
        kept.cameraFiles.insert(it.key(), it.value());
        shortest = std::min<int64_t>(shortest, r.videoFrames);
    }
    // The program file is completed the same way; the timelines do not need it.
    if (!journal->programFile.isEmpty()) {
        const QString &name = journal->programFile;
        const QString path = folder.filePath(name);
        if (!QFileInfo::exists(path)) {
            out.problems << QStringLiteral("%1 is missing").arg(name);
        } else if (!isIsoMediaFile(name)) {
            kept.programFile = name;
        } else {
            const Mp4::CutOffRecovery r = Mp4::recoverCutOffFile(nativePath(path));
            if (!r.partialPath.empty())
                out.setAside << QString::fromStdString(r.partialPath);
            if (r.ok && r.videoFrames > 0)
                kept.programFile = name;
            else
                out.problems << QStringLiteral("%1: %2").arg(
                    name, r.ok ? QStringLiteral("no video frame") : QString::fromStdString(r.error));
        }
    }
    // Returns whether the header is usable; a header rewritten is only logged, and one already
    // right changes nothing.
    const auto repairWav = [&](const QString &name) {
        const WavRepair::Result r = WavRepair::repairHeader(nativePath(folder.filePath(name)));
        if (!r.ok)
            out.problems << QStringLiteral("%1: %2").arg(name, QString::fromStdString(r.error));
        else if (r.changed)
            qDebug().noquote() << "[ApplicationManager]" << name << "now states its" << qint64(r.sampleFrames)
                               << "sample frames";
        return r.ok;
    };
    if (!journal->masterWav.isEmpty() && repairWav(journal->masterWav))
        kept.masterWav = journal->masterWav;
    for (auto it = journal->channelWavs.cbegin(); it != journal->channelWavs.cend(); ++it) {
        if (repairWav(it.value()))
            kept.channelWavs.insert(it.key(), it.value());
    }
    // Channel WAVs or a program file alone are not enough: at least one camera file or the master
    // WAV must remain.
    if (kept.cameraFiles.isEmpty() && kept.masterWav.isEmpty())
        return fail(out.problems.isEmpty() ? QStringLiteral("it holds no recorded file")
                                           : out.problems.join(QStringLiteral("; ")));

    out.frames = shortest != std::numeric_limits<int64_t>::max() ? shortest : journal->frames;
    const TimelineExportInput input = exportInput(kept, out.takeFolder, recordingFolder, out.frames);
    out.durationMs = input.durationMs;
    out.cuts = int(input.cuts.size());
    // The journal cuts that exportInput left out past the end of the files.
    out.cutsDropped = int(journal->cuts.size()) - out.cuts;
    // QMap order lists the cameras by channel id; the master WAV is listed before the channel
    // WAVs.
    for (const QString &path : input.videoFilePaths)
        out.cameraFiles << QFileInfo(path).fileName();
    if (!input.masterWavPath.isEmpty())
        out.audioFiles << QFileInfo(input.masterWavPath).fileName();
    for (const QString &path : input.audioFilePaths)
        out.audioFiles << QFileInfo(path).fileName();

    out.timelines = m_exporter.exportTake(input);
    // Both timelines must be written; otherwise the journal is left as it was and the take is
    // tried again at the next start.
    if (!out.timelines.premiereWritten || !out.timelines.davinciWritten)
        return fail(QStringLiteral("its timelines cannot be written in %1").arg(out.takeFolder));

    // Built from the journal as read, not from kept, so the marked journal still names every file,
    // those left out included.
    TakeJournalRecord done = *journal;
    done.state = TakeJournalRecord::State::Recovered;
    done.recoveredAt = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    // When this fails the take is still reported recovered, but its journal keeps saying
    // "recording" and the next scan finds it again.
    if (!replaceFileDurably(journalPath, done.toJson()))
        out.problems << QStringLiteral("its journal cannot be marked recovered");
    out.recovered = true;
    qDebug().noquote() << "[ApplicationManager]" << out.notice();
    return out;
}
