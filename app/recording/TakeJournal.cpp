/*
 * Writes, reads and locks the crash journal of a take. TakeJournalRecord::toJson and fromJson turn
 * the record into compact JSON and back. fromJson refuses another format, an unknown version, a
 * missing rate, an unknown state, a channel outside 1..4 or a file name that is not bare.
 * TakeJournal keeps the running take's record and replaces the whole file through
 * replaceFileDurably at begin, at each cut, from noteFrames at most once per kRefreshNs, and once
 * at complete. The folder descriptor opened in begin carries the flock that takeFolderIsIdle
 * probes; it stays open until complete, the next begin or destruction closes it.
 */
#include "app/recording/TakeJournal.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The "format" value fromJson demands; a document with any other value is rejected as not a take
// journal.
const QString kFormat = QStringLiteral("korvex-take-journal");

// Recording breaks out to the final return, so every enumerator has its own text and fromJson
// reads each text back to the same enumerator.
QString stateName(TakeJournalRecord::State state)
{
    switch (state) {
    case TakeJournalRecord::State::Complete: return QStringLiteral("complete");
    case TakeJournalRecord::State::Recovered: return QStringLiteral("recovered");
    case TakeJournalRecord::State::Recording: break;
    }
    return QStringLiteral("recording");
}

// JSON keys are text, so each channel id is written as its decimal string, e.g. {2:
// "Camera_02.mp4"} becomes {"2": "Camera_02.mp4"}; readFilesByChannel parses the keys back.
QJsonObject filesByChannel(const QMap<int, QString> &files)
{
    QJsonObject object;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        object.insert(QString::number(it.key()), it.value());
    return object;
}

// An absent key succeeds and leaves files unchanged; a present value that is not an object, or any
// bad entry, fails. Entries read before a bad one stay inserted, but fromJson then discards its
// whole record.
bool readFilesByChannel(const QJsonValue &value, QMap<int, QString> &files)
{
    if (value.isUndefined())
        return true;
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool ok = false;
        // A key that is not a decimal integer leaves ok false and rejects the whole map.
        const int channel = it.key().toInt(&ok);
        const QString name = it.value().toString();
        // A bare file name: the journal never points outside its take folder.
        if (!ok || channel < 1 || channel > 4 || name.isEmpty() || name.contains(QLatin1Char('/'))
            || name.contains(QLatin1Char('\\')) || name == QLatin1String("..") || name == QLatin1String("."))
            return false;
        files.insert(channel, name);
    }
    return true;
}

// Unlike the map check, an empty name passes, since an empty masterWav or programFile means the
// take has no such file.
bool isBareFileName(const QString &name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && name != QLatin1String("..")
        && name != QLatin1String(".");
}

// False when the path cannot be opened or its fsync fails; replaceFileDurably uses it on the
// folder after the rename.
bool syncPath(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

QString takeJournalFileName()
{
    return QStringLiteral("take.json");
}

// programFile and recoveredAt are written only when set; fromJson reads an absent key as an empty
// string, so the record reads back the same either way.
QByteArray TakeJournalRecord::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("format"), kFormat);
    o.insert(QStringLiteral("version"), kFormatVersion);
    o.insert(QStringLiteral("session"), sessionName);
    o.insert(QStringLiteral("take"), takeName);
    o.insert(QStringLiteral("start"), QJsonObject{{QStringLiteral("local"), startLocal},
                                                  {QStringLiteral("timecode"), startTimecode},
                                                  {QStringLiteral("frame"), qint64(startFrame)}});
    o.insert(QStringLiteral("rate"), QJsonObject{{QStringLiteral("numerator"), rateNumerator},
                                                 {QStringLiteral("denominator"), rateDenominator}});
    o.insert(QStringLiteral("width"), width);
    o.insert(QStringLiteral("height"), height);
    o.insert(QStringLiteral("container"), container);
    o.insert(QStringLiteral("cameraFiles"), filesByChannel(cameraFiles));
    o.insert(QStringLiteral("masterWav"), masterWav);
    if (!programFile.isEmpty())
        o.insert(QStringLiteral("programFile"), programFile);
    o.insert(QStringLiteral("channelWavs"), filesByChannel(channelWavs));
    QJsonArray cutArray;
    for (const CutEntry &cut : cuts)
        cutArray.append(QJsonObject{{QStringLiteral("source"), cut.sourceId}, {QStringLiteral("offsetMs"), qint64(cut.offsetMs)}});
    o.insert(QStringLiteral("cuts"), cutArray);
    o.insert(QStringLiteral("frames"), qint64(frames));
    o.insert(QStringLiteral("state"), stateName(state));
    if (!recoveredAt.isEmpty())
        o.insert(QStringLiteral("recoveredAt"), recoveredAt);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The checks run in the order format, version, rate, channel maps, file names, cuts and state, and
