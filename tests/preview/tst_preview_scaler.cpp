// A camera's preview scaler: frames are parked in one slot by the capture
// thread and made into pictures of the views' size by the scaler thread;
// nothing is kept or scaled while no view can see the camera, and picture
// buffers are reused once nobody holds them.

#include "capture/FrameStore.h"
#include "preview/PreviewScaler.h"

#include <QtTest>

#include <cstring>
#include <set>

namespace {

// A camera: a real frame store whose frames (one byte value each, alpha 255)
// go to the scaler as a sink, on the calling thread.
class Camera
{
public:
    Camera(int width, int height) { m_store.reset(width, height); }
    void attach(const std::shared_ptr<PreviewScaler> &scaler) { m_store.addSink(scaler); }
    void deliver(uint8_t value)
    {
        const std::size_t pixels = std::size_t(m_store.width()) * std::size_t(m_store.height());
        m_store.write([&](uint8_t *rgba) {
            for (std::size_t i = 0; i < pixels; ++i) {
                std::memset(rgba + i * 4, value, 3);
                rgba[i * 4 + 3] = 255;
            }
            return true;
        });
    }
    std::uint64_t newestSerial() { return m_store.share()->serial; }
    const uint8_t *newestPixels() { return m_store.share()->pixels.data(); }

private:
    FrameStore m_store;
};

uint64_t accounted(const PreviewScaler &scaler)
{
    return scaler.framesScaled() + scaler.framesUnseen() + scaler.framesReplaced();
}

// Whether every pixel of the picture is grey level value.
bool isGrey(const QImage &image, uint8_t value)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(value, value, value))
                return false;
    return true;
}

} // namespace

