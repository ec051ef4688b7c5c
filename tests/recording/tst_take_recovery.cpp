/*
 * Tests crash recovery of recording takes. initTestCase records one fragmented camera file with
 * the real encoder and makes a finalized copy, and every later test depends on those two files.
 * Each test copies them into a scratch folder and cuts them at chosen box boundaries, or writes
 * WAVs with stale headers and hand-made journals. It then checks what the journal, WAV repair, MP4
 * cut-off recovery and whole-take recovery produce. topLevel and ofType find the box offsets that
 * pick the cut points. snapshot hashes folders to prove that a failed or repeated run changed
 * nothing.
 */
#include "../encoding/MediaProbe.h"
#include "../support/ProgramAudio.h"
#include "app/recording/TakeJournal.h"
#include "app/recording/TakeRecovery.h"
#include "audio/BroadcastWav.h"
#include "audio/WavRepair.h"
#include "audio/WavWriter.h"
#include "encoding/libav/LibavEncoder.h"
#include "encoding/mp4/CutOffRecovery.h"
#include "encoding/mp4/Mp4Finalizer.h"
#include "export/TimelineXmlWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

extern "C" {
#include <libavutil/log.h>
}

// Recovery of takes a crash left behind, over small fixtures: camera files
// written by the real encoder as fragments and cut off where a kill would cut
// them, WAV files whose header the kill left stale, and journals with cuts.
namespace {

// The later counts rely on this ratio. initTestCase checks for 90 / 30 = 3 moof boxes, and a file
// cut in its last fragment must keep 2 × 30 = 60 frames.
constexpr int kFrames = 90;         // three fragments of 30 frames
constexpr int kFramesPerFragment = 30;

// One top-level box found by topLevel: its four-character type, where it starts in the bytes, and
// its whole length including the 8-byte header.
struct BoxAt
{
    QByteArray type;
    qint64 offset = 0;
    qint64 size = 0;
};

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened yields an empty array, so a missing file compares equal to an
    // empty one.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    // Truncate lets a shorter cut replace the longer content. The result is true only when every
    // byte was written.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The whole top-level boxes at the start of the bytes.
QList<BoxAt> topLevel(const QByteArray &b)
{
    // Only sizes from 8 up to the bytes that remain are accepted. The ISO BMFF forms 0 (to end of
    // file) and 1 (64-bit size) therefore end the walk, as does a box cut short. A file cut 5
    // bytes into its last moof lists only the boxes before that moof.
    QList<BoxAt> boxes;
    qint64 pos = 0;
    while (b.size() - pos >= 8) {
        const auto *p = reinterpret_cast<const uchar *>(b.constData() + pos);
        // Box sizes are stored big-endian in the first four bytes of the header.
        const qint64 size = qint64(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]);
        if (size < 8 || size > b.size() - pos)
            break;
        // The type is the four bytes that follow the size.
        boxes.append({b.mid(pos + 4, 4), pos, size});
        pos += size;
    }
    return boxes;
}

QList<BoxAt> ofType(const QList<BoxAt> &boxes, const char *type)
{
    // File order is kept, so first() and last() mean the first and last fragment or media box.
    QList<BoxAt> out;
    for (const BoxAt &b : boxes) {
        if (b.type == type)
            out.append(b);
    }
    return out;
}

// kFrames frames at 30 fps with a key frame every second and the program
// audio beside them (as a take's camera files carry it), left fragmented
// (the encoder's own finalizing is off): what a take writes until its stop.
bool recordFragmented(const QString &path)
{
    EncoderSettings s;
    s.outputPath = path.toStdWString();
    s.width = 160;
    s.height = 120;
    s.keyframeIntervalSec = 1;
    s.bFrames = 2;
    s.audioSampleRate = 48000;
    s.audioChannels = 2;
    LibavEncoder encoder;
    // Finalizing stays off, so the file keeps the fragments and the trailing index that a kill
    // before the stop would leave.
    encoder.setFinalizeAtStop(false);
    if (!encoder.open(s))
        return false;
    for (int i = 0; i < kFrames; ++i) {
        // The first channel shifts by 7 per frame modulo 251, so consecutive frames differ.
        std::vector<uint8_t> px(size_t(160) * 120 * 4, 255);
        for (size_t p = 0; p < px.size(); p += 4)
            px[p] = uint8_t((p / 4 + size_t(i) * 7) % 251);
        encoder.pushFrame(VideoFrame::fromPixels(std::move(px), 160, 120, i));
        // 1600 stereo frames per video frame is 48000 / 30, so the audio lasts exactly as long as
        // the video. The samples form a 96-step ramp from -0.5.
        std::vector<float> tone(size_t(1600) * 2);
        for (size_t n = 0; n < tone.size(); ++n)
            tone[n] = float((n / 2 + size_t(i) * 1600) % 96) / 96.0f - 0.5f;
        encoder.pushAudio(tone.data(), 1600);
        // Waits until all but the last 10 pushed frames are encoded or dropped, which keeps the
        // backlog near 10 frames. Counting drops keeps a dropped frame from stalling the loop, and
        // max(0, …) covers the first 10 pushes.
        while (encoder.stats().framesEncoded + encoder.stats().framesDropped < int64_t(std::max(0, i - 10)))
            QTest::qWait(1);
    }
    encoder.stop();
    // Succeeds only if all 90 frames were encoded and none was dropped.
    return encoder.stats().framesEncoded == int64_t(kFrames);
}