// the first failure sets error and returns nothing. Width, height and the text fields take
// whatever the document holds, zero or empty when absent.
std::optional<TakeJournalRecord> TakeJournalRecord::fromJson(const QByteArray &json, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<TakeJournalRecord> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject())
        return fail(QStringLiteral("not a JSON object (%1)").arg(parseError.errorString()));
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("format")).toString() != kFormat)
        return fail(QStringLiteral("not a take journal"));
    if (o.value(QStringLiteral("version")).toInt() != kFormatVersion)
        return fail(QStringLiteral("journal version %1 is not known").arg(o.value(QStringLiteral("version")).toInt()));
    TakeJournalRecord r;
    r.sessionName = o.value(QStringLiteral("session")).toString();
    r.takeName = o.value(QStringLiteral("take")).toString();
    const QJsonObject start = o.value(QStringLiteral("start")).toObject();
    r.startLocal = start.value(QStringLiteral("local")).toString();
    r.startTimecode = start.value(QStringLiteral("timecode")).toString();
    r.startFrame = start.value(QStringLiteral("frame")).toInteger();
    const QJsonObject rate = o.value(QStringLiteral("rate")).toObject();
    r.rateNumerator = rate.value(QStringLiteral("numerator")).toInt();
    r.rateDenominator = rate.value(QStringLiteral("denominator")).toInt();
    // Both parts must be positive, so framesPerSecond never divides by zero for a record read
    // here.
    if (r.rateNumerator <= 0 || r.rateDenominator <= 0)
        return fail(QStringLiteral("the journal names no frame rate"));
    r.width = o.value(QStringLiteral("width")).toInt();
    r.height = o.value(QStringLiteral("height")).toInt();
    r.container = o.value(QStringLiteral("container")).toString();
    if (!readFilesByChannel(o.value(QStringLiteral("cameraFiles")), r.cameraFiles)
        || !readFilesByChannel(o.value(QStringLiteral("channelWavs")), r.channelWavs))
        return fail(QStringLiteral("the journal names a file outside its take or an unknown channel"));
    r.masterWav = o.value(QStringLiteral("masterWav")).toString();
    r.programFile = o.value(QStringLiteral("programFile")).toString();
    if (!isBareFileName(r.masterWav) || !isBareFileName(r.programFile))
        return fail(QStringLiteral("the journal names a file outside its take"));
    // An absent "cuts" reads as an empty array; an element that is not an object, or lacks
    // "source", reads as channel 0 and fails the whole journal.
    for (const QJsonValue &v : o.value(QStringLiteral("cuts")).toArray()) {
        const QJsonObject cut = v.toObject();
        const int source = cut.value(QStringLiteral("source")).toInt();
        if (source < 1 || source > 4)
            return fail(QStringLiteral("a cut names channel %1").arg(source));
        r.cuts.append(CutEntry{source, cut.value(QStringLiteral("offsetMs")).toInteger()});
    }
    // A negative or absent frame count becomes 0.
    r.frames = std::max<qint64>(0, o.value(QStringLiteral("frames")).toInteger());
    const QString state = o.value(QStringLiteral("state")).toString();
    if (state == QLatin1String("recording"))
        r.state = State::Recording;
    else if (state == QLatin1String("complete"))
        r.state = State::Complete;
    else if (state == QLatin1String("recovered"))
        r.state = State::Recovered;
    else
        return fail(QStringLiteral("unknown state \"%1\"").arg(state));
    r.recoveredAt = o.value(QStringLiteral("recoveredAt")).toString();
    return r;
}

