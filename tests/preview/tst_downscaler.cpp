// The preview's picture scaling: RGBA frames in, opaque 0xffRRGGBB pixels out
// at the asked size; from two thirds down an output pixel is the mean of the
// 2 x 2 pixels nearest its centre, smaller steps blend its neighbours
// bilinearly.

#include "preview/Downscaler.h"

#include <QtTest>

#include <vector>

namespace {

using Pixels = std::vector<uint32_t>;

// A frame of width x height from one 0xRRGGBB value per pixel (alpha 255).
std::vector<uint8_t> frameOf(const Pixels &rgb)
{
    std::vector<uint8_t> rgba;
    for (uint32_t p : rgb) {
        rgba.push_back(uint8_t(p >> 16));
        rgba.push_back(uint8_t(p >> 8));
        rgba.push_back(uint8_t(p));
        rgba.push_back(255);
    }
    return rgba;
}

Pixels scaled(Downscaler &scaler, const Pixels &rgb, int width, int height, int outWidth, int outHeight)
{
    const std::vector<uint8_t> frame = frameOf(rgb);
    std::vector<uint8_t> out(std::size_t(outWidth) * std::size_t(outHeight) * 4, 0);
    if (!scaler.scale(frame.data(), width, height, out.data(), outWidth, outHeight))
        return Pixels();
    Pixels result(std::size_t(outWidth) * std::size_t(outHeight));
    std::memcpy(result.data(), out.data(), out.size());
    return result;
}

} // namespace

class TestDownscaler : public QObject
{
    Q_OBJECT

private slots:
    void scalesToTheAskedSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<Pixels>("frame");
        QTest::addColumn<int>("outWidth");
        QTest::addColumn<int>("outHeight");
        QTest::addColumn<Pixels>("expected");

        // Output pixels are 0xffRRGGBB whatever the input's byte order.
        QTest::newRow("same size: a copy") << 2 << 1 << Pixels{0x102030, 0x405060} << 2 << 1
                                           << Pixels{0xff102030, 0xff405060};
        QTest::newRow("same size, rows") << 1 << 2 << Pixels{0xa0b0c0, 0x010203} << 1 << 2
                                         << Pixels{0xffa0b0c0, 0xff010203};
        // 4 x 2 to 2 x 1: each output pixel is the mean of its 2 x 2 block.
        QTest::newRow("halved: block means") << 4 << 2
                                             << Pixels{0x000000, 0x080808, 0xff0000, 0xff0000,
                                                       0x101010, 0x181818, 0x00ff00, 0x00ff00}
                                             << 2 << 1 << Pixels{0xff0c0c0c, 0xff808000};
        // 5 to 4 columns: output centres at 0.625, 1.875, 3.125 and 4.375,
        // an eighth, three eighths, five eighths and seven eighths of the way
        // from one pixel to the next.
        QTest::newRow("four fifths: bilinear") << 5 << 1 << Pixels{0x000000, 0x404040, 0x808080, 0xc0c0c0, 0xffffff}
                                               << 4 << 1 << Pixels{0xff080808, 0xff585858, 0xffa8a8a8, 0xfff7f7f7};
        QTest::newRow("four fifths down: bilinear") << 1 << 5
                                                    << Pixels{0x000000, 0x404040, 0x808080, 0xc0c0c0, 0xffffff} << 1 << 4
                                                    << Pixels{0xff080808, 0xff585858, 0xffa8a8a8, 0xfff7f7f7};
        // 3 to 2 columns: the two pixels nearest each centre (0.75, 2.25) alike.
        QTest::newRow("two thirds: neighbours alike") << 3 << 1 << Pixels{0x000000, 0x404040, 0x808080} << 2 << 1
                                                      << Pixels{0xff202020, 0xff606060};
        QTest::newRow("a single pixel from a block") << 2 << 2 << Pixels{0x000000, 0x202020, 0x404040, 0x606060}
                                                     << 1 << 1 << Pixels{0xff303030};
        // 2 x 3 to 1 x 1: three rows per output row, so only the middle row
        // (nearest the centre at 1.5) is read, its two pixels alike.
        QTest::newRow("a third of the rows: the nearest row")
            << 2 << 3 << Pixels{0x000000, 0x202020, 0x404040, 0x606060, 0xffffff, 0xffffff} << 1 << 1
            << Pixels{0xff505050};
        QTest::newRow("uniform stays uniform") << 8 << 4 << Pixels(32, 0x336699) << 3 << 2
                                               << Pixels(6, 0xff336699);
        QTest::newRow("larger than the frame: refused") << 2 << 1 << Pixels{1, 2} << 3 << 1 << Pixels();
        QTest::newRow("no size: refused") << 2 << 1 << Pixels{1, 2} << 0 << 1 << Pixels();
    }
    void scalesToTheAskedSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(Pixels, frame);
        QFETCH(int, outWidth);
        QFETCH(int, outHeight);
        QFETCH(Pixels, expected);
        Downscaler scaler;
        QCOMPARE(scaled(scaler, frame, width, height, outWidth, outHeight), expected);
    }

    // The source positions are kept between frames: a second size in between
    // must not leave the first one's positions behind.
    void followsEachFramesSizes()
    {
        Downscaler scaler;
        const Pixels block{0x000000, 0x080808, 0xff0000, 0xff0000, 0x101010, 0x181818, 0x00ff00, 0x00ff00};
        const Pixels halved{0xff0c0c0c, 0xff808000};
        QCOMPARE(scaled(scaler, block, 4, 2, 2, 1), halved);
        QCOMPARE(scaled(scaler, Pixels(32, 0x336699), 8, 4, 3, 2), Pixels(6, 0xff336699));
        QCOMPARE(scaled(scaler, block, 4, 2, 2, 1), halved);
    }

    // A 1080p frame to the grid tile's size: every row and column of the
    // output comes from its own place in the frame (a vertical and a
    // horizontal ramp come out as ramps, ending near the frame's edges).
    void aFullFrameKeepsItsLayout()
    {
        const int w = 1920, h = 1080, ow = 472, oh = 266;
        Pixels frame(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame[std::size_t(y) * w + x] = (uint32_t(x * 255 / (w - 1)) << 16) | uint32_t(y * 255 / (h - 1));
        Downscaler scaler;
        const Pixels out = scaled(scaler, frame, w, h, ow, oh);
        QCOMPARE(out.size(), std::size_t(ow) * oh);
        const auto red = [&](int x, int y) { return int((out[std::size_t(y) * ow + x] >> 16) & 0xff); };
        const auto blue = [&](int x, int y) { return int(out[std::size_t(y) * ow + x] & 0xff); };
        for (int x = 1; x < ow; ++x)
            QVERIFY2(red(x, 100) >= red(x - 1, 100), qPrintable(QString::number(x)));
        for (int y = 1; y < oh; ++y)
            QVERIFY2(blue(200, y) >= blue(200, y - 1), qPrintable(QString::number(y)));
        QVERIFY(red(0, 0) <= 1 && red(ow - 1, 0) >= 254);
        QVERIFY(blue(0, 0) <= 1 && blue(0, oh - 1) >= 253);
    }
};

QTEST_GUILESS_MAIN(TestDownscaler)
#include "tst_downscaler.moc"