// The same labels feed every header, so the bext and iXML chunks always have the same size.
// wavHeaderRepair and takeIsRecoveredOnceFromItsJournal depend on that to find the data chunk.
BroadcastWavLabels labels()
{
    BroadcastWavLabels l;
    l.project = "Interview";
    l.take = "Take_01";
    l.channel = "Master";
    return l;
}

std::vector<uint8_t> broadcastChunks()
{
    std::vector<uint8_t> chunks = BroadcastWav::bextChunk(labels(), 48000, 2);
    const std::vector<uint8_t> ixml = BroadcastWav::ixmlChunk(labels(), 48000, 2);
    // The iXML chunk follows the bext chunk. Their combined size, added to
    // WavWriter::kHeaderBytes, is where the samples begin.
    chunks.insert(chunks.end(), ixml.begin(), ixml.end());
    return chunks;
}

// A Broadcast WAV whose header states `statedFrames` stereo frames while
// `frames` follow, then `strayBytes` of a frame cut in half.
QByteArray wavBytes(quint64 statedFrames, quint64 frames, int strayBytes)
{
    // 4 bytes per stereo frame. For example, wavBytes(48000, 72000, 3) gives a header stating
    // 192000 data bytes, followed by 288003 bytes.
    const std::vector<uint8_t> h = WavWriter::header(statedFrames * 4, 48000, 2, broadcastChunks());
    QByteArray bytes(reinterpret_cast<const char *>(h.data()), qsizetype(h.size()));
    QByteArray data(qsizetype(frames * 4 + quint64(strayBytes)), '\0');
    // The samples follow a non-zero pattern, so a byte moved or overwritten by repair would show
    // in the comparison.
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 13 % 256);
    return bytes + data;
}

// Reads little-endian, as RIFF sizes are stored. There is no bounds check, so callers pass an
// offset with four bytes behind it.
quint32 le32At(const QByteArray &b, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// Name, size and hash of every file under a folder (and the manifest folder).
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    // Maps each file name directly in the folder to the SHA-1 of its bytes; a change in size also
    // changes the hash. Hidden files count, subfolders do not, and a missing folder gives an empty
    // map.
    QMap<QString, QByteArray> files;
    QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names)
        files.insert(name, QCryptographicHash::hash(readAll(dir.filePath(name)), QCryptographicHash::Sha1));
    return files;
}

QJsonObject journalObject(const QString &path)
{
    // Unreadable or invalid JSON yields an empty object, so the value() lookups then return
    // defaults.
    return QJsonDocument::fromJson(readAll(path)).object();
}

} // namespace

