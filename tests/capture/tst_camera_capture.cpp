/*
 * Tests CameraCapture against FakeV4l2Api: each test describes a device, opens the camera on its
 * node, pushes frames or failures through the fake and checks what the camera reports. Helpers
 * build a one-size device, YUYV, JPEG and H.264 test pictures, and a frame sink that keeps each
 * delivered frame's compressed data, capture time, size and centre pixel. Frames are read on the
 * camera's capture thread, so tests wait with QTest::qWaitFor on the fake's dequeue counter, on
 * the camera's latest frame or on the sink before checking. Several tests stop or reopen the
 * camera and check openCount to see that no descriptor stays open.
 */
#include "FakeV4l2Api.h"

#include "capture/CameraCapture.h"
#include "platform/SteadyClock.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
}

namespace {

// One discrete size in one format at the default 1/30 interval, with the default capture and
// streaming caps, empty bus info and no by-id link.
FakeDevice device(uint32_t fourcc, uint32_t w, uint32_t h)
{
    FakeDevice d;
    d.card = "Test Webcam";
    FakeFormat f;
    f.fourcc = fourcc;
    FakeSize s;
    s.width = w;
    s.height = h;
    s.intervals = {FakeInterval{}};
    f.sizes = {s};
    d.formats = {f};
    return d;
}

// Only the size is set; range and the other fields keep their defaults.
VideoFormatInfo format(int w, int h)
{
    VideoFormatInfo f;
    f.width = w;
    f.height = h;
    return f;
}

// Left half white, right half black, as YUYV (limited range).
std::vector<uint8_t> yuyvHalves(int w, int h)
{
    // Each 4-byte group Y0 U Y1 V covers two pixels, so x steps by 2. With w 64, x 0..30 gets luma
    // 235 and x 32..62 gets 16; chroma 128 carries no colour.
    std::vector<uint8_t> data(std::size_t(w) * h * 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            uint8_t *p = data.data() + (std::size_t(y) * w + x) * 2;
            const uint8_t luma = x < w / 2 ? 235 : 16;
            p[0] = luma; p[1] = 128; p[2] = luma; p[3] = 128;
        }
    return data;
}

std::vector<uint8_t> jpegOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 95 keeps the decoded colours near the fill, within the tolerance of 12 the tests
    // allow.
    image.save(&buffer, "JPEG", 95);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool waitForFrames(FakeV4l2Api &api, int count)
{
    // The fake counts a frame when it is dequeued, before the camera has converted it, so tests
    // still poll the camera's output afterwards.
    return QTest::qWaitFor([&] { return api.dequeued.load() >= count; }, 3000);
}

const uint8_t *pixel(const std::vector<uint8_t> &frame, int w, int x, int y)
{
    // Frames hold four bytes per pixel: (5, 10) in a 64-wide frame starts at byte (10*64 + 5)*4 =
    // 2580.
    return frame.data() + (std::size_t(y) * w + x) * 4;
}

// count access units of a mid-grey picture as an H.264 camera sends them
// (Annex B, parameter sets before each key frame, one every keyInterval
// pictures, no B pictures); empty when no H.264 encoder is at hand.
std::vector<std::vector<uint8_t>> h264Pictures(int w, int h, int count, int keyInterval)
{
    // The encoder is never flushed, so only packets that come out while frames are sent are
    // returned; the test checks it got one per picture.
    std::vector<std::vector<uint8_t>> units;
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext *context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    if (context && frame && packet) {
        context->width = w;
        context->height = h;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = AVRational{1, 30};
        // A fixed group size without B pictures puts key frames only where pict_type asks for
        // them, with pictures in sending order.
        context->gop_size = keyInterval;
        context->keyint_min = keyInterval;
        context->max_b_frames = 0;
        AVDictionary *options = nullptr;
        av_dict_set(&options, "preset", "ultrafast", 0);
        av_dict_set(&options, "tune", "zerolatency", 0);
        av_dict_set(&options, "forced-idr", "1", 0);
        av_dict_set(&options, "x264-params", "repeat-headers=1:scenecut=0", 0);
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = w;
        frame->height = h;
        if (avcodec_open2(context, codec, &options) >= 0 && av_frame_get_buffer(frame, 0) >= 0) {
            for (int i = 0; i < count; ++i) {
                av_frame_make_writable(frame);
                for (int p = 0; p < 3; ++p)
                    std::memset(frame->data[p], 128, std::size_t(frame->linesize[p]) * (p == 0 ? h : h / 2));
                frame->pts = i;
                // Every keyInterval-th picture is forced to I: with 3, pictures 0 and 3 in a run
                // of 6.
                frame->pict_type = i % keyInterval == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
                if (avcodec_send_frame(context, frame) < 0)
                    break;
                // Drains every packet ready after this frame before the next is sent.
                while (avcodec_receive_packet(context, packet) >= 0) {
                    units.emplace_back(packet->data, packet->data + packet->size);
                    av_packet_unref(packet);
                }
            }
        }
        av_dict_free(&options);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return units;
}

// What a camera's frames carried, kept on its capture thread.
class KeptFrames : public IFrameSink
{
public:
    struct Kept
    {
        std::shared_ptr<const CompressedPicture> compressed;
        int64_t captureNs = 0;
        int width = 0;
        int height = 0;
        uint8_t centre[3] = {0, 0, 0}; // the picture's middle pixel
    };
    void onCameraFrame(const std::shared_ptr<const SharedFrame> &frame) override
    {
        // Holding the shared pointer keeps the compressed bytes alive after the frame is gone.
        Kept kept{frame->compressed, frame->captureNs, frame->width, frame->height, {}};
        // A frame without decoded pixels (width 0, as for a skipped H.264 picture) keeps centre at
        // zero. For 64x32 the centre is pixel (32, 16).
        if (frame->width > 0 && frame->height > 0)
            std::memcpy(kept.centre, pixel(frame->pixels, frame->width, frame->width / 2, frame->height / 2), 3);
        // The sink is filled on the capture thread and read by the test thread, hence the lock.
        std::lock_guard<std::mutex> lock(m_lock);
        m_kept.push_back(kept);
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_kept.size();
    }
    // A copy, so the test reads it outside the lock.
    Kept at(std::size_t i)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_kept.at(i);
    }

private:
    std::mutex m_lock;
    std::vector<Kept> m_kept;
};

} // namespace

