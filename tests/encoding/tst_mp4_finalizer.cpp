/*
 * Checks that Mp4::finalizeFragmentedFile turns a fragmented MP4 into a regular one in place, or
 * leaves the file byte for byte as it was when it fails. initTestCase records two fragmented
 * sources once, one without and one with B-frames. Each test then works on a copy in the temporary
 * directory, so the sources stay unchanged. Small big-endian box parsers check the top-level
 * layout and the sample table, and ffprobe and ffmpeg confirm that packet times, frame count,
 * duration and decoding are kept. Cases cover interrupted runs, damaged inputs, a second finalize,
 * and offsets beyond 4 GiB.
 */
#include "MediaProbe.h"
#include "encoding/libav/LibavEncoder.h"
#include "encoding/mp4/Mp4Finalizer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// One box: its four-character type, its offset in the file, its total size including the header,
// and the header length (8, or 16 when a 64-bit size follows).
struct BoxAt
{
    QByteArray type;
    qint64 offset = 0;
    qint64 size = 0;
    int header = 8;
};

// Combines four bytes with the most significant first, so 00 00 01 00 gives 256; the caller must
// leave four bytes after `at`.
quint32 be32(const QByteArray &b, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

// Overwrites four bytes in place with the most significant byte first: i = 0 shifts by 24.
void putBe32(QByteArray &b, qint64 at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (24 - 8 * i));
}

// The top-level boxes of a file, read without loading the media data.
QList<BoxAt> topLevel(const QString &path)
{
    // Walks the boxes by their sizes and reads 16 bytes at each start, so a 64-bit size is at
    // hand; an unopenable file gives an empty list.
    QList<BoxAt> boxes;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return boxes;
    qint64 pos = 0;
    while (pos + 8 <= f.size()) {
        f.seek(pos);
        const QByteArray h = f.read(16);
        BoxAt b{h.mid(4, 4), pos, be32(h, 0), 8};
        // Size 1 means the real size is the 64-bit value after the type, which makes the header 16
        // bytes long.
        if (b.size == 1) {
            b.size = qint64(quint64(be32(h, 8)) << 32 | be32(h, 12));
            b.header = 16;
        }
        // A size below 8, including 0 (box runs to the end of the file), ends the walk; without
        // this, pos += 0 would never end.
        if (b.size < 8)
            break;
        boxes.append(b);
        pos += b.size;
    }
    return boxes;
}

QByteArrayList typesOf(const QList<BoxAt> &boxes)
{
    QByteArrayList types;
    for (const BoxAt &b : boxes)
        types.append(b.type);
    return types;
}

// Callers dereference the result with *, so they rely on the type being present.
std::optional<BoxAt> first(const QList<BoxAt> &boxes, const char *type)
{
    for (const BoxAt &b : boxes) {
        if (b.type == type)
            return b;
    }
    return std::nullopt;
}

// Children of the box at `offset` inside `data` (which holds the whole file
// or the whole box).
QList<BoxAt> boxesIn(const QByteArray &data, const BoxAt &box)
{
    QList<BoxAt> list;
    // Children start after the parent's header, and their offsets stay absolute within `data`;
    // only 32-bit child sizes are read.
    qint64 pos = box.offset + box.header;
    while (pos + 8 <= box.offset + box.size) {
        BoxAt b{data.mid(pos + 4, 4), pos, be32(data, pos), 8};
        if (b.size < 8)
            break;
        list.append(b);
        pos += b.size;
    }
    return list;
}

// The sample table's box types of the (only) track of a movie box.
QByteArrayList sampleTableTypes(const QByteArray &moov)
{
    // The movie box's own bytes are treated as a box at offset 0, then the first trak, mdia, minf
    // and stbl are followed; if any is missing, the result is empty.
    BoxAt box{"moov", 0, moov.size(), 8};
    for (const char *path : {"trak", "mdia", "minf", "stbl"}) {
        const auto next = first(boxesIn(moov, box), path);
        if (!next)
            return {};
        box = *next;
    }
    return typesOf(boxesIn(moov, box));
}

// Empty on open or seek failure; shorter than `size` near the end of the file.
QByteArray readRange(const QString &path, qint64 offset, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(offset))
        return {};
    return f.read(size);
}

