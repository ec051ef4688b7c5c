/*
 * Exercises LibavEncoder through Qt Test cases that build EncoderSettings, open the encoder, push
 * generated pictures and audio, then stop or abandon it. After that, each test checks EncoderStats
 * and probes the written file with MediaProbe, ProgramAudio or ffprobe. Helpers in the anonymous
 * namespace make solid, split and noise pictures and a repeatable stereo noise signal, and read
 * pixels back from decoded packed RGB24. Most tests follow the order open, push, stop, and only
 * then inspect the file. Several tests pace their pushes on queueDepth or on the
 * queued-minus-encoded backlog so that no frame is dropped. All files go into one temporary
 * directory owned by the test object.
 */
#include "MediaProbe.h"
#include "tests/support/ProgramAudio.h"
#include "encoding/libav/LibavEncoder.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cmath>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Builds a w by h picture with four bytes per pixel in the order r, g, b, 255. The other picture
// helpers start from it, so every pixel they make has 255 in its fourth byte.
std::vector<uint8_t> solidPixels(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    // The size_t cast happens before the multiplication so that w * h * 4 is computed in size_t
    // rather than int.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = 255;
    }
    return px;
}

// Wraps solidPixels in a VideoFrame carrying the given slot index. Tests read the index as the
// picture's position in the constant-rate timeline.
VideoFrame solidFrame(int w, int h, uint8_t r, uint8_t g, uint8_t b, int64_t index)
{
    return VideoFrame::fromPixels(solidPixels(w, h, r, g, b), w, h, index);
}

// Top half red, bottom half blue.
VideoFrame splitFrame(int w, int h, int64_t index)
{
    // Starts all red and repaints only bytes 0 and 2 of the lower rows, so green stays 0 in both
    // halves. With an odd h the blue half gets the extra row: for h = 5, rows 2 to 4 turn blue.
    std::vector<uint8_t> px = solidPixels(w, h, 255, 0, 0);
    for (int y = h / 2; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &px[(size_t(y) * w + x) * 4];
            p[0] = 0;
            p[2] = 255;
        }
    }
    return VideoFrame::fromPixels(std::move(px), w, h, index);
}

// Each pixel takes the low three bytes of one 32-bit draw from rng, and the fourth byte stays 255
// from solidPixels. A fixed seed therefore gives the same frames on every run. Noise is hard to
// compress, so these frames make the encoder produce real bit-rate and fragment content.
VideoFrame noiseFrame(int w, int h, int64_t index, std::mt19937 &rng)
{
    std::vector<uint8_t> px = solidPixels(w, h, 0, 0, 0);
    for (size_t i = 0; i < px.size(); i += 4) {
        const uint32_t v = rng();
        px[i] = uint8_t(v);
        px[i + 1] = uint8_t(v >> 8);
        px[i + 2] = uint8_t(v >> 16);
    }
    return VideoFrame::fromPixels(std::move(px), w, h, index);
}

// Fills in only the path, the size and the rate. Every other EncoderSettings field keeps its
// default unless a test sets it afterwards.
EncoderSettings settingsFor(const QString &path, int w, int h, double fps = 30.0)
{
    EncoderSettings s;
    // The path is converted to a wide string because outputPath holds a std::wstring.
    s.outputPath = path.toStdWString();
    s.width = w;
    s.height = h;
    s.fps = fps;
    return s;
}

// The pixel at (x, y) of a packed RGB24 picture of width w.
QColor pixelAt(const std::vector<uint8_t> &rgb, int w, int x, int y)
{
    // The index counts three bytes per pixel, unlike the four-byte input pictures, because the
    // decoded frames come back as RGB24.
    const size_t i = (size_t(y) * w + x) * 3;
    // A position whose three bytes would run past the end of the buffer yields a default QColor
    // instead of a read out of range. A short or empty decode therefore fails the colour checks
    // rather than crashing.
    if (i + 2 >= rgb.size())
        return {};
    return QColor(rgb[i], rgb[i + 1], rgb[i + 2]);
}

// True only when all three channels lie within the tolerance, inclusive. For example, with a
// tolerance of 30, (225, 20, 5) counts as near (250, 0, 0).
bool near(const QColor &c, int r, int g, int b, int tolerance)
{
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance
        && std::abs(c.blue() - b) <= tolerance;
}

// The x264 settings line the encoder writes into the stream.
QByteArray x264Options(const QString &file)
{
    // Reads the whole output file and searches it as raw bytes, because the settings text sits
    // inside the video stream as a NUL-terminated string.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    const int at = data.indexOf("options: ");
    // Returns the text from "options: " up to the next NUL byte, or an empty array when the marker
    // is absent. Callers treat an empty result as "no settings line found".
    return at < 0 ? QByteArray() : data.mid(at, data.indexOf('\0', at) - at);
}


// Program audio for the camera files: stereo noise, a different value at
// every sample frame (so a cross-correlation has one sharp peak), the right
// channel the left one inverted.
float noiseAt(int64_t frame)
{
    // Mixes the frame number with multiplies, adds and xor-shifts so that neighbouring frames get
    // unrelated values. Because the result depends only on the frame number, any span of the
    // signal can be regenerated later for comparison.
    uint32_t x = uint32_t(frame) * 2654435761u + 12345u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    // The modulo gives 0 to 20000, which maps to 0 to 2.0, then -1.0 to 1.0, then -0.4 to 0.4.
    // That leaves headroom below full scale.
    return (float(x % 20001u) / 10000.0f - 1.0f) * 0.4f;
}

std::vector<float> noiseBlock(int64_t first, int64_t frames)
{
    // Produces interleaved stereo, two floats per frame. Left holds noiseAt(first + i) and right
    // holds its negation, so a block starting at any frame matches the same span taken from a
    // longer block.
    std::vector<float> out(size_t(frames) * 2);
    for (int64_t i = 0; i < frames; ++i) {
        out[size_t(2 * i)] = noiseAt(first + i);
        out[size_t(2 * i + 1)] = -noiseAt(first + i);
    }
    return out;
}

// The same as 16-bit samples, converted as the take's WAV files are
// (truncated toward zero).
std::vector<int16_t> noisePcm(int64_t first, int64_t frames)
{
    std::vector<int16_t> out;
    // The int16_t cast truncates toward zero. For example, 0.4 * 32767 = 13106.8 becomes 13106,
    // matching how the take's WAV files convert.
    for (float v : noiseBlock(first, frames))
        out.push_back(int16_t(v * 32767.0f));
    return out;
}

