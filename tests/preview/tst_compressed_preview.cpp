#include "capture/CameraCapture.h"
#include "capture/virtual/TestMarks.h"
#include "preview/SharedChannelFrames.h"

#include <QImage>
#include <QtTest>

namespace {

VideoFormatInfo mjpegFormat(const wchar_t *link, int width)
{
    for (const VideoFormatInfo &f : CameraCapture::enumerateVideoFormats(link))
        if (f.width == width && f.formatName == "MJPEG")
            return f;
    return {};
}

} // namespace

// The preview of a camera that delivers compressed pictures, when its channel
// keeps the camera's own pictures: the views' size reaches the camera, which
// decodes each frame once, only as large as the largest view draws it, and
// not at all while no view can see it.
class TestCompressedPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("KORVEX_TEST_CAMERAS", "1"); }

    void aTileDecodesEachFrameOnceAtItsSize()
    {
        auto camera = std::make_shared<CameraCapture>();
        camera->setFullPictureNeeded(false);
        QVERIFY(camera->open(L"korvex-test://1", mjpegFormat(L"korvex-test://1", 1280)));
        const std::shared_ptr<ISource> source = camera;
        const int channel = 3;
        int tile = 0, otherTile = 0; // the views' identities
        // Two views of the channel: the larger one decides.
        QImage picture = SharedChannelFrames::pictureFor(channel, source, &tile, QSize(320, 180), QImage());
        picture = SharedChannelFrames::pictureFor(channel, source, &otherTile, QSize(160, 90), picture);
        // As the views poll: until pictures of the tile's size come from the scaler.
        QVERIFY(QTest::qWaitFor(
            [&] {
                picture = SharedChannelFrames::pictureFor(channel, source, &tile, QSize(320, 180), picture);
                return SharedChannelFrames::countersFor(channel).framesScaled >= 10;
            },
            120000));
        QCOMPARE(picture.size(), QSize(320, 180)); // a quarter: no scaling left to do
        TestMarks::Marks marks;
        QVERIFY(TestMarks::decodeRgba(picture.constBits(), picture.width(), picture.height(),
                                      int(picture.bytesPerLine()), marks));
        QCOMPARE(marks.camera, 1);
        // every frame was decoded once, whichever view it went to
        QVERIFY(camera->picturesDecoded() <= camera->framesDelivered());
        QVERIFY(camera->picturesDecoded() >= 10);

        // Nobody can see the channel any more: its frames are not decoded.
        SharedChannelFrames::withdraw(&tile);
        SharedChannelFrames::withdraw(&otherTile);
        // The frame in flight may have been planned before; the next is not.
        const uint64_t delivered = camera->framesDelivered();
        QVERIFY(QTest::qWaitFor([&] { return camera->framesDelivered() >= delivered + 2; }, 10000));
        const uint64_t decodedWhileSeen = camera->picturesDecoded();
        // A frame is counted before it is delivered: the one in flight now
        // may be in skippedBefore already, the ten after it are not.
        const uint64_t skippedBefore = camera->picturesSkipped();
        const uint64_t deliveredBefore = camera->framesDelivered();
        QVERIFY(QTest::qWaitFor([&] { return camera->framesDelivered() >= deliveredBefore + 11; }, 10000));
        QCOMPARE(camera->picturesDecoded(), decodedWhileSeen);
        QVERIFY(camera->picturesSkipped() >= skippedBefore + 10);

        camera->stop();
        QCOMPARE(camera->picturesDecoded() + camera->picturesSkipped(), camera->framesDelivered());
        // the channel lets go of the stopped camera
        QVERIFY(SharedChannelFrames::pictureFor(channel, source, &tile, QSize(320, 180), picture).isNull());
    }
};

QTEST_GUILESS_MAIN(TestCompressedPreview)
#include "tst_compressed_preview.moc"