class TestCameraCapture : public QObject
{
    Q_OBJECT

private slots:
    void openOnAMissingLinkFailsAndStaysReusable()
    {
        FakeV4l2Api api;
        CameraCapture camera(&api);
        // With no device at all, open fails without leaving a descriptor open or a thread running.
        QVERIFY(!camera.open(L"/dev/video7", format(64, 32)));
        QVERIFY(!camera.isRunning());
        QCOMPARE(api.openCount(), 0);

        api.devices["/dev/video7"] = device(V4L2_PIX_FMT_YUYV, 64, 32);
        // The same object opens once the node exists, so a failed open leaves nothing that blocks
        // the next.
        QVERIFY(camera.open(L"/dev/video7", format(64, 32)));
        QVERIFY(camera.isRunning());
        camera.stop();
        // A second stop is expected to change nothing.
        camera.stop();
        QVERIFY(!camera.isRunning());
        QCOMPARE(api.openCount(), 0);
    }

    // A device that cannot be started says why, in words for the log.
    void aRefusedStartSaysWhy_data()
    {
        QTest::addColumn<unsigned long>("request");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("reason");
        // Request 0 marks the row with no device at all; nothing is refused.
        QTest::newRow("no device") << 0ul << 0 << "the device cannot be opened or offers no video capture format";
        // Each reason names the refused request, and for VIDIOC_S_FMT the asked size and format,
        // followed by strerror's text for the errno.
        QTest::newRow("format refused") << (unsigned long)VIDIOC_S_FMT << EINVAL
                                        << QString("VIDIOC_S_FMT refused 64x32 YUYV: ") + std::strerror(EINVAL);
        QTest::newRow("no buffers") << (unsigned long)VIDIOC_REQBUFS << ENOMEM
                                    << QString("VIDIOC_REQBUFS gave no capture buffers: ") + std::strerror(ENOMEM);
        QTest::newRow("busy") << (unsigned long)VIDIOC_STREAMON << EBUSY
                              << QString("VIDIOC_STREAMON failed: ") + std::strerror(EBUSY);
    }
    void aRefusedStartSaysWhy()
    {
        QFETCH(unsigned long, request);
        QFETCH(int, error);
        QFETCH(QString, reason);
        FakeV4l2Api api;
        if (request != 0) {
            api.devices["/dev/video0"] = device(V4L2_PIX_FMT_YUYV, 64, 32);
            api.refused[request] = error;
        }
        CameraCapture camera(&api);
        const CaptureStart start = camera.open(L"/dev/video0", format(64, 32));
        QVERIFY(!start);
        QCOMPARE(QString::fromStdString(start.failure), reason);
        QVERIFY(!camera.isRunning());
        QCOMPARE(api.openCount(), 0); // nothing left open

        // The no-device row gets its device here, so every row checks that a failed open leaves
        // the camera able to open again.
        api.refused.clear();
        api.devices["/dev/video0"] = device(V4L2_PIX_FMT_YUYV, 64, 32);
        const CaptureStart again = camera.open(L"/dev/video0", format(64, 32));
        QVERIFY(again);
        QVERIFY(again.failure.empty());
        camera.stop();
    }

