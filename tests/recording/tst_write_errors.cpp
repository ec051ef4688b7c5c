// A file that cannot grow (the process's file-size limit stands in for a
// full disk: each write past it fails with "File too large", no root
// needed): the WAV writer keeps the whole frames that reached the file and
// states exactly those, the take's audio writer reports the file, the
// encoder reports its file while what it wrote still plays.
#include "../encoding/MediaProbe.h"
#include "audio/TakeAudioWriter.h"
#include "audio/WavWriter.h"
#include "encoding/libav/LibavEncoder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <random>

#include <sys/resource.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Files of this process cannot grow past `bytes` while it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
    bool m_ok = false;
};

struct WavState
{
    int64_t size = -1;
    int64_t stated = -1;
};

WavState wavState(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray h = file.read(WavWriter::kHeaderBytes);
    const auto *b = reinterpret_cast<const uint8_t *>(h.constData());
    return {file.size(), int64_t(b[40]) | int64_t(b[41]) << 8 | int64_t(b[42]) << 16 | int64_t(b[43]) << 24};
}

} // namespace

class WriteErrorsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }

    // A block that only partly fits: the file keeps the whole frames of it.
    void wavKeepsWholeFramesAndSaysWhy()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.wav");
        WavWriter writer;
        QVERIFY(writer.open(path.toStdString(), 48000, 2));
        {
            FileSizeLimit limit(WavWriter::kHeaderBytes + 10'002);
            QVERIFY(limit.ok());
            QVERIFY(writer.writeSamples(std::vector<float>(4000, 0.25f))); // 8000 bytes fit
            QCOMPARE(writer.writeError(), std::string());
            QVERIFY(!writer.writeSamples(std::vector<float>(4000, 0.25f))); // 2002 of 8000 fit
            QCOMPARE(writer.writeError(), std::string("File too large"));
            QVERIFY(!writer.writeSamples(std::vector<float>(2, 0.25f))); // after the failure: nothing
        }
        QCOMPARE(writer.samplesWritten(), uint64_t(5000)); // 10 000 bytes: 2500 whole stereo frames
        writer.close();
        const WavState state = wavState(path);
        QCOMPARE(state.size, int64_t(WavWriter::kHeaderBytes + 10'000));
        QCOMPARE(state.stated, int64_t(10'000));
    }

    // The take's audio writer names the first file that failed; the others
    // go on; the bytes counted are those written.
    void takeAudioWriterNamesTheFile()
    {
        QTemporaryDir dir;
        const QString small = dir.filePath("Channel_01_Audio.wav");
        const QString master = dir.filePath("Master_Audio_Output.wav");
        TakeAudioWriter writer;
        auto first = std::make_unique<WavWriter>();
        auto second = std::make_unique<WavWriter>();
        QVERIFY(first->open(master.toStdString(), 48000, 2));
        QVERIFY(second->open(small.toStdString(), 48000, 2));
        writer.addFile(-1, std::move(first));
        writer.addFile(1, std::move(second));
        writer.start();
        {
            FileSizeLimit limit(WavWriter::kHeaderBytes + 20'000);
            QVERIFY(limit.ok());
            writer.write(-1, std::vector<float>(2000, 0.5f)); // 4000 bytes each
            writer.write(1, std::vector<float>(12000, 0.5f)); // 24 000 bytes: past the limit
            writer.waitUntilWritten();
        }
        QCOMPARE(writer.failure(), small.toStdString() + ": File too large");
        QCOMPARE(writer.bytesWritten(), uint64_t(4000));
        writer.write(-1, std::vector<float>(2000, 0.5f)); // the master goes on
        writer.finish();
        QCOMPARE(wavState(master).stated, int64_t(8000));
        const WavState cut = wavState(small);
        QCOMPARE(cut.stated, int64_t(20'000));
        QCOMPARE(cut.size, int64_t(WavWriter::kHeaderBytes + 20'000));
    }

    // The encoder's muxer cannot write on: writeError says so from then on,
    // the encoder still completes what it can, and the fragments written
    // before play.
    void encoderReportsItsFileAndKeepsWhatItWrote()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Camera_01.mp4");
        EncoderSettings s;
        s.outputPath = path.toStdWString();
        s.width = 160;
        s.height = 96;
        s.fps = 10.0;
        s.targetBitrateKbps = 400;
        s.maxBitrateKbps = 400;
        s.keyframeIntervalSec = 1;
        s.bFrames = 0;
        s.encoderName = "libx264";
        std::mt19937 random(3);
        {
            FileSizeLimit limit(120'000);
            QVERIFY(limit.ok());
            LibavEncoder encoder;
            QVERIFY(encoder.open(s));
            for (int64_t i = 0; i < 100 && encoder.writeError().empty(); ++i) {
                std::vector<uint8_t> noise(size_t(s.width * s.height * 4));
                for (uint8_t &byte : noise)
                    byte = uint8_t(random());
                encoder.pushFrame(VideoFrame::fromPixels(std::move(noise), s.width, s.height, i));
                while (encoder.stats().queueDepth > 0)
                    QThread::usleep(200);
            }
            encoder.stop();
            QVERIFY2(encoder.writeError().find("File too large") != std::string::npos, encoder.writeError().c_str());
            QVERIFY(encoder.stats().framesEncoded > 0);
        }
        QVERIFY(QFile(path).size() <= 120'000);
        QVERIFY2(MediaProbe::frameCount(path) >= 10, qPrintable(QString::number(MediaProbe::frameCount(path))));
    }
};

QTEST_GUILESS_MAIN(WriteErrorsTest)
#include "tst_write_errors.moc"
