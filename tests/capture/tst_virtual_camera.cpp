/*
 * Exercises the virtual test cameras enabled by KORVEX_TEST_CAMERAS: their listing and fixed
 * formats, the frame pacing arithmetic, the times and marks on delivered frames, the generated
 * pictures, the capture thread's priority and the reported rate. Streams start against a
 * FrameStore whose CollectingSink is added first, so every delivered frame reaches the sink on the
 * capture thread. The test thread waits on counts and reads copies taken under the sink's lock.
 * init sets two cameras before each test, and the listing rows override that.
 */
#include "capture/CameraCapture.h"
#include "capture/FrameStore.h"
#include "capture/virtual/FramePacing.h"
#include "capture/virtual/TestMarks.h"
#include "capture/virtual/VirtualCameraStream.h"
#include "capture/virtual/VirtualCameras.h"
#include "frames/TestPictures.h"
#include "platform/ThreadPriority.h"

#include <QImage>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// What a camera delivered, as a take's track receives it: each frame's
// capture time and marks, on the camera's thread.
class CollectingSink : public IFrameSink
{
public:
    // One delivered frame: its capture time, the marks read from its pixels, and whether those
    // marks could be read.
    struct Seen
    {
        int64_t captureNs = 0;
        TestMarks::Marks marks;
        bool readable = false;
    };
    void onCameraFrame(const std::shared_ptr<const SharedFrame> &frame) override
    {
        // Records the nice value of the delivering thread, looked up by its thread id, so the
        // priority test checks the capture thread itself.
        m_threadNice = getpriority(PRIO_PROCESS, id_t(gettid()));
        Seen seen;
        seen.captureNs = frame->captureNs;
        // Pixels are read as RGBA rows of width * 4 bytes. A frame whose strip cannot be read is
        // still kept, with readable false.
        seen.readable = TestMarks::decodeRgba(frame->pixels.data(), frame->width, frame->height, frame->width * 4,
                                              seen.marks);
        // The lock guards the list because the test thread copies it through seen() while frames
        // keep arriving.
        std::lock_guard<std::mutex> lock(m_lock);
        m_seen.push_back(seen);
    }
    int threadNice() const { return m_threadNice; }
    std::vector<Seen> seen() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_seen;
    }

private:
    // Atomic because the capture thread writes it and the test thread reads it.
    std::atomic<int> m_threadNice{0};
    mutable std::mutex m_lock;
    std::vector<Seen> m_seen;
};

// Returns the first format of camera 2 with this width whose rate numerator equals fps. Returns a
// default-constructed format when none matches.
VideoFormatInfo formatOf(int width, int fps)
{
    for (const auto &f : CameraCapture::enumerateVideoFormats(L"korvex-test://2"))
        if (f.width == width && f.fpsNumerator == fps)
            return f;
    return {};
}

} // namespace

class TestVirtualCamera : public QObject
{
    Q_OBJECT

private slots:
    void init() { qputenv("KORVEX_TEST_CAMERAS", "2"); }

