#include "../support/CompressedPictures.h"
#include "../support/FileMarks.h"
#include "../support/ProgramAudio.h"
#include "MediaProbe.h"
#include "encoding/libav/LibavPassthroughWriter.h"
#include "encoding/mp4/CutOffRecovery.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

extern "C" {
#include <libavutil/log.h>
}

// The camera's own compressed pictures written into its file as they came:
// what the file holds (ffprobe, the frames' strips), the counters, and a
// killed take's file taken back by the cut-off recovery.
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kCamera = 3;

VideoFrame pictureFrame(const std::shared_ptr<const CompressedPicture> &picture, int64_t slot, uint64_t serial)
{
    auto frame = std::make_shared<SharedFrame>();
    frame->width = picture->width;
    frame->height = picture->height;
    frame->serial = serial;
    frame->compressed = picture;
    return VideoFrame{std::move(frame), slot};
}

VideoFrame repeatFrame(int64_t slot)
{
    VideoFrame frame;
    frame.frameIndex = slot;
    frame.repeatOnly = true;
    return frame;
}

EncoderSettings settingsFor(const QString &file, RecordingContainer container, int audioRate = 0)
{
    EncoderSettings s;
    s.outputPath = file.toStdWString();
    s.width = kWidth;
    s.height = kHeight;
    s.fps = 30.0;
    s.container = container;
    s.audioSampleRate = audioRate;
    s.audioChannels = 2;
    return s;
}

// The frame counter of every frame of the file, -1 for one whose strip does
// not read.
QList<int> counters(const QString &file)
{
    QList<int> out;
    for (const FileMarks::Frame &f : FileMarks::read(file, kWidth, kHeight))
        out << (f.readable && f.marks.camera == kCamera ? int(f.marks.frame) : -1);
    return out;
}

// Waits until the writer has written `count` slots: the counters, not the clock.
void waitForSlots(const LibavPassthroughWriter &writer, int64_t count)
{
    // a picture the writer refused would never be written
    while (writer.stats().framesEncoded < count && writer.stats().framesDropped == 0)
        QTest::qWait(1);
}

// Waits until the writer's queue is empty, so the next picture finds room.
void waitForQueue(const LibavPassthroughWriter &writer)
{
    while (writer.stats().queueDepth > 0)
        QTest::qWait(1);
}

} // namespace

class PassthroughWriterTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    CompressedPictures::Pictures m_mjpeg;
    CompressedPictures::Pictures m_h264;

    QString path(const QString &name) const { return m_dir.filePath(QString(name).replace(' ', '_')); }

