#include "../encoding/MediaProbe.h"
#include "../support/CompressedPictures.h"
#include "../support/FileMarks.h"
#include "TakeDoubles.h"
#include "app/recording/RecordingSession.h"
#include "app/recording/TakeCameraFile.h"
#include "app/recording/TakeRecovery.h"
#include "encoding/libav/LibavEncoder.h"
#include "encoding/libav/LibavPassthroughWriter.h"
#include "export/TimelineExporter.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

#include <map>
#include <mutex>
#include <set>

extern "C" {
#include <libavutil/log.h>
}

// A take with a channel recorded as "Camera's own": its camera's compressed
// pictures go into its file as they came, beside a channel encoded as usual.
namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kFrameNs = 33'333'333;

// A camera that delivers compressed pictures only (no raw picture beside
// them), each one a frame handed to its sinks on the calling thread.
class CompressedCamera : public ISource
{
public:
    CompressedCamera(int w, int h) : m_width(w), m_height(h) {}

    void deliver(int64_t captureNs, std::shared_ptr<const CompressedPicture> picture)
    {
        auto frame = std::make_shared<SharedFrame>();
        frame->width = picture->width;
        frame->height = picture->height;
        frame->captureNs = captureNs;
        frame->compressed = std::move(picture);
        std::vector<std::shared_ptr<IFrameSink>> sinks;
        {
            std::lock_guard lock(m_mutex);
            frame->serial = ++m_serial;
            m_latest = frame;
            sinks = m_sinks;
        }
        for (const auto &sink : sinks)
            sink->onCameraFrame(frame);
    }

    unsigned int textureId() override { return 0; }
    int width() override { return m_width; }
    int height() override { return m_height; }
    void updateTexture() override {}
    void getLatestFrame(std::vector<uint8_t> &out) override { out.clear(); }
    std::shared_ptr<const SharedFrame> shareLatestFrame() override
    {
        std::lock_guard lock(m_mutex);
        return m_latest;
    }
    bool addFrameSink(std::shared_ptr<IFrameSink> sink) override
    {
        std::shared_ptr<const SharedFrame> latest;
        {
            std::lock_guard lock(m_mutex);
            m_sinks.push_back(sink);
            latest = m_latest;
        }
        if (latest)
            sink->onCameraFrame(latest);
        return true;
    }
    void removeFrameSink(const IFrameSink *sink) override
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_sinks, [sink](const auto &s) { return s.get() == sink; });
    }
    std::string name() override { return "Compressed"; }
    void setName(std::string) override {}
    double nominalFrameRate() const override { return 30.0; }
    uint64_t framesDelivered() const override
    {
        std::lock_guard lock(m_mutex);
        return m_serial;
    }

private:
    const int m_width;
    const int m_height;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<IFrameSink>> m_sinks;
    std::shared_ptr<const SharedFrame> m_latest;
    uint64_t m_serial = 0;
};

// Each <file> of an xmeml document: its pathurl and the width and height of
// its media.
struct XmemlFile
{
    QString url;
    int width = 0;
    int height = 0;
};

QList<XmemlFile> xmemlVideoFiles(const QString &path)
{
    QList<XmemlFile> files;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return files;
    QXmlStreamReader xml(&file);
    bool inVideoFile = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("file") && !xml.attributes().isEmpty()) {
            files.append(XmemlFile{});
            inVideoFile = true;
        } else if (xml.isEndElement() && xml.name() == QLatin1String("file")) {
            inVideoFile = false;
        } else if (inVideoFile && xml.isStartElement()) {
            if (xml.name() == QLatin1String("pathurl"))
                files.last().url = xml.readElementText();
            else if (xml.name() == QLatin1String("width"))
                files.last().width = xml.readElementText().toInt();
            else if (xml.name() == QLatin1String("height"))
                files.last().height = xml.readElementText().toInt();
        }
    }
    return files;
}

} // namespace

class TakeOwnFormatTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { av_log_set_level(AV_LOG_ERROR); }

    // What a channel's file is, by what its camera delivers.
    void planOfACameraFile()
    {
        TakeParameters params;
        params.quality.container = RecordingContainer::Mp4;
        params.camerasRecordingOwnFormat = {1, 2, 3};
        const FrameRate rate{30, 1};
        auto frameWith = [](CompressedCodec codec, int w, int h) {
            auto frame = std::make_shared<SharedFrame>();
            auto picture = std::make_shared<CompressedPicture>();
            picture->codec = codec;
            picture->width = w;
            picture->height = h;
            picture->bytes.assign(100'000, 0xff);
            frame->compressed = picture;
            return frame;
        };
        // MJPEG cannot go into MP4: the file is a MOV at the camera's size.
        const TakeCameraFile mjpeg =
            planTakeCameraFile(params, 1, frameWith(CompressedCodec::Mjpeg, 1280, 720), "/take", 1920, 1080, rate);
        QCOMPARE(mjpeg.kept, std::optional<CompressedCodec>(CompressedCodec::Mjpeg));
        QCOMPARE(QString::fromStdWString(mjpeg.settings.outputPath), QString("/take/Camera_01.mov"));
        QCOMPARE(mjpeg.settings.container, RecordingContainer::Mov);
        QCOMPARE(mjpeg.settings.width, 1280);
        QCOMPARE(mjpeg.settings.height, 720);
        QCOMPARE(mjpeg.settings.fps, 30.0);
        QVERIFY2(mjpeg.note.contains("MP4") && mjpeg.note.contains("MOV"), qPrintable(mjpeg.note));
        // The disk estimate follows the camera's pictures: 100 kB at 30 fps is 24 Mbit/s.
        QVERIFY(mjpeg.settings.targetBitrateKbps >= 24'000);
        QVERIFY(dynamic_cast<LibavPassthroughWriter *>(mjpeg.makeWriter().get()));
        // H.264 goes into the take's MP4.
        const TakeCameraFile h264 =
            planTakeCameraFile(params, 2, frameWith(CompressedCodec::H264, 1920, 1080), "/take", 1280, 720, rate);
        QCOMPARE(h264.kept, std::optional<CompressedCodec>(CompressedCodec::H264));
        QCOMPARE(QString::fromStdWString(h264.settings.outputPath), QString("/take/Camera_02.mp4"));
        QCOMPARE(h264.settings.width, 1920);
        QVERIFY(h264.note.isEmpty());
        // At the take's rate (as the camera tells it) it is kept; faster, the take
        // would leave out pictures the others refer to, so it is encoded.
        QVERIFY(planTakeCameraFile(params, 2, frameWith(CompressedCodec::H264, 1920, 1080), "/take", 1280, 720,
                                   FrameRate{30000, 1001}, 30.0)
                    .kept);
        const TakeCameraFile fast =
            planTakeCameraFile(params, 2, frameWith(CompressedCodec::H264, 1920, 1080), "/take", 1280, 720, rate, 60.0);
        QVERIFY(!fast.kept);
        QCOMPARE(fast.settings.width, 1280);
        QVERIFY2(fast.note.contains("60.00 fps into a 30.00 fps take"), qPrintable(fast.note));
        // MJPEG pictures stand alone: a faster MJPEG camera is kept.
        QVERIFY(planTakeCameraFile(params, 1, frameWith(CompressedCodec::Mjpeg, 1280, 720), "/take", 1920, 1080, rate,
                                   60.0)
                    .kept);
        // A raw camera, or one that has delivered nothing yet, is encoded, with the reason.
        auto raw = std::make_shared<SharedFrame>();
        raw->pixels.assign(16, 0);
        for (const auto &latest : {std::shared_ptr<SharedFrame>(raw), std::shared_ptr<SharedFrame>()}) {
            const TakeCameraFile encoded = planTakeCameraFile(params, 3, latest, "/take", 1280, 720, rate);
            QVERIFY(!encoded.kept);
            QCOMPARE(QString::fromStdWString(encoded.settings.outputPath), QString("/take/Camera_03.mp4"));
            QCOMPARE(encoded.settings.width, 1280);
            QVERIFY2(encoded.note.contains("it is encoded"), qPrintable(encoded.note));
            QVERIFY(dynamic_cast<LibavEncoder *>(encoded.makeWriter().get()));
        }
        // A channel not recorded as "Camera's own" is encoded, whatever its camera delivers.
        const TakeCameraFile other =
            planTakeCameraFile(params, 4, frameWith(CompressedCodec::Mjpeg, 1280, 720), "/take", 1920, 1080, rate);
        QVERIFY(!other.kept);
        QVERIFY(other.note.isEmpty());
        QCOMPARE(other.settings.width, 1920);
    }

    // Channel 1 keeps its MJPEG camera's pictures, channel 2 is encoded,
    // channel 3 asks for its camera's own pictures but gets raw frames and
    // is encoded, channel 4's MJPEG camera (compressed pictures only) is
    // encoded from its decoded pictures: four files, each named in the
    // journal and the timelines with its real size, and counters per camera
    // as for any take.
    void mixedTakeKeepsAndEncodes()
    {
        QTemporaryDir dir;
        LogCapture log;
        int64_t mono = 7'000'000'000'000;
        QList<TimelineExportInput> exports;
        auto mjpegCamera = std::make_shared<CompressedCamera>(320, 240);
        auto encodedCamera = std::make_shared<ScriptedCamera>(320, 180);
        auto rawCamera = std::make_shared<ScriptedCamera>(320, 180);
        auto decodedCamera = std::make_shared<CompressedCamera>(640, 360);
        encodedCamera->nominalFps = rawCamera->nominalFps = 30.0;
        const std::map<int, std::shared_ptr<ISource>> cameras{
            {1, mjpegCamera}, {2, encodedCamera}, {3, rawCamera}, {4, decodedCamera}};
        TakeParameters params;
        params.recordingPath = dir.filePath("rec");
        params.activeSessionName = "Mixed";
        params.width = 640;
        params.height = 360;
        params.quality.container = RecordingContainer::Mp4;
        params.quality.audioInCameraFiles = false;
        params.camerasRecordingOwnFormat = {1, 3};
        TakeCollaborators c;
        c.parameters = [&] { return params; };
        c.liveCamera = [&](int id) -> std::shared_ptr<ISource> {
            const auto it = cameras.find(id);
            return it == cameras.end() ? nullptr : it->second;
        };
        c.freeBytes = [](const QString &) { return std::optional<int64_t>(int64_t(1) << 50); };
        c.exportTake = [&](const TimelineExportInput &in) { exports.append(in); };
        c.monotonicNs = [&] { return mono; };
        c.localNow = [] { return QDateTime(QDate(2026, 3, 14), QTime(10, 0, 0)); };
        RecordingSession session(c);
        session.setEndFrameWait(std::chrono::milliseconds(0));

        const CompressedPictures::Pictures pictures =
            CompressedPictures::make(CompressedCodec::Mjpeg, 1, 320, 240, 61);
        const CompressedPictures::Pictures decodedPictures =
            CompressedPictures::make(CompressedCodec::Mjpeg, 4, 640, 360, 61);
        QCOMPARE(int(pictures.size()), 61);
        QCOMPARE(int(decodedPictures.size()), 61);
        // Each camera has a picture before the take (the take learns from it what the camera delivers).
        mjpegCamera->deliver(mono - 20 * kMs, pictures[0]);
        encodedCamera->deliver(mono - 20 * kMs, 0);
        rawCamera->deliver(mono - 20 * kMs, 0);
        decodedCamera->deliver(mono - 20 * kMs, decodedPictures[0]);
        QVERIFY(session.startRecording());
        const int64_t start = session.recordingStartClock();
        const std::map<int, std::shared_ptr<IEncoder>> encoders = session.encoders();
        QCOMPARE(int(encoders.size()), 4);
        QVERIFY(dynamic_cast<LibavPassthroughWriter *>(encoders.at(1).get()));
        QVERIFY(dynamic_cast<LibavEncoder *>(encoders.at(2).get()));
        QVERIFY(dynamic_cast<LibavEncoder *>(encoders.at(3).get()));
        QVERIFY(dynamic_cast<LibavEncoder *>(encoders.at(4).get()));
        // Frame k of every camera is captured a millisecond into slot k; each
        // goes through before the next comes (the encoders' queues are
        // empty), so none is lost to a busy machine.
        for (int k = 1; k <= 60; ++k) {
            mono = start + k * kFrameNs + kMs;
            mjpegCamera->deliver(mono, pictures[size_t(k)]);
            encodedCamera->deliver(mono, uint8_t(k));
            rawCamera->deliver(mono, uint8_t(k));
            decodedCamera->deliver(mono, decodedPictures[size_t(k)]);
            session.updateTimecode();
            if (k == 20 || k == 40 || k == 50)
                session.onActiveSourceChanged(k == 50 ? 4 : k / 20 + 1); // the program shows every camera
            if (k == 30) {
                // A new bit rate reaches the encoders; the kept camera keeps its own, without a complaint.
                QSignalSpy notices(&session, &RecordingSession::recordingNotice);
                session.setBitrate(9000);
                QCOMPARE(notices.count(), 0);
            }
            for (const auto &[id, encoder] : encoders) {
                while (encoder->stats().queueDepth > 0)
                    QTest::qWait(1);
            }
        }
        mono = start + 60 * kFrameNs + 2 * kMs;
        session.stopRecording();

        const QString take = session.takeFolder();
        const QString kept = take + "/Camera_01.mov";
        QCOMPARE(session.videoFilePaths(),
                 (QMap<int, QString>{{1, kept},
                                     {2, take + "/Camera_02.mp4"},
                                     {3, take + "/Camera_03.mp4"},
                                     {4, take + "/Camera_04.mp4"}}));
        QCOMPARE(MediaProbe::videoSummary(kept), QString("mjpeg,320,240,30/1,60"));
        QCOMPARE(MediaProbe::videoSummary(take + "/Camera_02.mp4"), QString("h264,640,360,30/1,60"));
        QCOMPARE(MediaProbe::videoSummary(take + "/Camera_03.mp4"), QString("h264,640,360,30/1,60"));
        QCOMPARE(MediaProbe::videoSummary(take + "/Camera_04.mp4"), QString("h264,640,360,30/1,60"));
        const FileMarks::Summary decoded = FileMarks::summarize(FileMarks::read(take + "/Camera_04.mp4", 640, 360), 4);
        QCOMPARE(decoded.frames, 60);
        QCOMPARE(decoded.unreadable, 0);
        QCOMPARE(decoded.missing, 0);
        QCOMPARE(decoded.backwards, 0);
        QCOMPARE(MediaProbe::startTime(kept), QString("0.000000"));
        const FileMarks::Summary marks = FileMarks::summarize(FileMarks::read(kept, 320, 240), 1);
        QCOMPARE(marks.frames, 60);
        QCOMPARE(marks.unreadable, 0);
        QCOMPARE(marks.backwards, 0);
        QCOMPARE(marks.missing, 0);
        QCOMPARE(int(marks.last - marks.first) + 1 + marks.repeated, 60);

        // The take logged why channel 1 is a MOV and why channel 3 is encoded.
        const QString logged = log.lines().join('\n');
        QVERIFY2(logged.contains("CAM 1: MP4 files cannot keep the camera's own MJPEG pictures"), qPrintable(logged));
        QVERIFY2(logged.contains("CAM 3 is recorded as \"Camera's own\", but its camera delivers no compressed "
                                 "pictures: it is encoded"),
                 qPrintable(logged));

        // Telemetry as for any camera: every slot written, nothing dropped.
        const QVariantList telemetry = session.cameraTelemetry();
        QCOMPARE(telemetry.size(), 4);
        for (const QVariant &entry : telemetry) {
            const QVariantMap camera = entry.toMap();
            QCOMPARE(camera.value("written").toLongLong(), qint64(60));
            QCOMPARE(camera.value("dropped").toLongLong(), qint64(0));
            QCOMPARE(camera.value("queued").toLongLong(), qint64(0));
        }

        // The journal and the timelines name every file; the kept one with its own size.
        QCOMPARE(session.journal().record().cameraFiles.value(1), QString("Camera_01.mov"));
        QCOMPARE(session.journal().record().cameraFiles.value(2), QString("Camera_02.mp4"));
        QCOMPARE(exports.size(), 1);
        QCOMPARE(exports[0].videoFilePaths, session.videoFilePaths());
        QCOMPARE(exports[0].videoFileSizes, (QMap<int, QSize>{{1, QSize(320, 240)}}));
        QTemporaryDir manifest;
        const TimelineExportResult result = TimelineExporter(manifest.path()).exportTake(exports[0]);
        QVERIFY(result.premiereWritten && result.davinciWritten && result.mltWritten && result.otioWritten);
        const QList<XmemlFile> files = xmemlVideoFiles(result.premierePath);
        std::map<QString, QSize> sizes;
        for (const XmemlFile &file : files) {
            if (file.url.isEmpty() || file.url.endsWith(".wav"))
                continue; // a reference to a file described before, or an audio file
            QVERIFY2(QFile::exists(QUrl(file.url).path()), qPrintable(file.url));
            sizes[QFileInfo(QUrl(file.url).path()).fileName()] = QSize(file.width, file.height);
        }
        QCOMPARE(sizes, (std::map<QString, QSize>{{"Camera_01.mov", QSize(320, 240)},
                                                  {"Camera_02.mp4", QSize(640, 360)},
                                                  {"Camera_03.mp4", QSize(640, 360)},
                                                  {"Camera_04.mp4", QSize(640, 360)}}));
        // A recovered take's timelines find the kept file's size in the file itself.
        const TimelineExportInput recovered =
            TakeRecovery::exportInput(session.journal().record(), take, params.recordingPath, 60);
        QCOMPARE(recovered.videoFilePaths, exports[0].videoFilePaths);
        QCOMPARE(recovered.videoFileSizes, exports[0].videoFileSizes);
        QFile mlt(result.mltPath);
        QVERIFY(mlt.open(QIODevice::ReadOnly));
        QVERIFY(mlt.readAll().contains("Camera_01.mov"));
    }
};

QTEST_GUILESS_MAIN(TakeOwnFormatTest)
#include "tst_take_own_format.moc"