class TestTakeRecovery : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set in initTestCase, and shared read-only by every test, which copies them before cutting
    // anything.
    QString m_fragmented; // whole, with its fragment index
    QString m_regular;    // the same, finalized

    QString copyOf(const QString &source, const QString &path)
    {
        // The parent folders are made first, and any old target is removed because QFile::copy
        // does not overwrite. An empty result means failure, which callers test with isEmpty.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        return QFile::copy(source, path) ? path : QString();
    }

    // A take folder <root>/Interview/Take_01 with a journal of `state`.
    TakeJournalRecord journal(const QList<CutEntry> &cuts) const
    {
        // Both cameras, the master and channel 3 are listed, and each cut is a source number with
        // an offset in milliseconds.
        TakeJournalRecord r;
        r.sessionName = QStringLiteral("Interview");
        r.takeName = QStringLiteral("Take_01");
        r.startLocal = QStringLiteral("2026-12-13T10:00:00.000");
        r.startTimecode = QStringLiteral("10:00:00:00");
        // 10 × 3600 × 30 = 1,080,000 frames, which matches the 10:00:00:00 start timecode at 30
        // fps.
        r.startFrame = 10 * 3600 * 30;
        r.width = 160;
        r.height = 120;
        r.cameraFiles = {{1, QStringLiteral("Camera_01.mp4")}, {2, QStringLiteral("Camera_02.mp4")}};
        r.masterWav = QStringLiteral("Master_Audio_Output.wav");
        r.channelWavs = {{3, QStringLiteral("Channel_03_Audio.wav")}};
        r.cuts = cuts;
        // The whole-take test expects 60 frames, not this 75, so the frame count checked there
        // follows the camera files.
        r.frames = 75; // the journal's last note, behind the files
        return r;
    }