    void aZeroFrameIsReadBeforeTheFirstOne()
    {
        FakeV4l2Api api;
        api.devices["/dev/video0"] = device(V4L2_PIX_FMT_YUYV, 64, 32);
        CameraCapture camera(&api);
        QVERIFY(camera.open(L"/dev/video0", format(64, 32)));
        std::vector<uint8_t> frame{1, 2, 3};
        camera.getLatestFrame(frame);
        // Before any frame arrives, the latest frame is 64*32*4 zero bytes, alpha included; the
        // later tests therefore wait for alpha 255 to know a real frame has been converted.
        QCOMPARE(frame, std::vector<uint8_t>(64 * 32 * 4, 0));
    }

    void yuyvFramesAreConverted()
    {
        FakeV4l2Api api;
        api.devices["/dev/video0"] = device(V4L2_PIX_FMT_YUYV, 64, 32);
        CameraCapture camera(&api);
        QVERIFY(camera.open(L"/dev/video0", format(64, 32)));
        QCOMPARE(api.current.pixelformat, uint32_t(V4L2_PIX_FMT_YUYV));
        // The device's single default interval is 1/30, and that is what the camera asks for.
        QCOMPARE(api.requestedInterval.denominator, 30u);
        api.pushFrame(yuyvHalves(64, 32));
        QVERIFY(waitForFrames(api, 1));
        std::vector<uint8_t> frame;
        QVERIFY(QTest::qWaitFor([&] { camera.getLatestFrame(frame); return frame[3] == 255; }, 2000));
        // (5, 10) lies in the white left half and (60, 10) in the black right half; limited-range
        // 235 and 16 must come out near 255 and 0.
        const uint8_t *white = pixel(frame, 64, 5, 10);
        const uint8_t *black = pixel(frame, 64, 60, 10);
        for (int c = 0; c < 3; ++c) {
            QVERIFY2(white[c] >= 250, qPrintable(QString::number(white[c])));
            QVERIFY2(black[c] <= 5, qPrintable(QString::number(black[c])));
        }
        QCOMPARE(int(white[3]), 255);
    }