private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_ERROR);
        QVERIFY(m_dir.isValid());
        m_mjpeg = CompressedPictures::make(CompressedCodec::Mjpeg, kCamera, kWidth, kHeight, 100);
        m_h264 = CompressedPictures::make(CompressedCodec::H264, kCamera, kWidth, kHeight, 100, 10);
        QCOMPARE(int(m_mjpeg.size()), 100);
        QCOMPARE(int(m_h264.size()), 100);
        QVERIFY(m_h264[0]->keyFrame && !m_h264[3]->keyFrame && m_h264[10]->keyFrame);
    }

    void containersTheCodecsGoInto_data()
    {
        QTest::addColumn<int>("codec");
        QTest::addColumn<int>("container");
        QTest::addColumn<bool>("kept");
        const int mjpeg = int(CompressedCodec::Mjpeg), h264 = int(CompressedCodec::H264);
        QTest::newRow("MJPEG in MOV") << mjpeg << int(RecordingContainer::Mov) << true;
        QTest::newRow("MJPEG in MKV") << mjpeg << int(RecordingContainer::Mkv) << true;
        QTest::newRow("MJPEG in MP4") << mjpeg << int(RecordingContainer::Mp4) << false;
        QTest::newRow("MJPEG in TS") << mjpeg << int(RecordingContainer::Ts) << false;
        QTest::newRow("H.264 in MP4") << h264 << int(RecordingContainer::Mp4) << true;
        QTest::newRow("H.264 in MOV") << h264 << int(RecordingContainer::Mov) << true;
        QTest::newRow("H.264 in MKV") << h264 << int(RecordingContainer::Mkv) << true;
        QTest::newRow("H.264 in TS") << h264 << int(RecordingContainer::Ts) << false;
    }

    // A container that cannot keep the pictures is refused at open with
    // the reason, and no file is made.
    void containersTheCodecsGoInto()
    {
        QFETCH(int, codec);
        QFETCH(int, container);
        QFETCH(bool, kept);
        std::string why;
        QCOMPARE(LibavPassthroughWriter::keepsCodecIn(CompressedCodec(codec), RecordingContainer(container), &why), kept);
        QCOMPARE(why.empty(), kept);
        if (kept)
            return;
        QVERIFY2(why.find("MOV") != std::string::npos, why.c_str());
        const QString file = path(QStringLiteral("refused_%1.%2")
                                      .arg(QTest::currentDataTag())
                                      .arg(QString::fromStdString(containerExtension(RecordingContainer(container)))));
        LibavPassthroughWriter writer{CompressedCodec(codec)};
        QVERIFY(!writer.open(settingsFor(file, RecordingContainer(container))));
        QVERIFY(!QFile::exists(file));
    }

    void mjpegKeepsEveryPicture_data()
    {
        QTest::addColumn<int>("container");
        QTest::addColumn<QString>("audioCodec");
        QTest::newRow("MOV") << int(RecordingContainer::Mov) << "aac";
        QTest::newRow("MKV") << int(RecordingContainer::Mkv) << "pcm_s16le";
    }

    // Slots 12 and 13 bring no picture (the camera missed them), the take
    // ends two slots after the last picture: those slots show the picture
    // before them, counted as repeats; every other slot is its own picture.
    void mjpegKeepsEveryPicture()
    {
        QFETCH(int, container);
        QFETCH(QString, audioCodec);
        const RecordingContainer format = RecordingContainer(container);
        const QString file =
            path(QStringLiteral("mjpeg.%1").arg(QString::fromStdString(containerExtension(format))));
        LibavPassthroughWriter writer(CompressedCodec::Mjpeg);
        EncoderSettings s = settingsFor(file, format, 48000);
        s.startTimecodeFollows = true;
        QVERIFY(writer.open(s));
        QVERIFY(writer.setStartTimecode("10:00:00:00"));
        QVERIFY(!writer.setStartTimecode("10:00:00:00")); // once: the header is written
        QVERIFY(!writer.setBitrate(8000));
        const std::vector<float> tone(size_t(1600) * 2, 0.25f);
        for (int slot = 0; slot < 30; ++slot) {
            if (slot != 12 && slot != 13) {
                writer.pushFrame(pictureFrame(m_mjpeg[size_t(slot)], slot, uint64_t(slot + 1)));
                waitForSlots(writer, slot + 1);
                const EncoderStats now = writer.stats();
                // The counters advance with each picture: one slot, or three
                // after the gap (the picture and the two slots before it).
                QCOMPARE(now.framesEncoded, int64_t(slot + 1));
                QCOMPARE(now.framesRepeated, int64_t(slot > 13 ? 2 : 0));
            }
            writer.pushAudio(tone.data(), 1600);
        }
        writer.pushFrame(repeatFrame(31));
        writer.pushAudio(tone.data(), 1600);
        writer.pushAudio(tone.data(), 1600);
        writer.stop();

        const EncoderStats stats = writer.stats();
        QCOMPARE(stats.framesQueued, int64_t(28));
        QCOMPARE(stats.framesEncoded, int64_t(32));
        QCOMPARE(stats.framesRepeated, int64_t(4));
        QCOMPARE(stats.framesDropped, int64_t(0));
        QCOMPARE(stats.queueDepth, int64_t(0));
        QCOMPARE(stats.bytesWritten, QFileInfo(file).size());
        QVERIFY(writer.writeError().empty());

        QCOMPARE(MediaProbe::videoSummary(file), QString("mjpeg,%1,%2,30/1,32").arg(kWidth).arg(kHeight));
        QCOMPARE(MediaProbe::startTime(file), QString("0.000000"));
        QList<int> expected;
        for (int slot = 0; slot < 32; ++slot)
            expected << (slot == 12 || slot == 13 ? 11 : std::min(slot, 29));
        QCOMPARE(counters(file), expected);
        // The pictures are the camera's bytes: the file holds the first JPEG as it came.
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray first(reinterpret_cast<const char *>(m_mjpeg[0]->bytes.data()), qsizetype(m_mjpeg[0]->bytes.size()));
        QVERIFY(f.readAll().contains(first));

        QCOMPARE(ProgramAudio::streamSummary(file).section(',', 0, 0), audioCodec);
        const QString tags = MediaProbe::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                         "stream_tags", "-of", "default=nw=1", file});
        QVERIFY2(tags.contains(QRegularExpression("timecode=10:00:00:00", QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(tags));
    }

    void h264StartsAtItsFirstKeyFrame_data()
    {
        QTest::addColumn<int>("container");
        QTest::newRow("MP4") << int(RecordingContainer::Mp4);
        QTest::newRow("MOV") << int(RecordingContainer::Mov);
        QTest::newRow("MKV") << int(RecordingContainer::Mkv);
    }

    // The camera's stream is joined in the middle of a group of pictures:
    // the pictures before the next key frame cannot be decoded and are
    // dropped, counted; the key frame fills the slots before it, so the file
    // plays from 0. Pictures 23 and 24 (slots 20 and 21) are lost on their
    // way: 25..29 refer to them and are dropped up to the key frame 30, so
    // picture 22 (slot 19) lasts eight slots, and every picture in the file
    // decodes as the camera made it.
    void h264StartsAtItsFirstKeyFrame()
    {
        QFETCH(int, container);
        const RecordingContainer format = RecordingContainer(container);
        const QString file = path(QStringLiteral("h264.%1").arg(QString::fromStdString(containerExtension(format))));
        LibavPassthroughWriter writer(CompressedCodec::H264);
        EncoderSettings s = settingsFor(file, format);
        s.startTimecodeFollows = true;
        QVERIFY(writer.open(s));
        QVERIFY(writer.setStartTimecode("01:02:03:04"));
        // Pictures 3..59 at slots 0..56: 3..9 come before the key frame 10.
        for (int slot = 0; slot <= 56; ++slot) {
            if (slot == 20 || slot == 21)
                continue;
            writer.pushFrame(pictureFrame(m_h264[size_t(slot + 3)], slot, uint64_t(slot + 1)));
            waitForQueue(writer);
        }
        writer.pushFrame(repeatFrame(59)); // the take's end
        writer.stop();

        const EncoderStats stats = writer.stats();
        QCOMPARE(writer.picturesAwaitingKeyFrame(), int64_t(7 + 5));
        QCOMPARE(stats.framesDropped, int64_t(7 + 5));
        QCOMPARE(stats.framesEncoded, int64_t(60));
        // slots 0..6 before the first key frame, 20..26 up to the next one, 57..59 after the last picture
        QCOMPARE(stats.framesRepeated, int64_t(7 + 7 + 3));
        QVERIFY(writer.writeError().empty());

        QCOMPARE(MediaProbe::videoSummary(file).section(',', 0, 2), QString("h264,%1,%2").arg(kWidth).arg(kHeight));
        QList<int> expected;
        for (int picture = 10; picture <= 59; ++picture) {
            if (picture < 23 || picture >= 30)
                expected << picture;
        }
        QCOMPARE(counters(file), expected);
        const QStringList times = MediaProbe::frameTimes(file);
        QCOMPARE(times.size(), expected.size());
        QCOMPARE(times.first().toDouble(), 0.0);
        // picture 10 at slot 0 (it filled 0..7), 11 at slot 8, 30 at 27 (after the loss)
        QVERIFY2(std::abs(times.at(1).toDouble() - 8.0 / 30.0) < 1e-3, qPrintable(times.at(1)));
        QVERIFY2(std::abs(times.at(13).toDouble() - 27.0 / 30.0) < 1e-3, qPrintable(times.at(13)));
        const double duration =
            MediaProbe::run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file})
                .toDouble();
        QVERIFY2(std::abs(duration - 2.0) < 0.02, qPrintable(QString::number(duration)));
        // The parameter sets are in the stream's description.
        const QString extradata = MediaProbe::run(
            "ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=extradata_size", "-of", "csv=p=0", file});
        QVERIFY2(extradata.toInt() > 0, qPrintable(extradata));
        const QString tags = MediaProbe::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                         "stream_tags", "-of", "default=nw=1", file});
        QVERIFY2(tags.contains(QRegularExpression("timecode=01:02:03:04", QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(tags));
    }

    // Frames that cannot go into the file are dropped and counted: no
    // compressed picture, another codec, another size, a slot already written.
    void picturesThatDoNotFitAreDropped()
    {
        const QString file = path("misfits.mov");
        LibavPassthroughWriter writer(CompressedCodec::Mjpeg);
        QVERIFY(writer.open(settingsFor(file, RecordingContainer::Mov)));
        writer.pushFrame(pictureFrame(m_mjpeg[0], 0, 1));
        writer.pushFrame(VideoFrame::fromPixels(std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 0), kWidth, kHeight, 1));
        writer.pushFrame(pictureFrame(m_h264[0], 2, 3));
        auto small = std::make_shared<CompressedPicture>(*m_mjpeg[3]);
        small->width = 320;
        writer.pushFrame(pictureFrame(small, 3, 4));
        writer.pushFrame(pictureFrame(m_mjpeg[4], 0, 5)); // slot 0 is written
        writer.pushFrame(pictureFrame(m_mjpeg[5], 5, 6));
        writer.stop();
        const EncoderStats stats = writer.stats();
        QCOMPARE(stats.framesDropped, int64_t(4));
        QCOMPARE(stats.framesEncoded, int64_t(6));
        QCOMPARE(stats.framesRepeated, int64_t(4));
        QCOMPARE(counters(file), (QList<int>{0, 0, 0, 0, 0, 5}));
    }

    void killedTakeIsRecovered_data()
    {
        QTest::addColumn<int>("codec");
        QTest::addColumn<int>("container");
        QTest::addColumn<bool>("abandoned"); // else stopped without finalizing, then cut mid-fragment
        const int mjpeg = int(CompressedCodec::Mjpeg), h264 = int(CompressedCodec::H264);
        QTest::newRow("MJPEG MOV cut") << mjpeg << int(RecordingContainer::Mov) << false;
        QTest::newRow("MJPEG MOV abandoned") << mjpeg << int(RecordingContainer::Mov) << true;
        QTest::newRow("H.264 MP4 cut") << h264 << int(RecordingContainer::Mp4) << false;
        QTest::newRow("H.264 MP4 abandoned") << h264 << int(RecordingContainer::Mp4) << true;
    }

    // A take killed mid-way leaves fragments; the recovery keeps every
    // complete one and makes the file regular, and every picture in it
    // decodes, in order from the first.
    void killedTakeIsRecovered()
    {
        QFETCH(int, codec);
        QFETCH(int, container);
        QFETCH(bool, abandoned);
        const RecordingContainer format = RecordingContainer(container);
        const CompressedCodec kept = CompressedCodec(codec);
        const CompressedPictures::Pictures &pictures = kept == CompressedCodec::Mjpeg ? m_mjpeg : m_h264;
        const QString file = path(QStringLiteral("killed_%1.%2")
                                      .arg(QTest::currentDataTag())
                                      .arg(QString::fromStdString(containerExtension(format))));
        {
            LibavPassthroughWriter writer(kept);
            writer.setFinalizeAtStop(false);
            QVERIFY(writer.open(settingsFor(file, format, 48000)));
            const std::vector<float> tone(size_t(1600) * 2, 0.25f);
            for (int slot = 0; slot < 100; ++slot) {
                writer.pushFrame(pictureFrame(pictures[size_t(slot)], slot, uint64_t(slot + 1)));
                writer.pushAudio(tone.data(), 1600);
                // an H.264 picture is written once the next one comes
                waitForSlots(writer, kept == CompressedCodec::Mjpeg ? slot + 1 : slot);
            }
            if (abandoned)
                writer.abandon();
            else
                writer.stop();
            QCOMPARE(writer.stats().framesDropped, int64_t(0));
        }
        if (!abandoned) {
            // Cut in the middle of the last fragment's media, as a kill mid-write would.
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const QByteArray bytes = f.readAll();
            const qsizetype lastMdat = bytes.lastIndexOf("mdat");
            QVERIFY(lastMdat > 0);
            QVERIFY(f.resize(lastMdat + (bytes.size() - lastMdat) / 2));
        }
        const Mp4::CutOffRecovery r = Mp4::recoverCutOffFile(QFile::encodeName(file).toStdString());
        QVERIFY2(r.ok, r.error.c_str());
        QVERIFY(!r.wasRegular);
        // At most about a second of pictures is lost.
        QVERIFY2(r.videoFrames >= 60 && r.videoFrames < 100, qPrintable(QString::number(r.videoFrames)));
        QList<int> expected;
        for (int picture = 0; picture < int(r.videoFrames); ++picture)
            expected << picture;
        QCOMPARE(counters(file), expected);
        QCOMPARE(MediaProbe::startTime(file), QString("0.000000"));
    }
};

QTEST_GUILESS_MAIN(PassthroughWriterTest)
#include "tst_passthrough_writer.moc"