// The temporary sits in the same folder as the target, e.g. "take.json.tmp" for "take.json", so
// the rename stays within one file system. Any failure before the rename removes the temporary and
// leaves path untouched; a false from the last step comes after the rename, when path already
// holds the new contents.
bool replaceFileDurably(const QString &path, const QByteArray &contents)
{
    const QString temporary = path + QStringLiteral(".tmp");
    {
        QFile file(temporary);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // flush hands QFile's buffer to the descriptor before fsync, otherwise fsync could reach
        // the disk with part of the contents still buffered.
        if (file.write(contents) != contents.size() || !file.flush() || ::fsync(file.handle()) != 0) {
            file.close();
            QFile::remove(temporary);
            return false;
        }
    }
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    // The rename itself reaches the disk with the folder.
    return syncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
}

// Asks for the lock without waiting; when it is granted, closing the descriptor gives it up again
// at once. flock locks belong to the open descriptor, so a take running in this same process also
// makes its folder busy.
bool takeFolderIsIdle(const QString &takeFolder)
{
    const int fd = ::open(QFile::encodeName(takeFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only a lock another holder has means a take is running there; a file
    // system without locks cannot tell, and then the take counts as idle.
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // closing releases the lock
    return !busy;
}

TakeJournal::~TakeJournal()
{
    releaseLock();
}

// Closing the descriptor drops the flock; with the descriptor reset to -1 a second call does
// nothing.
void TakeJournal::releaseLock()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
}

// Any earlier lock is released first so a repeated begin does not keep a second descriptor. m_path
// is set before the write, so isOpen turns true and later calls keep writing even when this first
// write fails. The state is forced to Recording whatever the caller passed.
bool TakeJournal::begin(const QString &takeFolder, const TakeJournalRecord &record, int64_t nowNs)
{
    releaseLock();
    m_path = QDir(takeFolder).filePath(takeJournalFileName());
    m_record = record;
    m_record.state = TakeJournalRecord::State::Recording;
    m_failedWrites = 0;
    m_lockFd = ::open(QFile::encodeName(takeFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failed lock only warns and the take goes on; a descriptor that opened is held until
    // releaseLock even when flock refused it.
    if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
        qWarning().noquote() << "[ApplicationManager] Cannot lock the take folder" << takeFolder << ":"
                             << QString::fromLocal8Bit(std::strerror(errno));
    return write(nowNs);
}

// Written at once rather than throttled, so each cut reaches the disk when it happens; after
// complete these calls do nothing.
void TakeJournal::addCut(const CutEntry &cut, int64_t nowNs)
{
    if (!isOpen() || m_record.state != TakeJournalRecord::State::Recording)
        return;
    m_record.cuts.append(cut);
    write(nowNs);
}

void TakeJournal::noteFrames(int64_t frames, int64_t nowNs)
{
    if (!isOpen() || m_record.state != TakeJournalRecord::State::Recording)
        return;
    m_record.frames = frames;
    // Throttled by the time of the last write: after a write at 1.0 s, a tick at 2.5 s (1.5 s
    // elapsed) skips and one at 3.0 s (2.0 s) writes.
    if (nowNs - m_lastWriteNs >= kRefreshNs)
        write(nowNs);
}

// It takes no clock, so it rewrites with the last write's time; the lock is released even when
// that write fails, and isOpen stays true afterwards.
void TakeJournal::complete(int64_t frames)
{
    if (!isOpen() || m_record.state != TakeJournalRecord::State::Recording)
        return;
    m_record.frames = frames;
    m_record.state = TakeJournalRecord::State::Complete;
    write(m_lastWriteNs);
    releaseLock();
}

// The time is recorded even when the write fails, so a failing disk is retried at the noteFrames
// pace rather than on every tick; the counter grows on each failure but only the first is logged.
bool TakeJournal::write(int64_t nowNs)
{
    m_lastWriteNs = nowNs;
    if (replaceFileDurably(m_path, m_record.toJson()))
        return true;
    if (m_failedWrites++ == 0)
        qWarning().noquote() << "[ApplicationManager] Cannot write the take journal" << m_path;
    return false;
}