    // The colour range asked of the camera: a driver that lets it be chosen
    // gets the request, and the frames are read in the range the driver
    // reports, so 16 is black and 235 white only in the 16-235 range.
    void cameraRangeIsAskedForAndFramesReadInIt_data()
    {
        QTest::addColumn<bool>("chosenRange");
        QTest::addColumn<int>("wish");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("darkRgb");
        QTest::addColumn<int>("lightRgb");
        // Full range is granted, so the YUYV values 16 and 235 are read as they stand and stay
        // near 16 and 235.
        QTest::newRow("full, offered") << true << int(CameraRange::Full) << true << 16 << 235;
        QTest::newRow("limited, offered") << true << int(CameraRange::Limited) << true << 0 << 255;
        // SET_CSC is still asked, but the fake clears it and reports its default quantization, so
        // the frames come out as in the limited rows.
        QTest::newRow("full, not offered") << false << int(CameraRange::Full) << true << 0 << 255;
        // Leaving the range to the device sends no SET_CSC at all.
        QTest::newRow("device default") << true << int(CameraRange::DeviceDefault) << false << 0 << 255;
    }
    void cameraRangeIsAskedForAndFramesReadInIt()
    {
        QFETCH(bool, chosenRange);
        QFETCH(int, wish);
        QFETCH(bool, asked);
        QFETCH(int, darkRgb);
        QFETCH(int, lightRgb);
        FakeV4l2Api api;
        FakeDevice dev = device(V4L2_PIX_FMT_YUYV, 64, 32);
        dev.chosenRange = chosenRange;
        api.devices["/dev/video0"] = dev;
        CameraCapture camera(&api);
        VideoFormatInfo f = format(64, 32);
        f.range = CameraRange(wish);
        QVERIFY(camera.open(L"/dev/video0", f));
        // requestedFormat shows what the camera asked before the fake adjusted it.
        QCOMPARE(bool(api.requestedFormat.flags & V4L2_PIX_FMT_FLAG_SET_CSC), asked);
        if (asked)
            QCOMPARE(api.requestedFormat.quantization,
                     uint32_t(wish == int(CameraRange::Full) ? V4L2_QUANTIZATION_FULL_RANGE : V4L2_QUANTIZATION_LIM_RANGE));
        api.pushFrame(yuyvHalves(64, 32));
        QVERIFY(waitForFrames(api, 1));
        std::vector<uint8_t> frame;
        QVERIFY(QTest::qWaitFor([&] { camera.getLatestFrame(frame); return frame[3] == 255; }, 2000));
        const uint8_t *light = pixel(frame, 64, 5, 10);
        const uint8_t *dark = pixel(frame, 64, 60, 10);
        for (int c = 0; c < 3; ++c) {
            QVERIFY2(std::abs(light[c] - lightRgb) <= 3, qPrintable(QString::number(light[c])));
            QVERIFY2(std::abs(dark[c] - darkRgb) <= 3, qPrintable(QString::number(dark[c])));
        }
    }

    // Each frame carries the driver's monotonic capture time; a driver that
    // stamps nothing (or on another clock) gets the time the frame arrived.
    // Six buffers stay queued with the driver.
    void framesCarryTheDriversCaptureTime()
    {
        FakeV4l2Api api;
        api.devices["/dev/video0"] = device(V4L2_PIX_FMT_YUYV, 64, 32);
        CameraCapture camera(&api);
        QVERIFY(camera.open(L"/dev/video0", format(64, 32)));
        // The camera asks for at least four buffers.
        QVERIFY(api.requestedBuffers >= 4);
        struct Times : IFrameSink
        {
            std::mutex lock;
            std::vector<int64_t> seen;
            void onCameraFrame(const std::shared_ptr<const SharedFrame> &frame) override
            {
                std::lock_guard<std::mutex> guard(lock);
                seen.push_back(frame->captureNs);
            }
        };
        auto times = std::make_shared<Times>();
        QVERIFY(camera.addFrameSink(times));
        const int64_t before = steadyNowNs();
        // Stamped at 1234 s 567000 µs, with nothing below the microsecond, so the round trip
        // through the timeval must reproduce it exactly.
        api.pushFrame(yuyvHalves(64, 32), 1'234'567'000'000);
        // Unstamped, so its time must fall between before and the check.
        api.pushFrame(yuyvHalves(64, 32));
        QVERIFY(waitForFrames(api, 2));
        QVERIFY(QTest::qWaitFor([&] { std::lock_guard<std::mutex> g(times->lock); return times->seen.size() == 2; }, 2000));
        camera.removeFrameSink(times.get());
        QCOMPARE(times->seen[0], int64_t(1'234'567'000'000));
        QVERIFY(times->seen[1] >= before && times->seen[1] <= steadyNowNs());
    }