// Presentation and decode times with the key flag of every packet.
QString packetTimes(const QString &file)
{
    // One CSV line per packet of the first video stream, so comparing two results compares every
    // packet exactly.
    return MediaProbe::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts,dts,flags",
                                       "-of", "csv=p=0", file});
}

double durationOf(const QString &file)
{
    return MediaProbe::run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file})
        .toDouble();
}

// -xerror makes ffmpeg stop at the first error; success needs exit code 0 and no stderr output
// within 120 s.
bool decodesCleanly(const QString &file)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-xerror", "-i", file, "-f", "null", "-"});
    return p.waitForFinished(120000) && p.exitCode() == 0 && p.readAllStandardError().isEmpty();
}

// 90 frames at 30 fps, a key frame every second: three fragments.
bool recordFragmented(const QString &path, int bFrames)
{
    EncoderSettings s;
    s.outputPath = path.toStdWString();
    s.width = 160;
    s.height = 120;
    s.keyframeIntervalSec = 1;
    s.bFrames = bFrames;
    LibavEncoder encoder;
    // Leaves the file fragmented so the finalizer has work to do.
    encoder.setFinalizeAtStop(false);
    if (!encoder.open(s))
        return false;
    for (int i = 0; i < 90; ++i) {
        // Each frame gets its own pattern: the first byte of each pixel is (pixel index + 7 ×
        // frame) mod 251.
        std::vector<uint8_t> px(size_t(160) * 120 * 4, 255);
        for (size_t p = 0; p < px.size(); p += 4)
            px[p] = uint8_t((p / 4 + size_t(i) * 7) % 251);
        encoder.pushFrame(VideoFrame::fromPixels(std::move(px), 160, 120, i));
        // Stay below the queue bound without depending on encode speed.
        while (encoder.stats().framesEncoded + encoder.stats().framesDropped < i - 10)
            QTest::qWait(1);
    }
    encoder.stop();
    // Success only if all 90 frames were encoded, so none was dropped by the queue bound.
    return encoder.stats().framesEncoded == 90;
}

} // namespace