    void listingFollowsTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("count");
        QTest::newRow("unset") << QByteArray() << 0;
        QTest::newRow("one") << QByteArray("1") << 1;
        QTest::newRow("four") << QByteArray("4") << 4;
        // Only counts from 1 to 4 are accepted. A 5, text, or an unset variable all list no
        // virtual cameras.
        QTest::newRow("five is not a count") << QByteArray("5") << 0;
        QTest::newRow("text") << QByteArray("yes") << 0;
    }
    void listingFollowsTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, count);
        if (value.isNull())
            qunsetenv("KORVEX_TEST_CAMERAS");
        else
            qputenv("KORVEX_TEST_CAMERAS", value);
        std::vector<VideoDeviceInfo> virtuals;
        // Real devices may be listed too, so only links with the virtual scheme are counted.
        for (const auto &d : CameraCapture::enumerateVideoDevices())
            if (QString::fromStdWString(d.link).startsWith("korvex-test://"))
                virtuals.push_back(d);
        QCOMPARE(int(virtuals.size()), count);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(QString::fromStdWString(virtuals[std::size_t(i)].name), QStringLiteral("Korvex Test Camera %1").arg(i + 1));
            QCOMPARE(QString::fromStdWString(virtuals[std::size_t(i)].link), QStringLiteral("korvex-test://%1").arg(i + 1));
        }
    }

    void formatsAreTheFixedSet()
    {
        QStringList listed;
        for (const auto &f : CameraCapture::enumerateVideoFormats(L"korvex-test://2"))
            listed << QStringLiteral("%1x%2@%3 %4")
                          .arg(f.width)
                          .arg(f.height)
                          .arg(f.fpsNumerator / f.fpsDenominator)
                          .arg(QString::fromStdString(f.formatName));
        // Eleven formats, ordered by falling size and, within a size, by falling rate. The MJPEG
        // entry follows RGB24 at the same 30 fps.
        QCOMPARE(listed, QStringList({"3840x2160@30 RGB24", "1920x1080@60 RGB24", "1920x1080@30 RGB24",
                                      "1920x1080@30 MJPEG", "1920x1080@25 RGB24", "1280x720@60 RGB24",
                                      "1280x720@30 RGB24", "1280x720@30 MJPEG", "1280x720@25 RGB24",
                                      "640x480@60 RGB24", "640x480@30 RGB24"}));
        QVERIFY(CameraCapture::enumerateVideoFormats(L"korvex-test://3").empty());
    }

    void pacingDeliversEveryDueFrameUpToTheRing_data()
    {
        QTest::addColumn<qint64>("nextSlot");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("dropped");
        // At 30 fps one period is about 33.33 ms. Slot 1 falls due at 33.33 ms, so 30 ms yields
        // none and 34 ms yields one. From slot 3, 180 ms makes slots 3 to 5 due.
        QTest::newRow("on time") << qint64(0) << qint64(0) << qint64(0) << qint64(1) << qint64(0);
        QTest::newRow("before the next") << qint64(1) << qint64(30) << qint64(1) << qint64(0) << qint64(0);
        QTest::newRow("exactly due") << qint64(1) << qint64(34) << qint64(1) << qint64(1) << qint64(0);
        QTest::newRow("late by three") << qint64(3) << qint64(180) << qint64(3) << qint64(3) << qint64(0);
        // At 500 ms, slots 3 to 15 are due, which is thirteen frames. The result keeps the newest
        // four, 12 to 15, and drops the nine before them.
        QTest::newRow("ring full") << qint64(3) << qint64(500) << qint64(12) << qint64(4) << qint64(9);
    }
    void pacingDeliversEveryDueFrameUpToTheRing()
    {
        QFETCH(qint64, nextSlot);
        QFETCH(qint64, elapsedMs);
        QFETCH(qint64, first);
        QFETCH(qint64, count);
        QFETCH(qint64, dropped);
        const FramePacing::DueFrames due = FramePacing::dueFrames(uint64_t(nextSlot), elapsedMs * 1'000'000, 30.0);
        QCOMPARE(qint64(due.first), first);
        QCOMPARE(qint64(due.count), count);
        QCOMPARE(qint64(due.dropped), dropped);
        // Slot 3 at 30 fps is due 3 × 33.33 ms = 100 ms after the start.
        QCOMPARE(FramePacing::dueOffsetNs(3, 30.0), qint64(100'000'000));
    }

    // Each frame carries its due time as capture time and its slot as
    // counter, so the gaps in the counters are exactly the frames the ring
    // could not hold; a thread that wakes late still delivers the due frames
    // it can hold, with their own times.
    void framesCarryTheirDueTimes_data()
    {
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("stallMs");
        QTest::newRow("60 fps") << 60 << 0;
        QTest::newRow("30 fps, woken 500 ms late") << 30 << 500;
    }
    void framesCarryTheirDueTimes()
    {
        QFETCH(int, fps);
        QFETCH(int, stallMs);
        FrameStore store;
        VirtualCameraStream stream;
        auto sink = std::make_shared<CollectingSink>();
        store.addSink(sink);
        QVERIFY(stream.start("korvex-test://2", formatOf(640, fps), store));
        QCOMPARE(stream.frameRate(), double(fps));
        QVERIFY(QTest::qWaitFor([&] { return sink->seen().size() >= 10; }, 5000));
        if (stallMs > 0)
            stream.delayNextWake(std::chrono::milliseconds(stallMs));
        QVERIFY(QTest::qWaitFor([&] { return sink->seen().size() >= 40; }, 10000));
        stream.stop();
        store.removeSink(sink.get());
        const std::vector<CollectingSink::Seen> seen = sink->seen();
        // Period in nanoseconds, about 16666667 at 60 fps and 33333333 at 30. Consecutive capture
        // times must differ by whole periods to within 2 ns.
        const double period = 1e9 / fps;
        int64_t gaps = 0;
        for (size_t i = 0; i < seen.size(); ++i) {
            QVERIFY2(seen[i].readable, qPrintable(QString("frame %1 has no marks").arg(i)));
            QCOMPARE(seen[i].marks.camera, 2);
            if (i == 0)
                continue;
            // marks.frame is the slot counter, so a step above 1 marks skipped slots. The sum of
            // those gaps must equal the count the stream reports lost.
            const int64_t step = int64_t(seen[i].marks.frame) - int64_t(seen[i - 1].marks.frame);
            QVERIFY(step >= 1);
            gaps += step - 1;
            // Captured exactly its slots' worth of periods after the frame before.
            QVERIFY(std::abs(double(seen[i].captureNs - seen[i - 1].captureNs) - double(step) * period) < 2.0);
        }
        QCOMPARE(gaps, int64_t(stream.framesLostAtSource()));
        QCOMPARE(int64_t(stream.deliveredFrames()), int64_t(seen.size()));
        if (stallMs > 0) // 15 frames fell due while it slept, the ring held 4 of them
            QVERIFY2(stream.framesLostAtSource() >= uint32_t(stallMs * fps / 1000 - FramePacing::kRingFrames),
                     qPrintable(QString::number(stream.framesLostAtSource())));
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
        // The marks also carry the wall clock in milliseconds, and the last one must be within a
        // minute of now.
        QVERIFY(qAbs(now - seen.back().marks.wallClockMs) < 60000);
    }

    // The pictures move and carry noise over the whole frame, like a real
    // camera's, so an encoder has real work; the marks stay readable.
    void picturesMoveAndCarryNoise()
    {
        const int w = 320, h = 180;
        const auto a = TestPictures::picture(1, w, h, 0);
        const auto b = TestPictures::picture(1, w, h, 1);
        // Index cycleLength wraps back to picture 0 and returns the very same buffer.
        const auto again = TestPictures::picture(1, w, h, TestPictures::cycleLength(w, h));
        // 320 × 180 pixels × 4 bytes = 230400.
        QCOMPARE(a->size(), size_t(w) * h * 4);
        QCOMPARE(again.get(), a.get()); // rendered once, then shared
        // Neighbouring pixels differ (noise) and the next picture differs
        // almost everywhere (motion and fresh noise).
        int neighbourDiffers = 0, changed = 0;
        // Only the first byte of each four-byte pixel is compared, against the next pixel and
        // against the same pixel in picture 1. Three quarters of 57600 pixels is 43200.
        for (int i = 0; i + 4 < int(a->size()); i += 4) {
            neighbourDiffers += (*a)[size_t(i)] != (*a)[size_t(i + 4)];
            changed += (*a)[size_t(i)] != (*b)[size_t(i)];
        }
        QVERIFY2(neighbourDiffers > w * h * 3 / 4, qPrintable(QString::number(neighbourDiffers)));
        QVERIFY2(changed > w * h * 3 / 4, qPrintable(QString::number(changed)));
        QVERIFY(TestPictures::cycleLength(1920, 1080) >= 8);
        QVERIFY(TestPictures::cycleLength(3840, 2160) >= 2);
    }

    // The capture thread runs above the encoders and the interface, so a busy
    // machine wakes it before the ring overflows; where the system refuses
    // (no privilege, no RealtimeKit) it keeps the normal priority.
    void captureThreadRunsAboveTheRest()
    {
        ThreadPriority::Raise allowed;
        // The raise is tried on a throwaway thread, which leaves the test thread's priority as it
        // was and shows whether the system permits it.
        std::thread probe([&] { allowed = ThreadPriority::raiseCurrentThreadForCapture(); });
        probe.join();
        QVERIFY(allowed.raised || !allowed.refusal.empty());

        FrameStore store;
        VirtualCameraStream stream;
        auto sink = std::make_shared<CollectingSink>();
        store.addSink(sink);
        QVERIFY(stream.start("korvex-test://1", formatOf(640, 30), store));
        QVERIFY(QTest::qWaitFor([&] { return sink->seen().size() >= 3; }, 5000));
        stream.stop();
        store.removeSink(sink.get());
        // If the raise succeeded, the capture thread must run at kCaptureNice; if it was refused,
        // it must match the nice value read on this untouched thread.
        QCOMPARE(sink->threadNice(), allowed.raised ? ThreadPriority::kCaptureNice : getpriority(PRIO_PROCESS, 0));
    }

    void cameraReportsItsRate()
    {
        CameraCapture camera;
        // 1280 wide at 25 fps is an RGB24 mode in the fixed set, and the nominal rate comes from
        // that format.
        QVERIFY(camera.open(L"korvex-test://2", formatOf(1280, 25)));
        QCOMPARE(camera.nominalFrameRate(), 25.0);
        camera.stop();
        QVERIFY(!camera.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestVirtualCamera)
#include "tst_virtual_camera.moc"
