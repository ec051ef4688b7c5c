#include "capture/CameraCapture.h"
#include "capture/FrameStore.h"
#include "capture/virtual/VirtualCameraStream.h"
#include "capture/virtual/MjpegCycle.h"
#include "capture/virtual/TestMarks.h"
#include "capture/virtual/VirtualCameraFaults.h"

#include <QtTest>

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// What each frame of a camera carried, kept on its capture thread.
class KeptFrames : public IFrameSink
{
public:
    struct Kept
    {
        std::shared_ptr<const CompressedPicture> compressed;
        int width = 0;
        int height = 0;
        std::size_t pixelBytes = 0;
        bool readable = false; // the decoded picture's strip
        TestMarks::Marks marks;
    };
    void onCameraFrame(const std::shared_ptr<const SharedFrame> &frame) override
    {
        // the newest frame may come twice as the sink is added
        if (frame->serial == m_lastSerial)
            return;
        m_lastSerial = frame->serial;
        Kept kept{frame->compressed, frame->width, frame->height, frame->pixels.size(), false, {}};
        if (frame->width > 0)
            kept.readable = TestMarks::decodeRgba(frame->pixels.data(), frame->width, frame->height, frame->width * 4,
                                                  kept.marks);
        std::lock_guard<std::mutex> lock(m_lock);
        m_kept.push_back(kept);
    }
    std::vector<Kept> kept()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_kept;
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_kept.size();
    }

private:
    uint64_t m_lastSerial = 0; // capture thread only
    std::mutex m_lock;
    std::vector<Kept> m_kept;
};

VideoFormatInfo mjpegFormat(const wchar_t *link, int width)
{
    for (const VideoFormatInfo &f : CameraCapture::enumerateVideoFormats(link))
        if (f.width == width && f.formatName == "MJPEG")
            return f;
    return {};
}

// The marks of a JPEG as a decoder of its own reads them, and its size.
bool readJpeg(const CompressedPicture &jpeg, int &width, int &height, TestMarks::Marks &marks)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    bool read = false;
    if (context && packet && frame && avcodec_open2(context, codec, nullptr) >= 0) {
        packet->data = const_cast<uint8_t *>(jpeg.bytes.data());
        packet->size = int(jpeg.bytes.size());
        if (avcodec_send_packet(context, packet) >= 0 && avcodec_receive_frame(context, frame) >= 0) {
            width = frame->width;
            height = frame->height;
            read = TestMarks::decodeLuma(frame->data[0], frame->width, frame->height, frame->linesize[0], marks);
        }
        packet->data = nullptr;
        packet->size = 0;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return read;
}

// Waits for the camera's next frames; the first one comes after the JPEG
// cycle is encoded (seconds), later ones one per frame period.
bool waitForFrames(KeptFrames &frames, std::size_t count)
{
    return QTest::qWaitFor([&] { return frames.count() >= count; }, 120000);
}

} // namespace