class TestMp4Finalizer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_plain;   // fragmented, no B-frames
    QString m_bframes; // fragmented, two B-frames

    // Removes any earlier file first because QFile::copy does not overwrite; returns an empty path
    // if the copy fails.
    QString copyOf(const QString &source, const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        return QFile::copy(source, path) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_WARNING);
        QVERIFY(m_dir.isValid());
        m_plain = m_dir.filePath("plain.mp4");
        m_bframes = m_dir.filePath("bframes.mp4");
        QVERIFY(recordFragmented(m_plain, 0));
        QVERIFY(recordFragmented(m_bframes, 2));
        // One fragment per second of key-frame interval: 90 frames at 30 fps gives 3.
        QCOMPARE(typesOf(topLevel(m_bframes)).count("moof"), 3);
    }

    void becomesRegularInPlace_data()
    {
        QTest::addColumn<bool>("bFrames");
        QTest::newRow("I and P frames") << false;
        QTest::newRow("B-frames") << true;
    }

    void becomesRegularInPlace()
    {
        QFETCH(bool, bFrames);
        const QString path = copyOf(bFrames ? m_bframes : m_plain, "regular.mp4");
        const QList<BoxAt> before = topLevel(path);
        const QString timesBefore = packetTimes(path);
        const BoxAt oldMoov = *first(before, "moov");
        const BoxAt index = *first(before, "mfra");
        // Everything between the old moov and the mfra, that is, every moof/mdat pair.
        const QByteArray mediaBefore = readRange(path, oldMoov.offset + oldMoov.size, index.offset - oldMoov.offset - oldMoov.size);

        const Mp4::FinalizeResult r = Mp4::finalizeFragmentedFile(QFile::encodeName(path).toStdString());
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(r.fragments, 3);
        QCOMPARE(r.samples, int64_t(90));

        const QList<BoxAt> after = topLevel(path);
        // The new mdat starts where the old moov was and wraps the fragments; the new moov takes
        // the place of the mfra.
        QCOMPARE(typesOf(after), (QByteArrayList{"ftyp", "mdat", "moov"}));
        QCOMPARE(after[1].offset, oldMoov.offset);
        // The media data (and the old fragment headers inside the new mdat) did not move.
        QCOMPARE(readRange(path, oldMoov.offset + oldMoov.size, index.offset - oldMoov.offset - oldMoov.size), mediaBefore);
        QCOMPARE(after[2].offset, index.offset);

        const QByteArray moov = readRange(path, after[2].offset, after[2].size);
        const QByteArrayList table = sampleTableTypes(moov);
        QVERIFY2(table.contains("stts") && table.contains("stsz") && table.contains("stsc") && table.contains("stco")
                     && table.contains("stss"),
                 table.join(' ').constData());
        // Composition offsets are needed only when B-frames reorder decode and presentation.
        QCOMPARE(table.contains("ctts"), bFrames);
        // No mvex is left, so players no longer expect fragments.
        QVERIFY(!moov.contains("mvex"));

        QCOMPARE(packetTimes(path), timesBefore);
        QCOMPARE(MediaProbe::frameCount(path), 90);
        // 90 frames at 30 fps.
        QCOMPARE(durationOf(path), 3.0);
        QVERIFY(decodesCleanly(path));
    }

    // A process that dies at any point of the finalizing leaves a file that
    // still decodes every frame at the same times.
    void everyInterruptedStateDecodes()
    {
        // Each pass lets the finalizer stop after `writes` writes (0 to 3) and report failure; the
        // file must still yield 90 frames with unchanged packet times.
        const QString timesBefore = packetTimes(m_bframes);
        for (int writes = 0; writes <= 3; ++writes) {
            const QString path = copyOf(m_bframes, QString("interrupted_%1.mp4").arg(writes));
            const Mp4::FinalizeResult r = Mp4::finalizeFragmentedFile(QFile::encodeName(path).toStdString(), writes);
            QVERIFY2(!r.ok, qPrintable(QString("after %1 writes").arg(writes)));
            QCOMPARE(MediaProbe::frameCount(path), 90);
            QCOMPARE(packetTimes(path), timesBefore);
        }
    }

    void brokenFileIsLeftAlone_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut off inside the last fragment") << "truncate";
        QTest::newRow("run claims more samples than it holds") << "count";
        QTest::newRow("run points past the media data") << "offset";
        QTest::newRow("fragment of an unknown track") << "track";
        QTest::newRow("box size past the end of the file") << "boxsize";
        // Runs without per-sample fields: nothing in the box bounds the count.
        QTest::newRow("run of default samples claims four billion") << "defaultcount";
        QTest::newRow("base offset wraps past the largest offset") << "wrap";
        // It would stay at the top level of the regular file.
        QTest::newRow("index before the movie box") << "earlyindex";
    }

    void brokenFileIsLeftAlone()
    {
        QFETCH(QString, damage);
        const QString path = copyOf(m_plain, "broken.mp4");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const QList<BoxAt> top = topLevel(path);
        // The last three top-level boxes are the last moof, its mdat and the mfra.
        const BoxAt moof = top[top.size() - 3]; // last moof, mdat, mfra
        const BoxAt traf = *first(boxesIn(bytes, moof), "traf");
        const BoxAt tfhd = *first(boxesIn(bytes, traf), "tfhd");
        const BoxAt trun = *first(boxesIn(bytes, traf), "trun");
        // Both trun and tfhd are full boxes: +8 holds version and flags, and the fields start at
        // +12 (trun sample count, then data offset at +16; tfhd track ID, then an optional base
        // offset at +16).
        if (damage == "truncate")
            bytes.truncate(int(top.last().offset - 100));
        else if (damage == "count")
            putBe32(bytes, trun.offset + 12, 0x7fffffff);
        else if (damage == "offset")
            putBe32(bytes, trun.offset + 16, 0x7ffffff0);
        else if (damage == "track")
            putBe32(bytes, tfhd.offset + 12, 7);
        else if (damage == "defaultcount") {
            // Only the data-offset flag is set, so the run carries no per-sample entries.
            putBe32(bytes, trun.offset + 8, 0x000001); // data offset only
            putBe32(bytes, trun.offset + 12, 0xffffffff);
        } else if (damage == "wrap") {
            // An explicit base 256 bytes below 2^64 (instead of the moof):
            // the run's samples end past the largest offset and would wrap
            // into the media data.
            putBe32(bytes, tfhd.offset + 8, (be32(bytes, tfhd.offset + 8) | 0x000001) & ~0x020000u);
            // 0xffffffffffffff00 is 2^64 − 256, placed right after the track ID.
            bytes.insert(tfhd.offset + 16, QByteArray::fromHex("ffffffffffffff00"));
            // The tfhd and the boxes around it each grow by the 8 inserted bytes; their start
            // offsets come before the insertion and stay valid.
            for (const BoxAt &grown : {tfhd, traf, moof})
                putBe32(bytes, grown.offset, quint32(grown.size + 8));
        } else if (damage == "earlyindex")
            bytes.replace(4, 4, "mfra"); // the ftyp box
        else
            putBe32(bytes, moof.offset, quint32(moof.size + bytes.size()));
        // Writes the damaged bytes over the copy; the finalizer's result is then compared against
        // exactly these bytes.
        f.resize(0);
        f.write(bytes);
        f.close();

        const Mp4::FinalizeResult r = Mp4::finalizeFragmentedFile(QFile::encodeName(path).toStdString());
        QVERIFY(!r.ok);
        QVERIFY(!r.error.empty());
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        // A failed finalize must leave every byte as it was.
        QCOMPARE(again.readAll(), bytes);
    }

    void regularFileIsNotTouched()
    {
        const QString path = copyOf(m_plain, "twice.mp4");
        QVERIFY(Mp4::finalizeFragmentedFile(QFile::encodeName(path).toStdString()).ok);
        const QByteArray once = readRange(path, 0, QFileInfo(path).size());
        const Mp4::FinalizeResult r = Mp4::finalizeFragmentedFile(QFile::encodeName(path).toStdString());
        // The already regular file has no fragments, so the call reports failure and the bytes
        // stay the same.
        QVERIFY(!r.ok);
        QCOMPARE(readRange(path, 0, QFileInfo(path).size()), once);
    }

    // Fragments beyond 4 GiB: a sparse gap in a 'free' box after the first
    // fragment pushes the others past 32-bit offsets without writing gigabytes.
    void offsetsBeyondFourGibUseCo64()
    {
        const QList<BoxAt> source = topLevel(m_bframes);
        // Index 4 in the top-level order ftyp, moov, moof, mdat, moof.
        const BoxAt secondMoof = source[4]; // ftyp moov moof mdat moof ...
        const BoxAt index = source.last();
        const QString path = m_dir.filePath("large.mp4");
        QFile::remove(path);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(readRange(m_bframes, 0, secondMoof.offset));
        // 2^32 + 4096 = 4294971392, so every box after the gap lies past 32-bit offsets.
        const qint64 gap = (qint64(1) << 32) + 4096;
        QByteArray header(16, '\0');
        // Size 1 followed by the 64-bit size in bytes 8 to 15.
        putBe32(header, 0, 1);
        header.replace(4, 4, "free");
        putBe32(header, 8, quint32(quint64(gap) >> 32));
        putBe32(header, 12, quint32(gap));
        out.write(header);
        // The free box covers the hole that the seek leaves, up to the second moof's new position.
        QVERIFY(out.seek(secondMoof.offset + gap));
        // Copies the remaining fragments but not the mfra, so this file has no index.
        out.write(readRange(m_bframes, secondMoof.offset, index.offset - secondMoof.offset));
        out.close();
        const QString timesBefore = packetTimes(path);
        // Readers skip the free box, so the packets are those of the source.
        QCOMPARE(timesBefore, packetTimes(m_bframes));

        const Mp4::FinalizeResult r = Mp4::finalizeFragmentedFile(QFile::encodeName(path).toStdString());
        QVERIFY2(r.ok, r.error.c_str());
        const QList<BoxAt> after = topLevel(path);
        QCOMPARE(typesOf(after), (QByteArrayList{"ftyp", "mdat", "moov"}));
        // The new mdat spans more than 4 GiB and needs the 64-bit size header.
        QCOMPARE(after[1].header, 16);
        const QByteArrayList table = sampleTableTypes(readRange(path, after[2].offset, after[2].size));
        QVERIFY(table.contains("co64"));
        QVERIFY(!table.contains("stco"));
        QCOMPARE(packetTimes(path), timesBefore);
        QCOMPARE(MediaProbe::frameCount(path), 90);
        // Removes the large file so it does not stay in the temporary directory until cleanup.
        QFile::remove(path);
    }
};

QTEST_GUILESS_MAIN(TestMp4Finalizer)
#include "tst_mp4_finalizer.moc"