class TestPreviewScaler : public QObject
{
    Q_OBJECT

private slots:
    void makesPicturesOfTheTargetSize_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("picture");
        QTest::newRow("1080p for a grid tile") << QSize(1920, 1080) << QSize(472, 266) << QSize(472, 266);
        QTest::newRow("target of another shape: fitted") << QSize(64, 36) << QSize(40, 40) << QSize(40, 22);
        QTest::newRow("a 4:3 camera") << QSize(640, 480) << QSize(320, 240) << QSize(320, 240);
    }
    void makesPicturesOfTheTargetSize()
    {
        QFETCH(QSize, frame);
        QFETCH(QSize, target);
        QFETCH(QSize, picture);
        Camera camera(frame.width(), frame.height());
        auto scaler = std::make_shared<PreviewScaler>("test-scaler");
        scaler->setTargetSize(target);
        scaler->start();
        camera.attach(scaler);
        QVERIFY(scaler->latest().image.isNull());
        camera.deliver(90);
        QTRY_COMPARE(scaler->framesScaled(), uint64_t(1));
        const PreviewScaler::Picture shown = scaler->latest();
        QCOMPARE(shown.image.size(), picture);
        QCOMPARE(shown.image.format(), QImage::Format_RGB32);
        QCOMPARE(shown.serial, camera.newestSerial());
        QVERIFY(isGrey(shown.image, 90));
    }

    // A frame no larger than the views' size is shown as it is (the views
    // scale it up as they draw it).
    void aSmallFrameIsPassedOnWithoutACopy()
    {
        Camera camera(32, 18);
        auto scaler = std::make_shared<PreviewScaler>("test-scaler");
        scaler->setTargetSize(QSize(640, 360));
        scaler->start();
        camera.attach(scaler);
        camera.deliver(40);
        QTRY_COMPARE(scaler->framesScaled(), uint64_t(1));
        const QImage image = scaler->latest().image;
        QCOMPARE(image.size(), QSize(32, 18));
        QCOMPARE(image.constBits(), camera.newestPixels());
        QVERIFY(isGrey(image, 40));
    }

    // Until the scaler thread takes it, a newer frame replaces the waiting
    // one: the camera never waits and at most one frame is queued.
    void atMostOneFrameWaits()
    {
        Camera camera(64, 36);
        auto scaler = std::make_shared<PreviewScaler>("test-scaler");
        scaler->setTargetSize(QSize(32, 18));
        camera.attach(scaler);
        for (uint8_t value : {10, 20, 30})
            camera.deliver(value);
        QCOMPARE(scaler->framesReplaced(), uint64_t(2));
        scaler->start();
        QTRY_COMPARE(scaler->framesScaled(), uint64_t(1));
        QCOMPARE(scaler->latest().serial, camera.newestSerial());
        QVERIFY(isGrey(scaler->latest().image, 30));
        QCOMPARE(accounted(*scaler), uint64_t(3));
    }

    // With nobody looking, frames are skipped as they arrive and no picture
    // stays behind; a look after that starts from the next frame.
    void nothingIsScaledWhileNobodyLooks()
    {
        Camera camera(64, 36);
        auto scaler = std::make_shared<PreviewScaler>("test-scaler");
        scaler->start();
        camera.attach(scaler);
        camera.deliver(1);
        QCOMPARE(scaler->framesUnseen(), uint64_t(1));

        scaler->setTargetSize(QSize(32, 18));
        camera.deliver(2);
        QTRY_COMPARE(scaler->framesScaled(), uint64_t(1));

        scaler->setTargetSize(QSize());
        QVERIFY(scaler->latest().image.isNull());
        for (uint8_t value = 3; value < 8; ++value)
            camera.deliver(value);
        QCOMPARE(scaler->framesUnseen(), uint64_t(6));
        QCOMPARE(scaler->framesScaled(), uint64_t(1));
        QVERIFY(scaler->latest().image.isNull());

        scaler->setTargetSize(QSize(16, 9));
        camera.deliver(8);
        QTRY_COMPARE(scaler->framesScaled(), uint64_t(2));
        QCOMPARE(scaler->latest().image.size(), QSize(16, 9));
        QVERIFY(isGrey(scaler->latest().image, 8));
    }

    // Each frame is accounted for exactly once, however the scaler thread
    // keeps up with a camera that delivers as fast as it can.
    void everyFrameIsAccountedFor()
    {
        Camera camera(320, 180);
        auto scaler = std::make_shared<PreviewScaler>("test-scaler");
        scaler->setTargetSize(QSize(160, 90));
        scaler->start();
        camera.attach(scaler);
        for (int i = 0; i < 200; ++i)
            camera.deliver(uint8_t(i));
        QTRY_COMPARE(accounted(*scaler), uint64_t(200));
        QVERIFY(scaler->framesScaled() >= 1);
        QCOMPARE(scaler->framesUnseen(), uint64_t(0));
        QTRY_COMPARE(scaler->latest().serial, camera.newestSerial());
    }

    // A view holds the newest picture until the next one: a handful of buffers
    // serve any number of frames, and a held picture never changes.
    void buffersAreReusedAndHeldPicturesKept()
    {
        Camera camera(64, 36);
        auto scaler = std::make_shared<PreviewScaler>("test-scaler");
        scaler->setTargetSize(QSize(32, 18));
        scaler->start();
        camera.attach(scaler);
        std::set<const uchar *> buffers;
        QImage kept;
        QImage shown;
        for (int i = 1; i <= 40; ++i) {
            camera.deliver(uint8_t(i));
            QTRY_COMPARE(scaler->latest().serial, camera.newestSerial());
            shown = scaler->latest().image;
            buffers.insert(shown.constBits());
            if (i == 5)
                kept = shown;
        }
        QVERIFY2(buffers.size() <= 4, qPrintable(QString::number(buffers.size())));
        QVERIFY(isGrey(kept, 5));
        QVERIFY(isGrey(shown, 40));
    }

    void aPictureOutlivesItsScaler()
    {
        QImage image;
        {
            Camera camera(64, 36);
            auto scaler = std::make_shared<PreviewScaler>("test-scaler");
            scaler->setTargetSize(QSize(32, 18));
            scaler->start();
            camera.attach(scaler);
            camera.deliver(77);
            QTRY_COMPARE(scaler->framesScaled(), uint64_t(1));
            image = scaler->latest().image;
        }
        QVERIFY(isGrey(image, 77));
    }
};

QTEST_GUILESS_MAIN(TestPreviewScaler)
#include "tst_preview_scaler.moc"