private slots:
    void initTestCase()
    {
        // Hides libav messages below errors, which the cut files would otherwise produce.
        av_log_set_level(AV_LOG_ERROR);
        QVERIFY(m_dir.isValid());
        m_fragmented = m_dir.filePath(QStringLiteral("fragmented.mp4"));
        QVERIFY(recordFragmented(m_fragmented));
        // Without exactly three fragments, the cut points chosen later would land in the wrong
        // boxes.
        QCOMPARE(ofType(topLevel(readAll(m_fragmented)), "moof").size(), kFrames / kFramesPerFragment);
        m_regular = copyOf(m_fragmented, m_dir.filePath(QStringLiteral("regular.mp4")));
        // The finalized copy backs the "regular" row of cameraFileRecovery.
        QVERIFY(Mp4::finalizeFragmentedFile(m_regular.toStdString()).ok);
    }

    // The journal on disk after each step of a take, and the folder lock.
    void journalFollowsTheTake()
    {
        const QString folder = m_dir.filePath(QStringLiteral("journal/Take_01"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(QStringLiteral("take.json"));
        TakeJournal j;
        TakeJournalRecord r = journal({{1, 0}});
        r.frames = 0;
        // The times show that frame notes are throttled from the last write. 3.5e9 is 1.9e9 after
        // the cut written at 1.6e9 and is not saved; 3.6e9 is 2.0e9 after it and is saved.
        QVERIFY(j.begin(folder, r, 1'000'000'000));
        QCOMPARE(journalObject(path).value("state").toString(), QStringLiteral("recording"));
        QCOMPARE(journalObject(path).value("rate").toObject().value("numerator").toInt(), 30);
        QCOMPARE(journalObject(path).value("cameraFiles").toObject().value("2").toString(),
                 QStringLiteral("Camera_02.mp4"));
        // An open journal keeps the folder from reading as idle.
        QVERIFY(!takeFolderIsIdle(folder));

        // A cut is on disk at once; frames only every two seconds.
        j.noteFrames(10, 1'500'000'000);
        QCOMPARE(journalObject(path).value("frames").toInteger(), qint64(0));
        // Writing the cut also saves the pending frame count of 10, which the check three lines
        // below shows.
        j.addCut({2, 700}, 1'600'000'000);
        QJsonArray cuts = journalObject(path).value("cuts").toArray();
        QCOMPARE(cuts.size(), 2);
        QCOMPARE(cuts[1].toObject().value("source").toInt(), 2);
        QCOMPARE(cuts[1].toObject().value("offsetMs").toInteger(), qint64(700));
        QCOMPARE(journalObject(path).value("frames").toInteger(), qint64(10));
        j.noteFrames(40, 3'500'000'000);
        QCOMPARE(journalObject(path).value("frames").toInteger(), qint64(10));
        j.noteFrames(50, 3'600'000'000);
        QCOMPARE(journalObject(path).value("frames").toInteger(), qint64(50));

        // Completing saves the final count of 61 whatever the throttle, and afterwards the folder
        // reads as idle.
        j.complete(61);
        QCOMPARE(journalObject(path).value("state").toString(), QStringLiteral("complete"));
        QCOMPARE(journalObject(path).value("frames").toInteger(), qint64(61));
        QVERIFY(takeFolderIsIdle(folder));
        // A completed journal takes nothing more.
        j.addCut({1, 3000}, 4'000'000'000);
        QCOMPARE(journalObject(path).value("cuts").toArray().size(), 2);
        // No take.json.tmp remains beside the journal once it is complete.
        QVERIFY(!QFileInfo::exists(path + ".tmp"));

        // A round trip through fromJson must give back the cuts, channels, start frame and state
        // that were written.
        const auto back = TakeJournalRecord::fromJson(readAll(path));
        QVERIFY(back);
        QCOMPARE(back->cuts, (QList<CutEntry>{{1, 0}, {2, 700}}));
        QCOMPARE(back->channelWavs, r.channelWavs);
        QCOMPARE(back->startFrame, r.startFrame);
        QVERIFY(back->state == TakeJournalRecord::State::Complete);
    }

    void journalRefusesWhatItCannotHold_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // Each row swaps one key of an otherwise valid journal for a value that fromJson must
        // refuse.
        QTest::newRow("other document") << "format" << QJsonValue("something-else");
        QTest::newRow("newer version") << "version" << QJsonValue(2);
        QTest::newRow("file outside the take") << "cameraFiles" << QJsonValue(QJsonObject{{"1", "../../etc/passwd"}});
        QTest::newRow("unknown channel") << "channelWavs" << QJsonValue(QJsonObject{{"7", "Channel_07_Audio.wav"}});
        QTest::newRow("master outside the take") << "masterWav" << QJsonValue("/tmp/x.wav");
        QTest::newRow("cut to channel 5") << "cuts" << QJsonValue(QJsonArray{QJsonObject{{"source", 5}, {"offsetMs", 0}}});
        QTest::newRow("unknown state") << "state" << QJsonValue("paused");
        QTest::newRow("no rate") << "rate" << QJsonValue(QJsonObject{});
    }

    void journalRefusesWhatItCannotHold()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject o = QJsonDocument::fromJson(journal({{1, 0}}).toJson()).object();
        // The unchanged document is checked first, so a refusal below can only come from the one
        // swapped key.
        QVERIFY(TakeJournalRecord::fromJson(QJsonDocument(o).toJson()));
        o.insert(key, value);
        QString error;
        QVERIFY(!TakeJournalRecord::fromJson(QJsonDocument(o).toJson(), &error));
        // A refusal must also fill in the error text.
        QVERIFY(!error.isEmpty());
    }

    // Where the kill cut the camera file, and what recovery makes of it.
    void cameraFileRecovery_data()
    {
        QTest::addColumn<QString>("cut");
        QTest::addColumn<int>("frames"); // -1: the file cannot be recovered and stays as it was
        QTest::addColumn<bool>("setAside");
        // A cut anywhere in the third fragment keeps the first two fragments, 60 frames, and sets
        // the rest aside.
        QTest::newRow("mid-way through the last fragment's media") << "last mdat middle" << 2 * kFramesPerFragment << true;
        QTest::newRow("inside the last fragment's box header") << "last moof header" << 2 * kFramesPerFragment << true;
        QTest::newRow("right after the last fragment's moof") << "last moof end" << 2 * kFramesPerFragment << true;
        // A cut in the index leaves all three fragments whole, so 90 frames are kept while the cut
        // index is set aside.
        QTest::newRow("inside the fragment index") << "mfra middle" << kFrames << true;
        QTest::newRow("whole, with its fragment index") << "none" << kFrames << false;
        // A cut inside the first media box leaves no complete fragment to keep.
        QTest::newRow("inside the first fragment") << "first mdat middle" << -1 << false;
        QTest::newRow("already regular") << "regular" << kFrames << false;
        // A stop's own finalizing killed half-way (after its 1st, 2nd or 3rd write).
        QTest::newRow("finalizing killed after dropping the index") << "finalizing 1" << kFrames << false;
        QTest::newRow("finalizing killed after appending its movie box") << "finalizing 2" << kFrames << false;
        QTest::newRow("finalizing killed after enabling its movie box") << "finalizing 3" << kFrames << false;
    }

    void cameraFileRecovery()
    {
        QFETCH(QString, cut);
        QFETCH(int, frames);
        QFETCH(bool, setAside);
        // Each row gets its own file, named from its tag with spaces replaced.
        const QString path = m_dir.filePath(QStringLiteral("cut/%1.mp4").arg(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(!copyOf(cut == "regular" ? m_regular : m_fragmented, path).isEmpty());
        const QByteArray whole = readAll(path);
        const QList<BoxAt> boxes = topLevel(whole);
        const QList<BoxAt> moofs = ofType(boxes, "moof");
        const QList<BoxAt> mdats = ofType(boxes, "mdat");
        // "none", "regular" and the finalizing rows keep the whole file.
        qint64 at = whole.size();
        if (cut == "last mdat middle")
            at = mdats.last().offset + mdats.last().size / 2;
        else if (cut == "last moof header")
            at = moofs.last().offset + 5;
        else if (cut == "last moof end")
            at = moofs.last().offset + moofs.last().size;
        else if (cut == "mfra middle")
            at = ofType(boxes, "mfra").first().offset + 10;
        else if (cut == "first mdat middle")
            at = mdats.first().offset + mdats.first().size / 2;
        QVERIFY(writeAll(path, whole.left(at)));
        if (cut.startsWith("finalizing ")) {
            // mid(11) skips "finalizing " and leaves the write count.
            QVERIFY(!Mp4::finalizeFragmentedFile(path.toStdString(), cut.mid(11).toInt()).ok);
            QCOMPARE(MediaProbe::frameCount(path), kFrames); // it plays meanwhile
        }
        const QByteArray killed = readAll(path);

        const Mp4::CutOffRecovery r = Mp4::recoverCutOffFile(path.toStdString());
        if (frames < 0) {
            QVERIFY(!r.ok);
            QVERIFY(!r.error.empty());
            // A failed recovery leaves the bytes as they were and writes no .partial file.
            QCOMPARE(readAll(path), killed); // left exactly as it was
            QVERIFY(!QFileInfo::exists(path + ".partial"));
            return;
        }
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(r.videoFrames, int64_t(frames));
        QCOMPARE(r.wasRegular, cut == "regular");
        QCOMPARE(MediaProbe::frameCount(path), frames);
        // The program audio of the kept fragments plays too, as long as their
        // video: a fragment closes at a video key frame, and the audio written
        // with it may end up to a few AAC frames earlier (what the muxer still
        // interleaves goes with the next fragment), never later than an AAC frame.
        const int64_t audioFrames = int64_t(ProgramAudio::decode(path).size() / 2);
        // Decoded samples are interleaved stereo, hence the division by 2. For 60 frames, video as
        // audio is 96000, and 91200 to 98048 audio frames are accepted.
        const int64_t videoAsAudio = int64_t(frames) * 1600;
        QVERIFY2(audioFrames >= videoAsAudio - 4800 && audioFrames <= videoAsAudio + 2048,
                 qPrintable(QStringLiteral("%1 audio frames for %2 video frames").arg(audioFrames).arg(frames)));
        // A file that is already regular is not rewritten.
        if (cut == "regular")
            QCOMPARE(readAll(path), killed);
        // Nothing is lost: the kept fragments are the file's first bytes and
        // the cut-off end lies beside it.
        QCOMPARE(QFileInfo::exists(path + ".partial"), setAside);
        if (setAside) {
            const QByteArray tail = readAll(path + ".partial");
            QCOMPARE(qint64(r.setAsideBytes), qint64(tail.size()));
            // The .partial file holds exactly the last bytes of the killed file, and setAsideBytes
            // reports its size.
            QCOMPARE(killed.right(tail.size()), tail);
            QVERIFY(tail.size() > 0);
        }
        // A second run finds a regular file and leaves it alone.
        const QByteArray recovered = readAll(path);
        // The second run must report wasRegular with the same frame count and leave the bytes as
        // they are.
        const Mp4::CutOffRecovery again = Mp4::recoverCutOffFile(path.toStdString());
        QVERIFY(again.ok && again.wasRegular);
        QCOMPARE(again.videoFrames, int64_t(frames));
        QCOMPARE(readAll(path), recovered);
    }

    void wavHeaderRepair_data()
    {
        QTest::addColumn<quint64>("stated");
        QTest::addColumn<quint64>("present");
        QTest::addColumn<int>("stray");
        QTest::addColumn<bool>("changed");
        // Each row pairs the frame count the header states with the whole frames present and the
        // stray bytes. "a frame cut in half" states 48000 frames, holds 72000 whole frames and 3
        // extra bytes, and repair reports 72000 frames and 3 partial bytes.
        QTest::newRow("refreshed a second before the kill") << quint64(48000) << quint64(72000) << 0 << true;
        QTest::newRow("a frame cut in half") << quint64(48000) << quint64(72000) << 3 << true;
        QTest::newRow("killed before the first refresh") << quint64(0) << quint64(24000) << 2 << true;
        QTest::newRow("header already right") << quint64(72000) << quint64(72000) << 0 << false;
        // Nothing stated and nothing present: the header is already right and must stay byte for
        // byte.
        QTest::newRow("no sample at all") << quint64(0) << quint64(0) << 0 << false;
    }

    void wavHeaderRepair()
    {
        QFETCH(quint64, stated);
        QFETCH(quint64, present);
        QFETCH(int, stray);
        QFETCH(bool, changed);
        const QString path = m_dir.filePath(QStringLiteral("wav_%1.wav").arg(QTest::currentDataTag()).replace(' ', '_'));
        const QByteArray before = wavBytes(stated, present, stray);
        QVERIFY(writeAll(path, before));
        const WavRepair::Result r = WavRepair::repairHeader(path.toStdString());
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(r.changed, changed);
        QCOMPARE(r.sampleFrames, present);
        QCOMPARE(r.partialBytes, quint64(stray));
        const QByteArray after = readAll(path);
        // Stray bytes stay in the file even though the repaired header does not count them.
        QCOMPARE(after.size(), before.size()); // nothing cut, nothing added
        // The data chunk's size field is the last four bytes of the header. With 72000 frames it
        // must read 288000, and the RIFF size at offset 4 must read header − 8 + 288000, leaving
        // the stray bytes out.
        const qint64 header = WavWriter::kHeaderBytes + qint64(broadcastChunks().size());
        QCOMPARE(le32At(after, header - 4), quint32(present * 4));
        QCOMPARE(le32At(after, 4), quint32(header - 8 + present * 4));
        QCOMPARE(after.mid(header), before.mid(header)); // the samples untouched
        if (!changed)
            QCOMPARE(after, before);
        if (present > 0) {
            const double seconds = MediaProbe::run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                                               "default=nw=1:nk=1", path})
                                       .toDouble();
            // ffprobe's duration times 48000 must round to the frames present; 72000 frames is 1.5
            // s.
            QCOMPARE(qRound64(seconds * 48000), qint64(present));
        }
    }

    void wavThatCannotBeRepairedIsLeftAlone()
    {
        const QString path = m_dir.filePath(QStringLiteral("cut_header.wav"));
        // A header that stops at 30 bytes cannot be repaired, and the file must come back byte for
        // byte.
        const QByteArray before = wavBytes(0, 100, 0).left(30); // cut inside the format chunk
        QVERIFY(writeAll(path, before));
        const WavRepair::Result r = WavRepair::repairHeader(path.toStdString());
        QVERIFY(!r.ok);
        QCOMPARE(readAll(path), before);
    }

    // A whole take: camera 1 cut off in its last fragment, camera 2 whole but
    // fragmented, a stale master WAV, a channel WAV, cuts before and after
    // the end of the shortest file.
    void takeIsRecoveredOnceFromItsJournal()
    {
        const QString root = m_dir.filePath(QStringLiteral("takes"));
        const QString folder = root + QStringLiteral("/Interview/Take_01");
        const QString manifest = m_dir.filePath(QStringLiteral("manifest"));
        QVERIFY(!copyOf(m_fragmented, folder + "/Camera_01.mp4").isEmpty());
        QVERIFY(!copyOf(m_fragmented, folder + "/Camera_02.mp4").isEmpty());
        QVERIFY(!copyOf(m_fragmented, folder + "/Program.mp4").isEmpty());
        // Camera 1 and the program file are cut a third of the way into their last media box,
        // while camera 2 stays whole but fragmented.
        for (const char *cutOff : {"/Camera_01.mp4", "/Program.mp4"}) {
            const QByteArray whole = readAll(folder + cutOff);
            const BoxAt last = ofType(topLevel(whole), "mdat").last();
            QVERIFY(writeAll(folder + cutOff, whole.left(last.offset + last.size / 3)));
        }
        // The master states 48000 frames over 96000 present plus one stray byte; the channel file
        // states none.
        QVERIFY(writeAll(folder + "/Master_Audio_Output.wav", wavBytes(48000, 96000, 1)));
        QVERIFY(writeAll(folder + "/Channel_03_Audio.wav", wavBytes(0, 96000, 0)));
        // 60 frames at 30 fps: 2000 ms; the cut at 2000 ms and later never showed.
        const QList<CutEntry> cuts{{1, 0}, {2, 700}, {1, 1500}, {2, 2000}, {1, 2600}};
        TakeJournalRecord interrupted = journal(cuts);
        // Naming a program file makes recovery repair Program.mp4 too, and the manifest's
        // program_path must point at it.
        interrupted.programFile = QStringLiteral("Program.mp4");
        QVERIFY(replaceFileDurably(folder + "/take.json", interrupted.toJson()));
        // A complete take beside it is not touched.
        const QString done = root + QStringLiteral("/Interview/Take_02");
        QVERIFY(!copyOf(m_fragmented, done + "/Camera_01.mp4").isEmpty());
        TakeJournalRecord complete = journal({{1, 0}});
        complete.takeName = QStringLiteral("Take_02");
        complete.state = TakeJournalRecord::State::Complete;
        QVERIFY(replaceFileDurably(done + "/take.json", complete.toJson()));
        // Hashing the complete take first proves below that recovery never touched it.
        const auto doneBefore = snapshot(done);

        // Only the journal that is not complete counts as incomplete.
        QCOMPARE(TakeRecovery::findIncompleteJournals(root), QStringList{folder + "/take.json"});
        const TakeRecovery recovery(manifest);
        const QList<TakeRecoveryOutcome> outcomes = recovery.recoverAll(root);
        QCOMPARE(outcomes.size(), 1);
        const TakeRecoveryOutcome &o = outcomes.first();
        QVERIFY2(o.recovered, qPrintable(o.notice()));
        QCOMPARE(o.frames, int64_t(2 * kFramesPerFragment));
        // 60 frames at 30 fps gives 2000 ms.
        QCOMPARE(o.durationMs, int64_t(2000));
        QCOMPARE(o.cuts, 3);
        QCOMPARE(o.cutsDropped, 2);
        QCOMPARE(o.cameraFiles, (QStringList{"Camera_01.mp4", "Camera_02.mp4"}));
        QCOMPARE(o.audioFiles, (QStringList{"Master_Audio_Output.wav", "Channel_03_Audio.wav"}));
        // Only the two cut files have an end to set aside; camera 2 was whole.
        QCOMPARE(o.setAside, (QStringList{folder + "/Camera_01.mp4.partial", folder + "/Program.mp4.partial"}));
        QCOMPARE(MediaProbe::frameCount(folder + "/Program.mp4"), 2 * kFramesPerFragment);
        QVERIFY(o.notice().startsWith("Recovered take Interview/Take_01"));
        QCOMPARE(MediaProbe::frameCount(folder + "/Camera_01.mp4"), 2 * kFramesPerFragment);
        QCOMPARE(MediaProbe::frameCount(folder + "/Camera_02.mp4"), kFrames);
        // After repair the master's data size reads 96000 frames × 4 bytes.
        QCOMPARE(le32At(readAll(folder + "/Master_Audio_Output.wav"),
                        WavWriter::kHeaderBytes + qint64(broadcastChunks().size()) - 4),
                 quint32(96000 * 4));

        // The timelines are what the exporter writes for the same cut list.
        TimelineExportInput expected;
        // The same inputs handed to the exporter must give byte-identical XML, with only the three
        // kept cuts and 2000 ms.
        expected.sessionName = "Interview";
        expected.recordingPath = root;
        expected.takeFolder = folder;
        expected.videoFilePaths = {{1, folder + "/Camera_01.mp4"}, {2, folder + "/Camera_02.mp4"}};
        expected.audioFilePaths = {{3, folder + "/Channel_03_Audio.wav"}};
        expected.masterWavPath = folder + "/Master_Audio_Output.wav";
        expected.cuts = cuts.mid(0, 3);
        expected.startTimecode = "10:00:00:00";
        expected.durationMs = 2000;
        expected.sequenceFps = 30.0;
        expected.sequenceWidth = 160;
        expected.sequenceHeight = 120;
        const QByteArray xml = renderTimelineXml(TimelineExporter::describe(expected));
        // The Premiere and DaVinci timelines must match the rendered XML exactly.
        QCOMPARE(readAll(folder + "/Interview_Take_01_Premiere.xml"), xml);
        QCOMPARE(readAll(folder + "/Interview_Take_01_DaVinci.xml"), xml);
        // The other timeline formats are only checked for being non-empty.
        for (const char *other : {"/Interview_Take_01.edl", "/Interview_Take_01.otio", "/Interview_Take_01.mlt"})
            QVERIFY2(QFileInfo(folder + other).size() > 0, other);

        // The manifest names the take's timelines; the journal says recovered
        // and keeps every cut it held.
        const QJsonObject m = journalObject(manifest + "/latest_take.json");
        QCOMPARE(m.value("xml_davinci_path").toString(), folder + "/Interview_Take_01_DaVinci.xml");
        QCOMPARE(m.value("otio_path").toString(), folder + "/Interview_Take_01.otio");
        QCOMPARE(m.value("recording_path").toString(), root);
        QCOMPARE(m.value("program_path").toString(), folder + "/Program.mp4");
        const QJsonObject j = journalObject(folder + "/take.json");
        QCOMPARE(j.value("state").toString(), QStringLiteral("recovered"));
        // The journal keeps all five cuts, even though the timelines use three.
        QCOMPARE(j.value("cuts").toArray().size(), cuts.size());
        QCOMPARE(snapshot(done), doneBefore);

        // A second run changes nothing.
        const auto after = snapshot(folder);
        const auto manifestAfter = snapshot(manifest);
        QVERIFY(TakeRecovery::findIncompleteJournals(root).isEmpty());
        QVERIFY(recovery.recoverAll(root).isEmpty());
        QCOMPARE(snapshot(folder), after);
        QCOMPARE(snapshot(manifest), manifestAfter);
    }

    // Takes that are not recovered say why and keep their files as they were;
    // one still being recorded is not reported at all.
    void takeThatCannotBeRecovered_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("reason");
        // Each row sets the take up one way and gives the start of the reason expected.
        QTest::newRow("still being recorded") << "locked" << "it is still being recorded";
        QTest::newRow("no file holds anything") << "empty" << "Camera_01.mp4: no complete fragment";
        QTest::newRow("journal cut off") << "garbled" << "its journal cannot be read";
    }

    void takeThatCannotBeRecovered()
    {
        QFETCH(QString, situation);
        QFETCH(QString, reason);
        const QString root = m_dir.filePath(QStringLiteral("unrecoverable_") + situation);
        const QString folder = root + QStringLiteral("/Interview/Take_01");
        QVERIFY(!copyOf(m_fragmented, folder + "/Camera_01.mp4").isEmpty());
        TakeJournalRecord r = journal({{1, 0}, {2, 500}});
        // One camera and no WAVs, so Camera_01 alone decides whether recovery can succeed.
        r.cameraFiles = {{1, QStringLiteral("Camera_01.mp4")}};
        r.masterWav.clear();
        r.channelWavs.clear();
        // Declared outside the branches so that, in the locked row, the begun journal stays open
        // while recovery runs.
        TakeJournal running;
        if (situation == "locked") {
            QVERIFY(running.begin(folder, r, 0));
        } else if (situation == "empty") {
            const QByteArray whole = readAll(folder + "/Camera_01.mp4");
            // Cutting 20 bytes into the first moof leaves no complete fragment.
            QVERIFY(writeAll(folder + "/Camera_01.mp4", whole.left(ofType(topLevel(whole), "moof").first().offset + 20)));
            QVERIFY(replaceFileDurably(folder + "/take.json", r.toJson()));
        } else {
            // The first 40 bytes of the JSON cannot be parsed.
            QVERIFY(writeAll(folder + "/take.json", r.toJson().left(40)));
        }
        const auto before = snapshot(folder);
        const TakeRecovery recovery(m_dir.filePath("manifest_" + situation));
        QList<TakeRecoveryOutcome> outcomes = recovery.recoverAll(root);
        if (situation == "locked") {
            // Not interrupted at all: no notice, nothing touched.
            QVERIFY(outcomes.isEmpty());
            // A direct recoverTake call on the locked folder does report the take, marked as still
            // recording.
            outcomes = {recovery.recoverTake(folder + "/take.json", root)};
            QVERIFY(outcomes.first().stillRecording);
        }
        QCOMPARE(outcomes.size(), 1);
        QVERIFY(!outcomes.first().recovered);
        QVERIFY2(outcomes.first().reason.startsWith(reason), qPrintable(outcomes.first().reason));
        // Every failure notice opens with the take's name and this fixed phrase before the reason.
        QVERIFY(outcomes.first().notice().startsWith("Take Interview/Take_01 could not be recovered: "));
        QCOMPARE(snapshot(folder), before);
        // A take that is not recovered must not create the manifest folder.
        QVERIFY(!QFileInfo::exists(m_dir.filePath("manifest_" + situation)));
    }
};

QTEST_GUILESS_MAIN(TestTakeRecovery)
#include "tst_take_recovery.moc"
