// The machine-readable strip of the virtual test cameras: it reads back
// after scaling and lossy encoding, and a damaged one does not read.
// The scaling runs on Qt's own pool threads only, no thread of ours.

#include "FileMarks.h"
#include "capture/virtual/TestMarks.h"

#include <QImage>
#include <QtTest>

class TestMarksStrip : public QObject
{
    Q_OBJECT

private slots:
    void marksSurviveScaling_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("scaledWidth");
        QTest::newRow("640x480 as is") << 640 << 480 << 640;
        QTest::newRow("4K read at 1080p") << 3840 << 2160 << 1920;
        QTest::newRow("720p read at 1080p") << 1280 << 720 << 1920;
    }
    void marksSurviveScaling()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, scaledWidth);
        QImage image(width, height, QImage::Format_RGBA8888);
        image.fill(QColor(120, 60, 200));
        const TestMarks::Marks marks{3, 0xDEADBEEFu, 1765360000123LL};
        TestMarks::draw(image.bits(), width, height, marks);
        const QImage scaled = image.scaledToWidth(scaledWidth, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGBA8888);
        TestMarks::Marks read;
        QVERIFY(TestMarks::decodeRgba(scaled.constBits(), scaled.width(), scaled.height(), int(scaled.bytesPerLine()), read));
        QCOMPARE(read.camera, 3);
        QCOMPARE(read.frame, 0xDEADBEEFu);
        QCOMPARE(read.wallClockMs, 1765360000123LL);
    }

    void aPictureWithoutMarksDoesNotDecode()
    {
        QImage image(640, 480, QImage::Format_RGBA8888);
        image.fill(Qt::white);
        TestMarks::Marks read;
        QVERIFY(!TestMarks::decodeRgba(image.constBits(), 640, 480, int(image.bytesPerLine()), read));
        TestMarks::draw(image.bits(), 640, 480, {1, 7, 1000});
        for (int y = 0; y < 48; ++y)
            for (int x = 40 * 640 / 100; x < 41 * 640 / 100; ++x)
                for (int c = 0; c < 3; ++c)
                    image.bits()[(y * 640 + x) * 4 + c] ^= 0xFF; // one flipped data cell fails the checksum
        QVERIFY(!TestMarks::decodeRgba(image.constBits(), 640, 480, int(image.bytesPerLine()), read));
    }

    // The luma plane of a limited-range decode (16 black, 235 white) reads too.
    void marksReadFromLuma()
    {
        const int w = 320, h = 180;
        QImage image(w, h, QImage::Format_RGBA8888);
        image.fill(Qt::gray);
        TestMarks::draw(image.bits(), w, h, {4, 123456, 1765360000999LL});
        std::vector<uint8_t> luma(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                luma[size_t(y) * w + x] = uint8_t(16 + image.bits()[(y * w + x) * 4] * 219 / 255);
        TestMarks::Marks read;
        QVERIFY(TestMarks::decodeLuma(luma.data(), w, h, w, read));
        QCOMPARE(read.camera, 4);
        QCOMPARE(read.frame, 123456u);
        QCOMPARE(read.wallClockMs, 1765360000999LL);
    }

    // A file's counters from a camera whose counters repeat (a virtual MJPEG
    // camera's cycle): the wrap is a step of one, a jump over it counts the
    // frames missing.
    void countersSummarizedAcrossTheCycle_data()
    {
        QTest::addColumn<QList<int>>("counters");
        QTest::addColumn<uint>("cycle");
        QTest::addColumn<int>("missing");
        QTest::addColumn<int>("repeated");
        QTest::addColumn<int>("backwards");
        QTest::newRow("wraps at the cycle") << QList<int>{298, 299, 0, 1} << 300u << 0 << 0 << 0;
        QTest::newRow("a gap over the wrap") << QList<int>{298, 1, 2} << 300u << 2 << 0 << 0;
        QTest::newRow("a repeat") << QList<int>{5, 5, 6} << 300u << 0 << 1 << 0;
        QTest::newRow("no cycle: a wrap goes backwards") << QList<int>{298, 299, 0} << 0u << 0 << 0 << 1;
    }
    void countersSummarizedAcrossTheCycle()
    {
        QFETCH(QList<int>, counters);
        QFETCH(uint, cycle);
        QFETCH(int, missing);
        QFETCH(int, repeated);
        QFETCH(int, backwards);
        std::vector<FileMarks::Frame> frames;
        for (int n : counters)
            frames.push_back({true, TestMarks::Marks{3, uint32_t(n), 0}});
        const FileMarks::Summary s = FileMarks::summarize(frames, 3, cycle);
        QCOMPARE(s.missing, missing);
        QCOMPARE(s.repeated, repeated);
        QCOMPARE(s.backwards, backwards);
        QCOMPARE(s.first, uint32_t(counters.first()));
        QCOMPARE(s.last, uint32_t(counters.last()));
    }
};

QTEST_GUILESS_MAIN(TestMarksStrip)
#include "tst_test_marks.moc"