class TestVirtualMjpegCamera : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        qputenv("KORVEX_TEST_CAMERAS", "2");
        VirtualCameraFaults::clear();
    }

    // Opened at 1920x1080 MJPEG, each frame carries a JPEG of the camera's
    // cycle (shared, not copied) that decodes to 1920x1080 with the camera's
    // strip, its counter one up from the frame before; the decoded picture
    // beside it is whole (nothing asked for less) and shows the same strip.
    void framesCarryTheirJpeg()
    {
        FrameStore store;
        VirtualCameraStream stream;
        DecodeControl control;
        stream.setDecodeControl(&control);
        const VideoFormatInfo format = mjpegFormat(L"korvex-test://2", 1920);
        QCOMPARE(format.height, 1080);
        auto frames = std::make_shared<KeptFrames>();
        store.addSink(frames);
        QVERIFY(stream.start("korvex-test://2", format, store));
        QCOMPARE(stream.frameRate(), 30.0);
        QVERIFY(waitForFrames(*frames, 8));
        stream.stop();
        store.removeSink(frames.get());

        const std::shared_ptr<const VirtualMjpeg::Cycle> cycle = VirtualMjpeg::cycle(2, 1920, 1080);
        QVERIFY(cycle && int(cycle->size()) == VirtualMjpeg::kCycleFrames);
        const std::vector<KeptFrames::Kept> kept = frames->kept();
        uint32_t previous = 0, gaps = 0;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const KeptFrames::Kept &k = kept[i];
            QVERIFY(k.compressed);
            QCOMPARE(k.compressed->codec, CompressedCodec::Mjpeg);
            QCOMPARE(k.compressed->width, 1920);
            QCOMPARE(k.compressed->height, 1080);
            QVERIFY(k.compressed->keyFrame);
            int width = 0, height = 0;
            TestMarks::Marks marks;
            QVERIFY2(readJpeg(*k.compressed, width, height, marks), qPrintable(QStringLiteral("frame %1").arg(i)));
            QCOMPARE(width, 1920);
            QCOMPARE(height, 1080);
            QCOMPARE(marks.camera, 2);
            QVERIFY(marks.frame < uint32_t(VirtualMjpeg::kCycleFrames));
            QCOMPARE(k.compressed.get(), (*cycle)[marks.frame].get());
            // one up from the frame before, unless the ring lost frames (a late wake on a busy machine)
            if (i > 0)
                gaps += (marks.frame + uint32_t(VirtualMjpeg::kCycleFrames) - previous) % uint32_t(VirtualMjpeg::kCycleFrames) - 1;
            previous = marks.frame;
            QCOMPARE(k.width, 1920);
            QCOMPARE(k.height, 1080);
            QVERIFY(k.readable);
            QCOMPARE(k.marks.camera, 2);
            QCOMPARE(k.marks.frame, marks.frame);
        }
        QCOMPARE(gaps, stream.framesLostAtSource());
        QCOMPARE(control.picturesDecoded(), uint64_t(stream.deliveredFrames()));
        QCOMPARE(control.picturesSkipped(), uint64_t(0));
    }

    // A stall withholds due frames of an MJPEG camera as of a raw one: the
    // counters jump by exactly the frames withheld.
    void aStallShowsAsAGap()
    {
        FrameStore store;
        VirtualCameraStream stream;
        auto frames = std::make_shared<KeptFrames>();
        store.addSink(frames);
        QVERIFY(stream.start("korvex-test://1", mjpegFormat(L"korvex-test://1", 1280), store));
        QVERIFY(waitForFrames(*frames, 3));
        VirtualCameraFaults::stall(1, 4);
        QVERIFY(waitForFrames(*frames, 12));
        stream.stop();
        store.removeSink(frames.get());
        const std::vector<KeptFrames::Kept> kept = frames->kept();
        uint32_t missing = 0;
        for (std::size_t i = 1; i < kept.size(); ++i) {
            QVERIFY(kept[i].readable && kept[i - 1].readable);
            missing += (kept[i].marks.frame + uint32_t(VirtualMjpeg::kCycleFrames) - kept[i - 1].marks.frame)
                           % uint32_t(VirtualMjpeg::kCycleFrames)
                       - 1;
        }
        // the four withheld, and any the ring lost on a late wake
        QCOMPARE(missing, 4 + stream.framesLostAtSource());
    }

    // Each frame is decoded once at most, as large as what is shown needs:
    // not at all while nothing is shown, at a quarter for a 320x180 view,
    // whole once the full picture is needed; every frame still carries its
    // JPEG. Every frame is accounted for: decoded or skipped, never both.
    void decodingFollowsWhatIsShown()
    {
        CameraCapture camera;
        camera.setFullPictureNeeded(false);
        auto frames = std::make_shared<KeptFrames>();
        QVERIFY(camera.addFrameSink(frames));
        QVERIFY(camera.open(L"korvex-test://1", mjpegFormat(L"korvex-test://1", 1280)));
        QVERIFY(waitForFrames(*frames, 6));
        QCOMPARE(camera.picturesDecoded(), uint64_t(0));

        // Frames delivered before a change were planned before it; the one
        // in flight as it is made may be either; every later one follows it.
        const std::size_t hiddenUntil = frames->count();
        camera.setShownSize(320, 180);
        const std::size_t shownFrom = frames->count() + 1;
        QVERIFY(waitForFrames(*frames, shownFrom + 8));
        const std::size_t shownUntil = frames->count();
        camera.setFullPictureNeeded(true);
        const std::size_t fullFrom = frames->count() + 1;
        QVERIFY(waitForFrames(*frames, fullFrom + 6));
        camera.removeFrameSink(frames.get());
        camera.stop();

        const std::vector<KeptFrames::Kept> kept = frames->kept();
        uint64_t withPicture = 0;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const KeptFrames::Kept &k = kept[i];
            QVERIFY(k.compressed);
            if (k.width > 0)
                ++withPicture;
            const QSize size(k.width, k.height);
            if (i < hiddenUntil) {
                QCOMPARE(size, QSize(0, 0));
                QCOMPARE(k.pixelBytes, std::size_t(0));
            } else if (i >= shownFrom && i < shownUntil) {
                QCOMPARE(size, QSize(320, 180));
                QCOMPARE(k.pixelBytes, std::size_t(320 * 180 * 4));
            } else if (i >= fullFrom) {
                QCOMPARE(size, QSize(1280, 720));
                QVERIFY(k.readable);
                QCOMPARE(k.marks.camera, 1);
            }
        }
        QCOMPARE(camera.picturesDecoded(), withPicture);
        QCOMPARE(camera.picturesDecoded() + camera.picturesSkipped(), uint64_t(camera.framesDelivered()));
    }

    // A reader of whole frames (the remote picture stream) gets whole
    // pictures from its next read on, even while no view shows the camera.
    void aWholeFrameReaderGetsWholePictures()
    {
        CameraCapture camera;
        camera.setFullPictureNeeded(false);
        auto frames = std::make_shared<KeptFrames>();
        QVERIFY(camera.addFrameSink(frames));
        QVERIFY(camera.open(L"korvex-test://1", mjpegFormat(L"korvex-test://1", 1280)));
        QVERIFY(waitForFrames(*frames, 2));
        std::vector<uint8_t> whole;
        camera.getLatestFrame(whole);
        QCOMPARE(whole.size(), std::size_t(1280 * 720 * 4));
        const std::size_t readAt = frames->count();
        QVERIFY(waitForFrames(*frames, readAt + 4));
        camera.removeFrameSink(frames.get());
        const KeptFrames::Kept later = frames->kept()[readAt + 1];
        QCOMPARE(QSize(later.width, later.height), QSize(1280, 720));
        QVERIFY(later.readable);
        QCOMPARE(later.marks.camera, 1);
        camera.stop();
    }
};

QTEST_GUILESS_MAIN(TestVirtualMjpegCamera)
#include "tst_virtual_mjpeg_camera.moc"
