/*
 * Tests how much of a compressed camera's picture is decoded for the views showing it. The table
 * drives chooseDecodePlan directly, expecting the largest reduction (at most 3, each step halving)
 * whose picture still covers the shown size in both directions. DecodeControl is checked to keep
 * the full-picture flag, the shown size and held whole frames between planFrame calls.
 * CompressedPictureDecoder is checked to return JPEGs at the reduced size with their colours,
 * forget its picture on skip, and reject bytes that are no JPEG.
 */
#include "capture/CompressedPictureDecoder.h"
#include "capture/DecodeControl.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

// How much of a compressed camera's picture is decoded for what is shown.
class TestDecodePlan : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the camera size, whether whole pictures are needed and the largest shown
    // size, with the expected decision, reduction and decoded size; a row that decodes nothing
    // expects a 0 by 0 size.
    void reductionFollowsTheLargestView_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<bool>("fullNeeded");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<bool>("decode");
        QTest::addColumn<int>("reduction");
        QTest::addColumn<QSize>("decoded");
        const QSize hd(1920, 1080);
        QTest::newRow("full picture needed, small view") << hd << true << QSize(480, 270) << true << 0 << hd;
        QTest::newRow("full picture needed, nothing shown") << hd << true << QSize() << true << 0 << hd;
        QTest::newRow("nothing shown") << hd << false << QSize() << false << 0 << QSize(0, 0);
        QTest::newRow("no width") << hd << false << QSize(0, 270) << false << 0 << QSize(0, 0);
        QTest::newRow("shown whole") << hd << false << hd << true << 0 << hd;
        QTest::newRow("shown larger than the camera") << hd << false << QSize(2560, 1440) << true << 0 << hd;
        QTest::newRow("just over a half") << hd << false << QSize(961, 540) << true << 0 << hd;
        QTest::newRow("exactly a half") << hd << false << QSize(960, 540) << true << 1 << QSize(960, 540);
        QTest::newRow("a tile") << hd << false << QSize(480, 270) << true << 2 << QSize(480, 270);
        // 1920/4 gives 480, one pixel short of 481, so the plan falls back to a half: 960 by 540.
        QTest::newRow("a tile, one pixel wider") << hd << false << QSize(481, 270) << true << 1 << QSize(960, 540);
        QTest::newRow("an eighth") << hd << false << QSize(240, 135) << true << 3 << QSize(240, 135);
        // The reduction stops at 3, so a 64 by 36 view still gets 1920/8 by 1080/8, which is 240
        // by 135.
        QTest::newRow("a thumbnail: an eighth at most") << hd << false << QSize(64, 36) << true << 3 << QSize(240, 135);
        QTest::newRow("tall view, height decides") << hd << false << QSize(100, 540) << true << 1 << QSize(960, 540);
        // 1280/4 gives only 320 of the 427 shown, so a half, 640 by 360, is chosen.
        QTest::newRow("720p tile") << QSize(1280, 720) << false << QSize(427, 240) << true << 1 << QSize(640, 360);
        // 1918/8 is 239.75 and 1078/8 is 134.75, and the expected 240 by 135 shows the reduced
        // size is rounded up.
        QTest::newRow("odd size rounds up") << QSize(1918, 1078) << false << QSize(240, 135) << true << 3
                                            << QSize(240, 135);
    }
    void reductionFollowsTheLargestView()
    {
        QFETCH(QSize, source);
        QFETCH(bool, fullNeeded);
        QFETCH(QSize, shown);
        QFETCH(bool, decode);
        QFETCH(int, reduction);
        QFETCH(QSize, decoded);
        const DecodePlan plan =
            chooseDecodePlan(source.width(), source.height(), fullNeeded, shown.width(), shown.height());
        QCOMPARE(plan.decode, decode);
        QCOMPARE(plan.reduction, reduction);
        QCOMPARE(QSize(plan.width, plan.height), decoded);
    }

    // The control follows the views' size and the record choice; a reader
    // of whole frames holds whole pictures for the frames it asked for.
    void controlPlansEachFrame()
    {
        DecodeControl control;
        // A fresh control starts out needing whole pictures, so a frame is decoded whole before
        // any size is shown.
        QVERIFY(control.fullPictureNeeded());
        QCOMPARE(control.planFrame(1920, 1080).reduction, 0);
        QVERIFY(control.planFrame(1920, 1080).decode);

        control.setFullPictureNeeded(false);
        QVERIFY(!control.planFrame(1920, 1080).decode);
        control.setShownSize(480, 270);
        QCOMPARE(control.planFrame(1920, 1080).reduction, 2);

        // Holding two frames makes the next two plans whole; the third returns to the shown size's
        // reduction of 2.
        control.holdFullPicture(2);
        QCOMPARE(control.planFrame(1920, 1080).reduction, 0);
        QCOMPARE(control.planFrame(1920, 1080).reduction, 0);
        QCOMPARE(control.planFrame(1920, 1080).reduction, 2);

        control.setShownSize(0, 0);
        QVERIFY(!control.planFrame(1920, 1080).decode);
        // A negative width counts as nothing shown, just like zero.
        control.setShownSize(-5, 270);
        QVERIFY(!control.planFrame(1920, 1080).decode);
        control.setFullPictureNeeded(true);
        QCOMPARE(control.planFrame(1920, 1080).width, 1920);
    }

    // A JPEG is decoded at the reduced size itself (libavcodec's
    // low-resolution decoding), not decoded whole and scaled; the picture
    // handed on is the planned size, its colours kept.
    void jpegsDecodeAtTheReducedSize_data()
    {
        QTest::addColumn<int>("reduction");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("whole") << 0 << QSize(96, 48);
        QTest::newRow("a half") << 1 << QSize(48, 24);
        QTest::newRow("a quarter") << 2 << QSize(24, 12);
        QTest::newRow("an eighth") << 3 << QSize(12, 6);
    }
    void jpegsDecodeAtTheReducedSize()
    {
        QFETCH(int, reduction);
        QFETCH(QSize, decoded);
        // A 96 by 48 picture divides evenly by 8, so every reduction gives whole sizes, down to 12
        // by 6.
        QImage image(96, 48, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 40));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(image.save(&buffer, "JPEG", 95));
        CompressedPictureDecoder decoder(CompressedCodec::Mjpeg);
        // twice: the decoder opened for one reduction serves the next picture too
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(decoder.decode(reinterpret_cast<const uint8_t *>(jpeg.constData()), std::size_t(jpeg.size()),
                                    true, reduction),
                     CompressedPictureDecoder::Result::Decoded);
            QCOMPARE(QSize(decoder.decodedWidth(), decoder.decodedHeight()), decoded);
        }
        // Planning for the decoded size itself must give the same reduction, so the buffer sized
        // from the plan fits what the decoder holds.
        const DecodePlan plan = chooseDecodePlan(96, 48, false, decoded.width(), decoded.height());
        QCOMPARE(plan.reduction, reduction);
        std::vector<uint8_t> rgba(std::size_t(plan.width) * std::size_t(plan.height) * 4);
        QVERIFY(decoder.toRgba(rgba.data(), plan.width, plan.height));
        // The centre pixel's offset is (row * width + column) * 4 bytes; for a reduction of 3 that
        // is (3 * 12 + 6) * 4, which is 168.
        const uint8_t *centre = rgba.data() + (std::size_t(plan.height / 2) * std::size_t(plan.width) + std::size_t(plan.width / 2)) * 4;
        // The tolerance of 12 per channel allows for lossy JPEG encoding at quality 95 while still
        // telling red from other colours.
        QVERIFY2(qAbs(centre[0] - 200) < 12 && qAbs(centre[1] - 40) < 12 && qAbs(centre[2] - 40) < 12,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(centre[0]).arg(centre[1]).arg(centre[2])));
        // After skip the decoder holds no picture: its width reads 0 and toRgba refuses to fill.
        decoder.skip();
        QCOMPARE(decoder.decodedWidth(), 0);
        QVERIFY(!decoder.toRgba(rgba.data(), plan.width, plan.height));
        // Something that is no JPEG does not decode.
        const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
        // The same decoder, used before at this reduction, still reports failure rather than a
        // picture.
        QCOMPARE(decoder.decode(junk, sizeof junk, true, reduction), CompressedPictureDecoder::Result::Failed);
    }
};

QTEST_GUILESS_MAIN(TestDecodePlan)
#include "tst_decode_plan.moc"