    void mjpegFramesAreDecoded()
    {
        FakeV4l2Api api;
        api.devices["/dev/video0"] = device(V4L2_PIX_FMT_MJPEG, 64, 32);
        CameraCapture camera(&api);
        QVERIFY(camera.open(L"/dev/video0", format(64, 32)));
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        api.pushFrame(jpegOf(image));
        QVERIFY(waitForFrames(api, 1));
        std::vector<uint8_t> frame;
        QVERIFY(QTest::qWaitFor([&] { camera.getLatestFrame(frame); return frame[3] == 255; }, 2000));
        // The frame holds red first: the fill's 200, 40, 40 must come back at the centre within 12
        // per channel.
        const uint8_t *p = pixel(frame, 64, 30, 15);
        QVERIFY2(qAbs(p[0] - 200) < 12 && qAbs(p[1] - 40) < 12 && qAbs(p[2] - 40) < 12,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(p[0]).arg(p[1]).arg(p[2])));
    }

    // An MJPEG camera's buffer is kept as it came (only its bytesused bytes)
    // beside the picture decoded from it, with the driver's capture time.
    void mjpegBuffersAreKeptAsTheyCame()
    {
        FakeV4l2Api api;
        api.devices["/dev/video0"] = device(V4L2_PIX_FMT_MJPEG, 64, 32);
        CameraCapture camera(&api);
        QVERIFY(camera.open(L"/dev/video0", format(64, 32)));
        auto frames = std::make_shared<KeptFrames>();
        QVERIFY(camera.addFrameSink(frames));
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(QColor(40, 200, 40));
        const std::vector<uint8_t> jpeg = jpegOf(image);
        // The JPEG is smaller than the 8192-byte buffer, so comparing the kept bytes with it shows
        // only bytesused bytes were kept.
        QVERIFY(jpeg.size() < std::size_t(64 * 32 * 4)); // the driver's buffer is larger than what it used
        api.pushFrame(jpeg, 2'345'678'000'000);
        QVERIFY(QTest::qWaitFor([&] { return frames->count() == 1; }, 3000));
        camera.removeFrameSink(frames.get());
        const KeptFrames::Kept kept = frames->at(0);
        QVERIFY(kept.compressed);
        QCOMPARE(kept.compressed->codec, CompressedCodec::Mjpeg);
        QVERIFY(kept.compressed->bytes == jpeg);
        QCOMPARE(kept.compressed->width, 64);
        QCOMPARE(kept.compressed->height, 32);
        // An MJPEG picture stands alone, so it is kept as a key frame.
        QVERIFY(kept.compressed->keyFrame);
        QCOMPARE(kept.captureNs, int64_t(2'345'678'000'000));
        QCOMPARE(kept.width, 64);
        QCOMPARE(kept.height, 32);
        QVERIFY2(qAbs(kept.centre[0] - 40) < 12 && qAbs(kept.centre[1] - 200) < 12 && qAbs(kept.centre[2] - 40) < 12,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(kept.centre[0]).arg(kept.centre[1]).arg(kept.centre[2])));
        // The kept compressed buffer does not take a second decode.
        QCOMPARE(camera.picturesDecoded(), uint64_t(1));
    }

    // An H.264 camera's access units are kept as they came; a key frame is
    // known from the driver's flag or from an IDR slice in the bytes.
    void h264KeyFramesAreMarked_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<uint>("flags");
        QTest::addColumn<bool>("keyFrame");
        const QByteArray sps = QByteArray::fromHex("000000016742c01e8c8d40");
        const QByteArray idr = QByteArray::fromHex("0000000165888400335f");
        const QByteArray nonIdr = QByteArray::fromHex("00000141e0211a7b");
        // The first row's bytes are the same as those of the unflagged predicted row, which is no
        // key frame, so only the driver's flag makes it one.
        QTest::newRow("flagged by the driver") << nonIdr << uint(V4L2_BUF_FLAG_KEYFRAME) << true;
        QTest::newRow("IDR after the parameter sets") << (sps + idr) << 0u << true;
        QTest::newRow("IDR behind a three-byte start code") << QByteArray::fromHex("00000165888400335f") << 0u << true;
        QTest::newRow("a predicted picture") << nonIdr << 0u << false;
        QTest::newRow("flagged a predicted picture") << nonIdr << uint(V4L2_BUF_FLAG_PFRAME) << false;
    }
    void h264KeyFramesAreMarked()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(uint, flags);
        QFETCH(bool, keyFrame);
        FakeV4l2Api api;
        api.devices["/dev/video0"] = device(V4L2_PIX_FMT_H264, 64, 32);
        CameraCapture camera(&api);
        QVERIFY(camera.open(L"/dev/video0", format(64, 32)));
        auto frames = std::make_shared<KeptFrames>();
        QVERIFY(camera.addFrameSink(frames));
        const std::vector<uint8_t> data(bytes.begin(), bytes.end());
        // The same nonzero stamp in every row; it must reach the sink unchanged.
        api.pushFrame(data, 3'000'000'000'000, flags);
        QVERIFY(QTest::qWaitFor([&] { return frames->count() == 1; }, 3000));
        camera.removeFrameSink(frames.get());
        const KeptFrames::Kept kept = frames->at(0);
        QVERIFY(kept.compressed);
        QCOMPARE(kept.compressed->codec, CompressedCodec::H264);
        QVERIFY(kept.compressed->bytes == data);
        QCOMPARE(kept.compressed->keyFrame, keyFrame);
        QCOMPARE(kept.captureNs, int64_t(3'000'000'000'000));
    }

    // An H.264 camera's pictures decode to the frame layout; a picture
    // skipped because nobody could see it leaves decoding to resume at the
    // next key frame (the pictures between depend on the one skipped), and
    // every access unit is still delivered as it came.
    void h264PicturesDecodeFromKeyFrames()
    {
        // Six pictures with a key frame every third; an empty result means no libx264, and the
        // count check fails.
        const std::vector<std::vector<uint8_t>> units = h264Pictures(64, 32, 6, 3);
        QCOMPARE(int(units.size()), 6); // key frames: 0 and 3
        FakeV4l2Api api;
        api.devices["/dev/video0"] = device(V4L2_PIX_FMT_H264, 64, 32);
        CameraCapture camera(&api);
        auto frames = std::make_shared<KeptFrames>();
        // Here the sink is added before open.
        QVERIFY(camera.addFrameSink(frames));
        QVERIFY(camera.open(L"/dev/video0", format(64, 32)));
        // Full pictures are not asked for, so decoding follows the shown size set below.
        camera.setFullPictureNeeded(false);
        const auto deliver = [&](std::size_t i) {
            api.pushFrame(units[i], 5'000'000'000'000 + int64_t(i));
            // Waiting for the sink to hold i + 1 frames makes each unit handled before the next
            // push, so each shown-size change applies to the intended picture.
            return QTest::qWaitFor([&] { return frames->count() == i + 1; }, 3000);
        };
        camera.setShownSize(64, 32);
        QVERIFY(deliver(0));
        QVERIFY(deliver(1));
        // A shown size of 0x0 means nobody sees the picture.
        camera.setShownSize(0, 0);
        QVERIFY(deliver(2)); // nobody sees it: skipped
        camera.setShownSize(64, 32);
        QVERIFY(deliver(3)); // a key frame: decoding resumes
        QVERIFY(deliver(4));
        QVERIFY(deliver(5));
        camera.removeFrameSink(frames.get());

        // Picture 2 is skipped (width 0); 3 is a key frame, so decoding resumes and 4 and 5
        // follow. That makes 5 decoded and 1 skipped.
        const QList<int> decodedWidths{64, 64, 0, 64, 64, 64};
        for (std::size_t i = 0; i < units.size(); ++i) {
            const KeptFrames::Kept kept = frames->at(i);
            QVERIFY(kept.compressed);
            QVERIFY(kept.compressed->bytes == units[i]);
            // Key frames at 0 and 3 are found from the bytes alone, since no flags are pushed.
            QCOMPARE(kept.compressed->keyFrame, i % 3 == 0);
            QCOMPARE(kept.width, decodedWidths[int(i)]);
            if (kept.width > 0) // the grey picture encoded, within the encoder's loss
                QVERIFY2(qAbs(kept.centre[0] - 128) < 12,
                         qPrintable(QStringLiteral("frame %1: %2").arg(i).arg(kept.centre[0])));
        }
        QCOMPARE(camera.picturesDecoded(), uint64_t(5));
        QCOMPARE(camera.picturesSkipped(), uint64_t(1));
    }

    void aBrokenFrameKeepsThePreviousOne()
    {
        FakeV4l2Api api;
        api.devices["/dev/video0"] = device(V4L2_PIX_FMT_YUYV, 64, 32);
        CameraCapture camera(&api);
        QVERIFY(camera.open(L"/dev/video0", format(64, 32)));
        api.pushFrame(yuyvHalves(64, 32));
        QVERIFY(waitForFrames(api, 1));
        std::vector<uint8_t> before;
        QVERIFY(QTest::qWaitFor([&] { camera.getLatestFrame(before); return before[3] == 255; }, 2000));
        // 100 bytes against the 4096 a 64x32 YUYV frame needs.
        api.pushFrame(std::vector<uint8_t>(100, 0)); // far too short
        QVERIFY(waitForFrames(api, 2));
        // The dequeue counter moves before conversion, so a short wait lets the broken frame be
        // handled before the check.
        QTest::qWait(50);
        std::vector<uint8_t> after;
        camera.getLatestFrame(after);
        QCOMPARE(after, before);
        // A broken frame does not stop capture.
        QVERIFY(camera.isRunning());
    }

    void anUnpluggedCameraStopsDelivering()
    {
        FakeV4l2Api api;
        api.devices["/dev/video0"] = device(V4L2_PIX_FMT_YUYV, 64, 32);
        auto camera = std::make_shared<CameraCapture>(&api);
        QVERIFY(camera->open(L"/dev/video0", format(64, 32)));
        api.pushFrame(yuyvHalves(64, 32));
        QVERIFY(waitForFrames(api, 1));
        api.unplug();
        // After unplug the fake's poll gives -1, and the camera stops running by itself.
        QVERIFY(QTest::qWaitFor([&] { return !camera->isRunning(); }, 2000));
        std::vector<uint8_t> frame;
        camera->getLatestFrame(frame);
        // The last frame keeps its full size after the device is gone.
        QCOMPARE(frame.size(), std::size_t(64 * 32 * 4));
        camera->stop();
        // Destroying the camera after stop must leave no descriptor open.
        camera.reset();
        QCOMPARE(api.openCount(), 0);
    }

    void rgb24FramesAreIgnoredWhileStopped()
    {
        // Built without a V4l2Api and never opened.
        CameraCapture camera;
        const std::vector<uint8_t> data(64 * 32 * 3, 200);
        // RGB24 data handed in while stopped is dropped: the latest frame stays empty and the
        // width 0, unlike an opened camera's zeroed frame.
        camera.onFrame(data.data(), int(data.size()));
        std::vector<uint8_t> frame{9};
        camera.getLatestFrame(frame);
        QVERIFY(frame.empty());
        QCOMPARE(camera.width(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCameraCapture)
#include "tst_camera_capture.moc"