// Sums the squares of the samples in [from, to). The range is clipped to the vector's size, so a
// range past the end adds nothing instead of reading beyond the data.
double energy(const std::vector<int16_t> &s, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to && i < s.size(); ++i)
        e += double(s[i]) * double(s[i]);
    return e;
}

} // namespace

// Qt Test runs each private slot as a test function. A slot named X_data supplies the rows, and
// QFETCH pulls each row's columns into X.
class LibavEncoderTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    // Raises libav's log threshold to warnings so that codec and muxer information lines do not
    // flood the test output. It runs once, before any test function.
    void initTestCase() { av_log_set_level(AV_LOG_WARNING); }

    void codecSizeCountAndRate_data()
    {
        QTest::addColumn<bool>("hevc");
        QTest::addColumn<double>("fps");
        QTest::addColumn<QString>("expected");
        // The expected string lists codec, width, height, frame rate as a rational, and frame
        // count. A 29.97 request is expected as 30000/1001, while 33.3333 is expected as
        // 33333/1000.
        QTest::newRow("h264 29.97") << false << 29.97 << "h264,320,240,30000/1001,30";
        QTest::newRow("h264 30") << false << 30.0 << "h264,320,240,30/1,30";
        QTest::newRow("h264 33.3333") << false << 33.3333 << "h264,320,240,33333/1000,30";
        QTest::newRow("hevc 30") << true << 30.0 << "hevc,320,240,30/1,30";
    }
    void codecSizeCountAndRate()
    {
        QFETCH(bool, hevc);
        QFETCH(double, fps);
        QFETCH(QString, expected);
        const QString file = path(QString("rate_%1_%2.mp4").arg(hevc).arg(fps));
        LibavEncoder enc;
        EncoderSettings s = settingsFor(file, 320, 240, fps);
        s.useHevc = hevc;
        // The 30 pushes below run without pacing, so the check that framesDropped is 0 also shows
        // that 30 small solid frames fit the queue.
        QVERIFY(enc.open(s));
        for (int i = 0; i < 30; ++i)
            enc.pushFrame(solidFrame(320, 240, 10, 200, 30, i));
        enc.stop();
        QCOMPARE(enc.stats().framesEncoded, 30);
        QCOMPARE(enc.stats().framesDropped, 0);
        QCOMPARE(MediaProbe::videoSummary(file), expected);
    }

    void sampleTimeFollowsFrameIndex()
    {
        const QString file = path("times.mp4");
        LibavEncoder enc;
        EncoderSettings s = settingsFor(file, 160, 120);
        // The indices pushed are 0, 1 and 3, so slot 2 has no picture. The four expected times,
        // 1/30 s apart, show that slot 2 is still written, as a repeat of picture 1.
        s.bFrames = 0;
        QVERIFY(enc.open(s));
        enc.pushFrame(solidFrame(160, 120, 0, 0, 0, 0));
        enc.pushFrame(solidFrame(160, 120, 0, 0, 0, 1));
        enc.pushFrame(solidFrame(160, 120, 0, 0, 0, 3));
        enc.stop();
        QCOMPARE(MediaProbe::frameTimes(file), (QStringList{"0.000000", "0.033333", "0.066667", "0.100000"}));
    }

    // The file keeps a constant rate: slots without a picture repeat the one
    // before them, the first picture also fills the slots before it, and a
    // picture-less repeat extends the last one; each repeat is counted.
    void slotsWithoutAPictureRepeatTheLastOne()
    {
        const QString file = path("repeats.mp4");
        LibavEncoder enc;
        QVERIFY(enc.open(settingsFor(file, 64, 48)));
        // Traced slot by slot: red at 2 also fills slots 0 and 1, and green at 3 holds through
        // slots 4 and 5. Blue at 6 holds through 7, and the repeat-only frame at 8 adds one more
        // blue. That gives 9 frames, 6 of them repeats (slots 0, 1, 4, 5, 7 and 8), and 3 queued
        // pictures.
        enc.pushFrame(solidFrame(64, 48, 250, 0, 0, 2));
        enc.pushFrame(solidFrame(64, 48, 0, 250, 0, 3));
        enc.pushFrame(solidFrame(64, 48, 0, 0, 250, 6));
        // A default VideoFrame with repeatOnly set carries no pixels. It only extends the last
        // picture up to its index, and framesQueued shows it is not counted as a queued picture.
        VideoFrame tail;
        tail.frameIndex = 8;
        tail.repeatOnly = true;
        enc.pushFrame(std::move(tail));
        enc.stop();
        const EncoderStats st = enc.stats();
        QCOMPARE(st.framesEncoded, 9);
        QCOMPARE(st.framesRepeated, 6);
        QCOMPARE(st.framesQueued, 3);
        QCOMPARE(st.framesDropped, 0);
        QCOMPARE(MediaProbe::frameCount(file), 9);
        QCOMPARE(MediaProbe::startTime(file), QString("0.000000"));
        const char expected[] = "RRRGGGBBB";
        for (int i = 0; i < 9; ++i) {
            // Samples the centre pixel (32, 24) of each decoded frame and classifies it as R, G, B
            // or '?' with a tolerance of 30 to absorb compression error.
            const QColor c = pixelAt(MediaProbe::firstFrameRgb(file, i), 64, 32, 24);
            const char seen = near(c, 250, 0, 0, 30) ? 'R' : near(c, 0, 250, 0, 30) ? 'G' : near(c, 0, 0, 250, 30) ? 'B' : '?';
            QVERIFY2(seen == expected[i], qPrintable(QString("frame %1 is %2").arg(i).arg(c.name())));
        }
    }

    // With B-frames the first frame is still presented at 0, in a finished
    // file and in one left as fragments (a killed take).
    void firstFrameIsPresentedAtZero_data()
    {
        QTest::addColumn<int>("container");
        QTest::addColumn<bool>("finalize");
        QTest::newRow("MP4") << int(RecordingContainer::Mp4) << true;
        QTest::newRow("MP4 fragments") << int(RecordingContainer::Mp4) << false;
        QTest::newRow("MOV") << int(RecordingContainer::Mov) << true;
        QTest::newRow("MOV fragments") << int(RecordingContainer::Mov) << false;
    }
    void firstFrameIsPresentedAtZero()
    {
        QFETCH(int, container);
        QFETCH(bool, finalize);
        const QString file = path(QString("zero_%1_%2.%3").arg(container).arg(finalize).arg(
            QString::fromStdString(containerExtension(RecordingContainer(container)))));
        LibavEncoder enc;
        enc.setFinalizeAtStop(finalize);
        EncoderSettings s = settingsFor(file, 160, 120);
        s.container = RecordingContainer(container);
        // B-frames reorder frames, so the first presented frame could otherwise start after 0. A
        // one-second keyframe interval over 75 frames at 30 fps (2.5 s) gives more than one
        // fragment in the unfinalized rows.
        s.bFrames = 2;
        s.keyframeIntervalSec = 1;
        QVERIFY(enc.open(s));
        std::mt19937 rng(5);
        for (int i = 0; i < 75; ++i) {
            // Waiting while the depth is at capacity - 1 keeps a free place for each push. Noise
            // frames encode slowly enough that an unpaced loop could overrun the queue and drop
            // frames.
            while (enc.stats().queueDepth >= enc.queueCapacity() - 1)
                QThread::msleep(1); // never overrun the queue: every frame must be written
            enc.pushFrame(noiseFrame(160, 120, i, rng));
        }
        // Checked before stop, because framesDropped counts refusals at push time, and all pushes
        // are already done here.
        QCOMPARE(enc.stats().framesDropped, 0);
        enc.stop();
        QCOMPARE(MediaProbe::startTime(file), QString("0.000000"));
        QCOMPARE(MediaProbe::frameCount(file), 75);
        QCOMPARE(MediaProbe::frameTimes(file).value(0), QString("0.000000"));
    }

    // A take's file carries the take's start timecode on its video stream:
    // MP4 and MOV in a tmcd track (finalized or still in fragments), MKV as
    // the track's tag; drop-frame labels stay drop-frame. MPEG-TS has no place
    // for it and takes the call without writing one.
    void startTimecodeOnTheVideoStream_data()
    {
        QTest::addColumn<int>("container");
        QTest::addColumn<bool>("finalize");
        QTest::addColumn<double>("fps");
        QTest::addColumn<QString>("timecode");
        QTest::addColumn<QString>("expected");

        QTest::newRow("MP4 30") << int(RecordingContainer::Mp4) << true << 30.0 << "10:15:30:07" << "10:15:30:07";
        // A ';' before the frame field marks a drop-frame label, and the expected value keeps it.
        // The rate 30000/1001 is passed as an exact quotient rather than 29.97.
        QTest::newRow("MP4 29.97 DF") << int(RecordingContainer::Mp4) << true << 30000.0 / 1001.0 << "10:00:00;01"
                                      << "10:00:00;01";
        QTest::newRow("MP4 fragments") << int(RecordingContainer::Mp4) << false << 25.0 << "23:59:59:24" << "23:59:59:24";
        QTest::newRow("MOV 59.94 DF") << int(RecordingContainer::Mov) << true << 60000.0 / 1001.0 << "13:37:42;10"
                                      << "13:37:42;10";
        QTest::newRow("MKV 23.976") << int(RecordingContainer::Mkv) << true << 24000.0 / 1001.0 << "00:59:56:09"
                                    << "00:59:56:09";
        // The expected value is empty because the regular expression finds no timecode tag in a TS
        // file, so captured(1) is empty.
        QTest::newRow("TS has none") << int(RecordingContainer::Ts) << true << 30.0 << "10:00:00:00" << "";
    }
    void startTimecodeOnTheVideoStream()
    {
        QFETCH(int, container);
        QFETCH(bool, finalize);
        QFETCH(double, fps);
        QFETCH(QString, timecode);
        QFETCH(QString, expected);
        const RecordingContainer format = RecordingContainer(container);
        // The data tag joins the container, the finalize flag and the extension in the file name.
        // The replace turns the tag's spaces into underscores so that each row writes its own
        // file.
        const QString file = path(QString("timecode_%1_%2_%3.%4")
                                      .arg(container)
                                      .arg(finalize)
                                      .arg(QTest::currentDataTag())
                                      .arg(QString::fromStdString(containerExtension(format))))
                                 .replace(' ', '_');
        LibavEncoder enc;
        enc.setFinalizeAtStop(finalize);
        EncoderSettings s = settingsFor(file, 160, 120, fps);
        s.container = format;
        // With startTimecodeFollows set, open leaves the header unwritten until a timecode arrives
        // or the first frame does. That is why setStartTimecode must come before any pushFrame
        // here.
        s.startTimecodeFollows = true;
        s.keyframeIntervalSec = 1; // several fragments, the timecode written with the first
        QVERIFY(enc.open(s));
        QVERIFY(enc.setStartTimecode(timecode.toStdString()));
        QVERIFY(!enc.setStartTimecode(timecode.toStdString())); // once: the header is written
        std::mt19937 rng(7);
        // Two and a half seconds of frames, truncated. For example, 30 fps gives 75 frames, while
        // 29.97 fps gives 74.925, which becomes 74.
        const int frames = int(fps * 2.5);
        for (int i = 0; i < frames; ++i) {
            while (enc.stats().queueDepth >= enc.queueCapacity() - 1)
                QThread::msleep(1); // never overrun the queue: every frame must be written
            enc.pushFrame(noiseFrame(160, 120, i, rng));
        }
        enc.stop();
        QCOMPARE(MediaProbe::frameCount(file), frames);
        // ffprobe prints stream tags as TAG:key=value lines. The match is case-insensitive, so the
        // key is accepted in any letter case.
        const QString tags = MediaProbe::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                         "stream_tags", "-of", "default=nw=1", file});
        const QRegularExpression tag(QStringLiteral("TAG:timecode=(\\S+)"), QRegularExpression::CaseInsensitiveOption);
        const QString found = tag.match(tags).captured(1);
        QVERIFY2(found == expected, qPrintable(tags));
        // The track-length check applies only to finalized MP4 and MOV files, the only rows where
        // a separate timecode track is expected in a completed file.
        if (!finalize || (format != RecordingContainer::Mp4 && format != RecordingContainer::Mov))
            return;
        // The completed file's timecode track lasts as long as its video.
        const QString durations = MediaProbe::run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,duration",
                                                              "-of", "csv=p=0", file});
        double video = -1, timecodeTrack = -1;
        // Each csv line is codec_type,duration. ffprobe reports the timecode track with codec type
        // "data". A value that is never found stays at -1 and fails the check below.
        for (const QString &line : durations.split('\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.trimmed().split(',');
            if (f.size() == 2 && f[0] == QLatin1String("video"))
                video = f[1].toDouble();
            else if (f.size() == 2 && f[0] == QLatin1String("data"))
                timecodeTrack = f[1].toDouble();
        }
        // The video must be over 2 s, and the timecode track must match it within half a frame
        // period. At 30 fps that tolerance is about 0.0167 s.
        QVERIFY2(video > 2.0 && std::abs(timecodeTrack - video) < 0.5 / fps, qPrintable(durations));
    }

    // A file whose timecode never came still gets its header with the first
    // frame; a timecode after the first frame is refused.
    void startTimecodeThatNeverCame()
    {
        const QString file = path("timecode_late.mp4");
        LibavEncoder enc;
        EncoderSettings s = settingsFor(file, 160, 120);
        s.startTimecodeFollows = true;
        QVERIFY(enc.open(s));
        std::mt19937 rng(9);
        enc.pushFrame(noiseFrame(160, 120, 0, rng));
        // Waiting until one frame is encoded makes sure the header has already been written before
        // the late timecode is tried.
        while (enc.stats().framesEncoded < 1)
            QThread::msleep(1);
        QVERIFY(!enc.setStartTimecode("10:00:00:00"));
        enc.pushFrame(noiseFrame(160, 120, 1, rng));
        enc.stop();
        QCOMPARE(MediaProbe::frameCount(file), 2);
        // The output is searched in any tag of any stream, so no timecode may appear anywhere in
        // the file.
        QVERIFY(!MediaProbe::run("ffprobe", {"-v", "error", "-show_entries", "stream_tags", file}).contains("timecode"));
    }

    void letterboxAndOrientation()
    {
        // A 640x480 picture in a 1920x1080 file: pillarbox bars of 240 pixels.
        const QString file = path("letterbox.mp4");
        LibavEncoder enc;
        // A 640x480 source scaled to fill the 1080 height becomes 1440 wide, leaving (1920 - 1440)
        // / 2 = 240 columns of black on each side.
        QVERIFY(enc.open(settingsFor(file, 1920, 1080)));
        enc.pushFrame(splitFrame(640, 480, 0));
        enc.stop();
        const std::vector<uint8_t> rgb = MediaProbe::firstFrameRgb(file);
        QCOMPARE(rgb.size(), size_t(1920 * 1080 * 3));
        // Both x = 100 and x = 1820 fall inside the bars, which span columns 0 to 239 and 1680 to
        // 1919.
        QVERIFY(near(pixelAt(rgb, 1920, 100, 200), 0, 0, 0, 12));
        QVERIFY(near(pixelAt(rgb, 1920, 1820, 900), 0, 0, 0, 12));
        // The colour tolerance is 40, against 12 for black, because chroma subsampling and
        // compression blur the saturated colours more than they affect black.
        QVERIFY2(near(pixelAt(rgb, 1920, 260, 200), 255, 0, 0, 40), "top of the picture must be red");
        QVERIFY2(near(pixelAt(rgb, 1920, 1650, 900), 0, 0, 255, 40), "bottom of the picture must be blue");
        // Columns 230 and 250 sit 10 pixels on either side of the bar's edge at 240, on the middle
        // row. Together they pin the edge's position.
        QVERIFY(near(pixelAt(rgb, 1920, 230, 540), 0, 0, 0, 12));
        QVERIFY(!near(pixelAt(rgb, 1920, 250, 540), 0, 0, 0, 12));
    }

    void colourTagsAndConversion_data()
    {
        QTest::addColumn<QString>("space");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("tags"); // range, matrix, transfer, primaries
        QTest::newRow("Rec.709 limited") << "Rec.709" << "Limited (16-235)" << "tv,bt709,bt709,bt709";
        QTest::newRow("Rec.2020 full") << "Rec.2020" << "Full (0-255)" << "pc,bt2020nc,bt2020-10,bt2020";
        QTest::newRow("Rec.601 limited") << "Rec.601" << "Limited (16-235)" << "tv,smpte170m,bt709,smpte170m";
        // Nothing signalled: H.264 then means limited range, which the
        // colour check below confirms.
        QTest::newRow("sRGB untagged") << "sRGB" << "Limited (16-235)" << "unknown,unknown,unknown,unknown";
    }
    void colourTagsAndConversion()
    {
        QFETCH(QString, space);
        QFETCH(QString, range);
        QFETCH(QString, tags);
        // The file name comes from a hash of space and range so that each row writes its own file
        // without spaces or dots from the labels.
        const QString file = path("colour_" + QString::number(qHash(space + range)) + ".mp4");
        LibavEncoder enc;
        EncoderSettings s = settingsFor(file, 64, 64);
        // colorSpace and colorRange take the display labels exactly as written in the rows, such
        // as "Limited (16-235)".
        s.colorSpace = space.toStdWString();
        s.colorRange = range.toStdWString();
        QVERIFY(enc.open(s));
        enc.pushFrame(solidFrame(64, 64, 200, 60, 30, 0));
        enc.stop();
        QCOMPARE(MediaProbe::colorTags(file), tags);
        // Decoded with the file's own tags, the colour comes back.
        const std::vector<uint8_t> rgb = MediaProbe::firstFrameRgb(file);
        const QColor c = pixelAt(rgb, 64, 32, 32);
        // A tolerance of 8 passes only if the encoder's colour conversion and the decoder's
        // interpretation of the tags agree. The sRGB row has no tags, so it passes only if the
        // conversion used limited range.
        QVERIFY2(near(c, 200, 60, 30, 8), qPrintable(c.name()));
    }

    void rateControlOptions_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // Mode 0 is CBR, 1 is VBR and 2 is CQP. The expected options show the kbps values passing
        // straight into the x264 settings. In CBR both vbv_maxrate and vbv_bufsize equal the 8000
        // target, while VBR takes vbv_maxrate from maxBitrateKbps.
        QTest::newRow("CBR") << 0 << QStringList{"rc=cbr", "bitrate=8000", "vbv_maxrate=8000", "vbv_bufsize=8000"}
                             << QStringList{"rc=cqp"};
        QTest::newRow("VBR") << 1 << QStringList{"rc=abr", "bitrate=8000", "vbv_maxrate=12000"}
                             << QStringList{"rc=cbr", "rc=cqp"};
        QTest::newRow("CQP") << 2 << QStringList{"rc=cqp", "qp=23"} << QStringList{"bitrate=", "vbv_maxrate"};
    }
    void rateControlOptions()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QString file = path(QString("rc_%1.mp4").arg(mode));
        LibavEncoder enc;
        EncoderSettings s = settingsFor(file, 160, 120);
        s.rateControl = mode;
        s.targetBitrateKbps = 8000;
        s.maxBitrateKbps = 12000;
        s.cqpLevel = 23;
        // keyint=60 below follows from 2 s at the default 30 fps. The trailing space in "keyint=60
        // " keeps a longer value such as 600 from matching.
        s.keyframeIntervalSec = 2;
        s.bFrames = 3;
        QVERIFY(enc.open(s));
        enc.pushFrame(solidFrame(160, 120, 1, 2, 3, 0));
        enc.stop();
        const QByteArray options = x264Options(file);
        QVERIFY2(!options.isEmpty(), "x264 writes its settings into the stream");
        QVERIFY2(options.contains("keyint=60 "), options.constData());
        QVERIFY2(options.contains("bframes=3 "), options.constData());
        for (const QString &p : present)
            QVERIFY2(options.contains(p.toUtf8()), qPrintable(p + " missing in " + options));
        for (const QString &a : absent)
            QVERIFY2(!options.contains(a.toUtf8()), qPrintable(a + " present in " + options));
    }

    // A bit-rate change reaches the running encoders that can take one; the
    // others refuse it (and say so) instead of ignoring it.
    void setBitrateChangesRunningEncoder_data()
    {
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<int>("rateControl");
        QTest::addColumn<bool>("applied");
        QTest::newRow("libx264 CBR") << "libx264" << 0 << true;
        QTest::newRow("libx264 VBR") << "libx264" << 1 << true;
        QTest::newRow("libx264 CQP has no rate") << "libx264" << 2 << false;
        QTest::newRow("libx265 CBR") << "libx265" << 0 << false;
    }
    void setBitrateChangesRunningEncoder()
    {
        QFETCH(QString, encoder);
        QFETCH(int, rateControl);
        QFETCH(bool, applied);
        const QString file = path(QString("bitrate_%1_%2.mp4").arg(encoder).arg(rateControl));
        LibavEncoder enc;
        EncoderSettings s = settingsFor(file, 320, 180);
        s.encoderName = encoder.toStdString();
        s.rateControl = rateControl;
        s.targetBitrateKbps = 200;
        s.maxBitrateKbps = 200;
        // setBitrate returns false before open and for a rate of 0, so the return value can be
        // trusted to report whether a change was applied.
        QVERIFY(!enc.setBitrate(2000)); // not running yet
        QVERIFY(enc.open(s));
        QVERIFY(!enc.setBitrate(0));
        std::mt19937 rng(7);
        // 180 frames at 30 fps are 6 s, and the change at frame 90 lands at 3 s. The packet sums
        // below split the file at pts 3.0 into the bytes before and after the change.
        for (int i = 0; i < 180; ++i) {
            if (i == 90)
                QCOMPARE(enc.setBitrate(2000), applied);
            enc.pushFrame(noiseFrame(320, 180, i, rng));
            QTest::qWait(2); // a paced pump, so the queue never overflows
            // The backlog is framesQueued minus framesEncoded. Waiting while it is above 20 keeps
            // the queue from dropping frames, which would distort the byte comparison.
            while (enc.stats().framesQueued - enc.stats().framesEncoded > 20)
                QTest::qWait(5);
        }
        enc.stop();
        QCOMPARE(enc.stats().framesDropped, 0);
        const QStringList packets = MediaProbe::run("ffprobe", {"-v", "error", "-select_streams", "v:0",
                                                                "-show_entries", "packet=pts_time,size", "-of",
                                                                "csv=p=0", file})
                                        .split('\n', Qt::SkipEmptyParts);
        qint64 first = 0, second = 0;
        for (const QString &line : packets) {
            const QStringList f = line.split(',');
            if (f.size() < 2)
                continue;
            (f[0].toDouble() < 3.0 ? first : second) += f[1].toLongLong();
        }
        // a tenfold raise takes the rate control a moment to reach; an
        // ignored change would leave the two halves alike
        if (applied)
            QVERIFY2(second > 5 * first / 2, qPrintable(QString("first %1 second %2").arg(first).arg(second)));
        else if (rateControl != 2)
            QVERIFY2(second < 2 * first, qPrintable(QString("first %1 second %2").arg(first).arg(second)));
    }

    // Profile, B-frames and lookahead reach the encoder; an encoder that
    // does not offer a profile keeps its own. HEVC is tagged hvc1 in MP4 and
    // MOV. "Lossless" (QP 0) stays in a profile editors decode.
    void profileBFramesAndLookahead_data()
    {
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<int>("bFrames");
        QTest::addColumn<bool>("lookahead");
        QTest::addColumn<int>("container");
        QTest::addColumn<int>("cqp"); // -1: CBR
        QTest::addColumn<QString>("probedProfile");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QStringList>("options"); // in the encoder's settings line
        const int mp4 = int(RecordingContainer::Mp4), mov = int(RecordingContainer::Mov),
                  mkv = int(RecordingContainer::Mkv);
        // Baseline allows no B-frames, so 2 requested must come out as bframes=0. The file is
        // probed as Constrained Baseline.
        QTest::newRow("x264 Baseline: no B-frames")
            << "libx264" << "Baseline" << 2 << false << mp4 << -1 << "Constrained Baseline" << "avc1"
            << QStringList{"bframes=0 ", "rc_lookahead=0 "};
        QTest::newRow("x264 Main") << "libx264" << "Main" << 2 << false << mp4 << -1 << "Main" << "avc1"
                                   << QStringList{"bframes=2 ", "rc_lookahead=0 "};
        QTest::newRow("x264 High, lookahead") << "libx264" << "High" << 3 << true << mp4 << -1 << "High" << "avc1"
                                              << QStringList{"bframes=3 ", "rc_lookahead=30 "};
        QTest::newRow("x264 High, no B-frames") << "libx264" << "High" << 0 << false << mov << -1 << "High" << "avc1"
                                                << QStringList{"bframes=0 "};
        // cqp 0 requests lossless, and the expected settings line shows qp=1 with the profile
        // still probed as High.
        QTest::newRow("x264 Lossless") << "libx264" << "High" << 2 << false << mp4 << 0 << "High" << "avc1"
                                       << QStringList{"qp=1 "};
        QTest::newRow("x265 Main, MP4") << "libx265" << "Main" << 2 << true << mp4 << -1 << "Main" << "hvc1"
                                        << QStringList{"bframes=2 ", "rc-lookahead=30 "};
        QTest::newRow("x265 High is not offered: Main, MOV")
            << "libx265" << "High" << 0 << false << mov << -1 << "Main" << "hvc1"
            << QStringList{"bframes=0 ", "rc-lookahead=1 "};
        QTest::newRow("x265 Lossless") << "libx265" << "Main" << 2 << false << mp4 << 0 << "Main" << "hvc1"
                                       << QStringList{" lossless "};
        // "[0][0][0][0]" is how ffprobe shows an all-zero codec tag. MKV carries no hvc1 tag, so
        // no settings line is checked for this row.
        QTest::newRow("x265 in MKV") << "libx265" << "Main" << 2 << false << mkv << -1 << "Main" << "[0][0][0][0]"
                                     << QStringList{};
    }
    void profileBFramesAndLookahead()
    {
        QFETCH(QString, encoder);
        QFETCH(QString, profile);
        QFETCH(int, bFrames);
        QFETCH(bool, lookahead);
        QFETCH(int, container);
        QFETCH(int, cqp);
        QFETCH(QString, probedProfile);
        QFETCH(QString, tag);
        QFETCH(QStringList, options);
        const RecordingContainer format = RecordingContainer(container);
        // Non-word characters in the data tag, such as spaces, commas and colons, become
        // underscores so that the tag can be used in a file name.
        const QString file = path(QString("profile_%1_%2.%3")
                                      .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("\\W"), "_"))
                                      .arg(container)
                                      .arg(QString::fromStdString(containerExtension(format))));
        LibavEncoder enc;
        EncoderSettings s = settingsFor(file, 320, 180);
        s.encoderName = encoder.toStdString();
        s.container = format;
        s.profile = profile.toStdString();
        s.bFrames = bFrames;
        s.lookahead = lookahead;
        if (cqp >= 0) {
            s.rateControl = 2;
            s.cqpLevel = cqp;
        }
        QVERIFY(enc.open(s));
        std::mt19937 rng(3);
        for (int i = 0; i < 20; ++i)
            enc.pushFrame(noiseFrame(320, 180, i, rng));
        enc.stop();
        QCOMPARE(enc.stats().framesEncoded, 20);
        QCOMPARE(MediaProbe::firstLine(MediaProbe::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                                  "stream=profile,codec_tag_string", "-of", "csv=p=0",
                                                                  file})),
                 QString("%1,%2").arg(probedProfile, tag));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        // x264 writes "options: ..." and x265 "x265 (build ...) - ... options: ..." into the stream
        const int at = data.indexOf("options: ");
        // A space is appended so that an option expected with a trailing space also matches when
        // it is the last one on the line.
        const QByteArray line = at < 0 ? QByteArray() : data.mid(at, data.indexOf('\0', at) - at) + ' ';
        for (const QString &option : options)
            QVERIFY2(line.contains(option.toUtf8()), qPrintable(option + " missing in " + line));
    }

    void stopDrainsQueueAndTwiceIsHarmless()
    {
        const QString file = path("drain.mp4");
        LibavEncoder enc;
        QVERIFY(enc.open(settingsFor(file, 640, 360)));
        // Pushing exactly queueCapacity frames fills the queue without overflowing it, so stop
        // must drain and write every one of them.
        const int n = enc.queueCapacity();
        for (int i = 0; i < n; ++i)
            enc.pushFrame(solidFrame(640, 360, uint8_t(i * 8), 0, 0, i));
        enc.stop();
        enc.stop();
        enc.pushFrame(solidFrame(640, 360, 0, 0, 0, n)); // after stop: ignored
        QCOMPARE(enc.stats().framesEncoded, n);
        QCOMPARE(MediaProbe::frameCount(file), n);
    }

    // Abandoning (the benchmark cancelled, the program quitting) returns
    // without draining the queue, writes nothing afterwards, and a later stop
    // or abandon is harmless.
    void abandonStopsWithoutDraining()
    {
        const QString file = path("abandoned.mp4");
        LibavEncoder enc;
        QVERIFY(enc.open(settingsFor(file, 640, 360)));
        const int n = enc.queueCapacity();
        for (int i = 0; i < n; ++i)
            enc.pushFrame(solidFrame(640, 360, uint8_t(i * 8), 0, 0, i));
        enc.abandon();
        const EncoderStats after = enc.stats();
        // After abandon, framesEncoded may be anything from 0 to n, depending on how far the
        // worker got. The later checks require only that it never changes again.
        QVERIFY(after.framesEncoded <= n);
        enc.pushFrame(solidFrame(640, 360, 0, 0, 0, n)); // after abandon: ignored
        enc.stop();
        enc.abandon();
        QCOMPARE(enc.stats().framesEncoded, after.framesEncoded);
        QCOMPARE(enc.stats().framesQueued, after.framesQueued);
        // A bit-rate change after abandon is refused, the same as before open.
        QVERIFY(!enc.setBitrate(4000));

        // A second encoder that is abandoned without ever being opened must return and leave its
        // statistics at zero.
        LibavEncoder never; // never opened: nothing to abandon
        never.abandon();
        QCOMPARE(never.stats().framesEncoded, 0);
    }

    void boundedQueueCountsDrops()
    {
        const QString file = path("overflow.mp4");
        LibavEncoder enc;
        QVERIFY(enc.open(settingsFor(file, 320, 180)));
        // Eight times the queue's capacity guarantees an overflow. Every push is either queued or
        // counted as dropped, never lost silently.
        const int pushed = enc.queueCapacity() * 8;
        // The frames are made first and moved in, so the pushes take
        // microseconds and overrun the queue while the worker encodes its
        // first frames, however fast this build encodes.
        std::mt19937 rng(3);
        const VideoFrame noise = noiseFrame(320, 180, 0, rng);
        // Copies of one noise frame with distinct indices, so that no push is refused as a
        // repeated index and every drop comes from the full queue.
        std::vector<VideoFrame> frames(size_t(pushed), noise);
        for (int i = 0; i < pushed; ++i)
            frames[size_t(i)].frameIndex = i;
        for (VideoFrame &f : frames)
            enc.pushFrame(std::move(f));
        enc.stop();
        const EncoderStats st = enc.stats();
        QVERIFY(st.framesDropped > 0);
        QCOMPARE(st.framesQueued + st.framesDropped, pushed);
        QCOMPARE(MediaProbe::frameCount(file), st.framesEncoded);
        QVERIFY(st.bytesWritten > 0);
        // bytesWritten must equal the size of the finished file exactly, so the statistic counts
        // every byte, container structures included.
        QCOMPARE(st.bytesWritten, QFileInfo(file).size());
    }

    void badFramesAreDroppedNotWritten()
    {
        const QString file = path("bad.mp4");
        LibavEncoder enc;
        QVERIFY(enc.open(settingsFor(file, 160, 120)));
        // 100 bytes against the 160 * 120 * 4 = 76800 the size needs. It is dropped without being
        // written, and it does not take slot 0.
        enc.pushFrame(VideoFrame::fromPixels(std::vector<uint8_t>(100, 0), 160, 120, 0)); // far too short
        enc.pushFrame(solidFrame(160, 120, 0, 0, 0, 1));
        // A second picture with index 1 is dropped. The expected numbers add up as 1 good picture
        // plus 1 repeat for slot 0 equals 2 encoded, and the short frame plus the duplicate equals
        // 2 dropped.
        enc.pushFrame(solidFrame(160, 120, 0, 0, 0, 1)); // repeated index
        enc.stop();
        // The good picture is written, and it also fills the slot before it.
        QCOMPARE(enc.stats().framesEncoded, 2);
        QCOMPARE(enc.stats().framesRepeated, 1);
        QCOMPARE(enc.stats().framesDropped, 2);
    }

    // The program audio in a camera file: an AAC stream of the pushed
    // samples, starting with the first slot and ending with the last one
    // (cut or padded with counted silence), lined up with what was pushed
    // to the sample. 60 slots at 30 fps are 96000 sample frames at 48 kHz.
    void programAudioLinesUpWithTheVideo_data()
    {
        QTest::addColumn<int>("container");
        QTest::addColumn<int>("pushedFrames");
        QTest::newRow("MP4") << int(RecordingContainer::Mp4) << 96000;
        QTest::newRow("MOV") << int(RecordingContainer::Mov) << 96000;
        QTest::newRow("MKV") << int(RecordingContainer::Mkv) << 96000;
        QTest::newRow("TS") << int(RecordingContainer::Ts) << 96000;
        // 72000 frames cover 1.5 s of the 2 s video, leaving 24000 frames to be padded with
        // counted silence. The 110000 row runs past the end and is cut at 96000.
        QTest::newRow("MP4, the last half second never came") << int(RecordingContainer::Mp4) << 72000;
        QTest::newRow("MKV, audio past the video's end") << int(RecordingContainer::Mkv) << 110000;
    }
    void programAudioLinesUpWithTheVideo()
    {
        QFETCH(int, container);
        QFETCH(int, pushedFrames);
        constexpr int kSlots = 60;
        constexpr int64_t kVideoFrames = 96000;
        const QString file = path(QString("audio_%1_%2.%3").arg(container).arg(pushedFrames).arg(
            QString::fromStdString(containerExtension(RecordingContainer(container)))));
        LibavEncoder enc;
        EncoderSettings s = settingsFor(file, 160, 120);
        s.container = RecordingContainer(container);
        s.audioSampleRate = 48000;
        s.audioChannels = 2;
        QVERIFY(enc.open(s));
        // As in a take: each slot's picture, then the audio of a slot (in
        // 1200-frame blocks, the size of a 25 ms audio tick).
        int64_t pushed = 0;
        // Pushes audio in blocks of at most 1200 frames up to upTo, never past pushedFrames. For
        // slot 0, upTo is 1600, so the pushes are 1200 then 400.
        const auto pushAudioUpTo = [&](int64_t upTo) {
            while (pushed < std::min<int64_t>(upTo, pushedFrames)) {
                const int64_t n = std::min<int64_t>(1200, std::min<int64_t>(upTo, pushedFrames) - pushed);
                const std::vector<float> block = noiseBlock(pushed, n);
                enc.pushAudio(block.data(), n);
                pushed += n;
            }
        };
        for (int i = 0; i < kSlots; ++i) {
            while (enc.stats().queueDepth >= enc.queueCapacity() - 1)
                QThread::msleep(1); // never overrun the queue: every frame must be written
            enc.pushFrame(solidFrame(160, 120, uint8_t(i * 4), 80, 160, i));
            // 1600 frames per slot is 48000 / 30. After slot i's picture, the audio covers
            // everything up to the end of that slot.
            pushAudioUpTo(int64_t(i + 1) * 1600);
        }
        // Pushes the remainder. Only the 110000 row has any, and that audio lies past the video's
        // end.
        pushAudioUpTo(pushedFrames);
        enc.stop();

        const EncoderStats st = enc.stats();
        QCOMPARE(st.framesEncoded, kSlots);
        QCOMPARE(st.audioFramesLost, 0);
        // Padding is the shortfall against the video's 96000 frames: 24000 for the 72000 row and 0
        // otherwise. audioFramesWritten is always 96000 because the audio is padded or cut to the
        // video.
        QCOMPARE(st.audioFramesPadded, std::max<int64_t>(0, kVideoFrames - pushedFrames));
        QCOMPARE(st.audioFramesWritten, kVideoFrames);
        // MKV rows are expected to carry pcm_s16le, while the other containers carry AAC.
        const bool pcm = container == int(RecordingContainer::Mkv);
        QCOMPARE(ProgramAudio::streamSummary(file), pcm ? QString("pcm_s16le,48000,2") : QString("aac,48000,2"));
        QCOMPARE(MediaProbe::frameCount(file), kSlots);
        // The audio stream lasts as long as the video, within one AAC frame,
        // once the codec's priming (1024 frames; PCM has none) is taken off.
        const double audioSeconds = ProgramAudio::packetSpan(file) - (pcm ? 0.0 : 1024.0 / 48000.0);
        qInfo() << "start times: video" << MediaProbe::startTime(file) << "audio" << ProgramAudio::startTime(file)
                << "; audio stream" << audioSeconds << "s";
        // The audio span, less the AAC priming, must be within one AAC frame of the video's 2 s.
        QVERIFY2(std::fabs(audioSeconds - 2.0) < 1024.0 / 48000.0, qPrintable(QString::number(audioSeconds)));
        // The zero start time is not checked for TS, since only the start times are logged for it.
        if (container != int(RecordingContainer::Ts))
            QCOMPARE(MediaProbe::startTime(file), QString("0.000000"));
        const std::vector<int16_t> decoded = ProgramAudio::decodeFromVideoStart(file);
        const int64_t decodedFrames = int64_t(decoded.size() / 2);
        qInfo() << "decoded" << decodedFrames << "sample frames, the video" << kVideoFrames;
        QVERIFY2(std::abs(decodedFrames - kVideoFrames) < 1024, qPrintable(QString::number(decodedFrames)));
        const int64_t real = std::min<int64_t>(pushedFrames, kVideoFrames);
        double peak = 0.0;
        // The correlation uses only the audio that actually came, min(pushedFrames, 96000), so the
        // padded silence does not weaken the peak.
        const int lag = ProgramAudio::bestLag(decoded, noisePcm(0, real), 480, &peak);
        qInfo() << "lag" << lag << "sample frames, correlation" << peak;
        // A lag of at most 48 frames is at most 1 ms at 48 kHz. A peak above 0.8 requires the
        // waveform itself to match, not only its timing.
        QVERIFY2(std::abs(lag) <= 48, qPrintable(QString::number(lag)));
        QVERIFY2(peak > 0.8, qPrintable(QString::number(peak)));
        if (pcm) {
            const std::vector<int16_t> expected = noisePcm(0, real);
            // PCM is lossless, so the decoded samples must equal noisePcm exactly from the first
            // frame. noisePcm converts with the same truncation that the file's 16-bit samples are
            // expected to use.
            QVERIFY(std::equal(expected.begin(), expected.end(), decoded.begin()));
        }
        if (real < kVideoFrames) {
            // What never came is silence (after the codec's own ring-out).
            const size_t from = size_t(real + 2048) * 2;
            QVERIFY(energy(decoded, from, decoded.size()) < 1e-4 * energy(decoded, 0, size_t(real) * 2));
        }
    }

    // Audio the queue cannot take is counted, and its place stays silent in
    // the file, so the audio after it is still in its place.
    void programAudioBeyondTheQueueIsCountedAndKeepsItsPlace()
    {
        const QString file = path("audio_overflow.mkv");
        LibavEncoder enc;
        EncoderSettings s = settingsFor(file, 64, 48);
        s.container = RecordingContainer::Mkv;
        s.audioSampleRate = 48000;
        QVERIFY(enc.open(s));
        // 11 s of audio pushed before any video is more than the queue's 10 s holds. The whole
        // block is refused and counted as lost, while the 1 s that follows still fits.
        constexpr int64_t kLost = 11 * 48000; // one block beyond the queue's ten seconds
        constexpr int64_t kKept = 48000;
        const std::vector<float> lost = noiseBlock(0, kLost);
        enc.pushAudio(lost.data(), kLost);
        const std::vector<float> kept = noiseBlock(kLost, kKept);
        enc.pushAudio(kept.data(), kKept);
        // 360 frames at 30 fps give 12 s of video, covering both the 11 s gap and the 1 s of kept
        // audio.
        for (int i = 0; i < 360; ++i) { // 12 s
            while (enc.stats().queueDepth >= enc.queueCapacity() - 1)
                QThread::msleep(1);
            enc.pushFrame(solidFrame(64, 48, 20, 20, 20, i));
        }
        enc.stop();
        const EncoderStats st = enc.stats();
        QCOMPARE(st.audioFramesLost, kLost);
        QCOMPARE(st.audioFramesPadded, 0);
        // Lost audio still counts as written, because its place is filled with silence: 528000 +
        // 48000 = 576000 frames.
        QCOMPARE(st.audioFramesWritten, kLost + kKept);
        const std::vector<int16_t> decoded = ProgramAudio::decodeFromVideoStart(file);
        QCOMPARE(int64_t(decoded.size() / 2), kLost + kKept);
        // Exact zero energy is possible because MKV holds PCM. The last 2048 frames before the
        // kept audio are excluded from the check.
        QVERIFY(energy(decoded, 0, size_t(kLost - 2048) * 2) == 0.0);
        const std::vector<int16_t> tail(decoded.begin() + std::ptrdiff_t(kLost * 2), decoded.end());
        double peak = 0.0;
        // The kept second must line up with no lag at all, after the silence that replaced the
        // lost audio.
        QCOMPARE(ProgramAudio::bestLag(tail, noisePcm(kLost, kKept), 480, &peak), 0);
        QVERIFY(peak > 0.8);
    }

    // Without an audio format the file has no audio stream, and pushed audio
    // goes nowhere.
    void noAudioStreamWithoutAudioFormat()
    {
        const QString file = path("no_audio.mp4");
        LibavEncoder enc;
        // settingsFor leaves audioSampleRate at its default, and this test expects no audio stream
        // and no audio written.
        QVERIFY(enc.open(settingsFor(file, 64, 48)));
        const std::vector<float> block = noiseBlock(0, 1600);
        enc.pushFrame(solidFrame(64, 48, 0, 0, 0, 0));
        enc.pushAudio(block.data(), 1600);
        enc.stop();
        QCOMPARE(MediaProbe::frameCount(file), 1);
        QCOMPARE(ProgramAudio::streamSummary(file), QString());
        QCOMPARE(enc.stats().audioFramesWritten, 0);
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<int>("width");
        // Three ways for open to fail: an unwritable folder, an encoder name that is not found,
        // and a zero width.
        QTest::newRow("missing folder") << "/nonexistent/folder/x.mp4" << "" << 320;
        QTest::newRow("unknown encoder") << "unknown.mp4" << "no_such_encoder" << 320;
        QTest::newRow("zero size") << "zero.mp4" << "" << 0;
    }
    void openFailures()
    {
        QFETCH(QString, file);
        QFETCH(QString, encoder);
        QFETCH(int, width);
        LibavEncoder enc;
        // A path starting with '/' is used as given. Any other path is placed in the test's
        // temporary directory.
        EncoderSettings s = settingsFor(file.startsWith('/') ? file : path(file), width, 240);
        s.encoderName = encoder.toStdString();
        // Each failing open is expected to log exactly one warning beginning with
        // "[LibavEncoder]". Qt Test fails the test if that message does not appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[LibavEncoder\\]"));
        QVERIFY(!enc.open(s));
        // After a failed open, a push and a stop must do nothing, and nothing may be queued.
        enc.pushFrame(solidFrame(320, 240, 0, 0, 0, 0));
        enc.stop();
        QCOMPARE(enc.stats().framesQueued, 0);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include that follows
// is required because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(LibavEncoderTest)
#include "tst_libav_encoder.moc"
