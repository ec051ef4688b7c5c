/*
 * Checks the Timecode functions against hand-worked frames, labels and sample positions for whole,
 * fractional and drop-frame rates, and checks how a TimecodeRate is derived from a timeline's
 * frame rate. startOfATake runs a time of day through frameAtTimeOfDay, then text, back through
 * frameOf and on to sampleOfFrame, so each row tests the whole round trip of one start. labels
 * covers text and frameOf around the labels that drop-frame skips. textsThatNameNoLabel holds
 * texts that must not parse.
 */
#include "export/Timecode.h"
#include "export/TimelineRate.h"

#include <QTest>

namespace {

qint64 msOfDay(int h, int m, int s, int ms)
{
    // Hours are widened before multiplying so the whole sum is 64-bit; for example 10:15:30.500
    // gives 36930500.
    return ((qint64(h) * 60 + m) * 60 + s) * 1000 + ms;
}

} // namespace

// Lets TimecodeRate be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(TimecodeRate)

class TimecodeTest : public QObject
{
    Q_OBJECT

private slots:
    // A take's start time of day becomes one frame count and its label; the
    // WAV files start at the sample of that frame.
    void startOfATake_data()
    {
        QTest::addColumn<TimecodeRate>("rate");
        QTest::addColumn<qint64>("msSinceMidnight");
        QTest::addColumn<qint64>("frame");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qint64>("sampleAt48k");

        QTest::newRow("30 on the hour") << TimecodeRate{30, 1} << msOfDay(10, 0, 0, 0) << qint64(1080000)
                                        << "10:00:00:00" << qint64(1728000000);
        // 36930.5 s at 30 fps is frame 1107915, which reads 10:15:30:15; at 48 kHz each frame is
        // 1600 samples, so the sample is 1107915 * 1600 = 1772664000.
        QTest::newRow("30 half a second in") << TimecodeRate{30, 1} << msOfDay(10, 15, 30, 500) << qint64(1107915)
                                             << "10:15:30:15" << qint64(1772664000);
        // 1.039 s at 25 fps is 25.975 frames, and the expected frame is 25: the frame is rounded
        // down, not to the nearest.
        QTest::newRow("25 just past a frame") << TimecodeRate{25, 1} << msOfDay(0, 0, 1, 39) << qint64(25)
                                              << "00:00:01:00" << qint64(48000);
        QTest::newRow("50 ten ms in") << TimecodeRate{50, 1} << msOfDay(12, 0, 0, 10) << qint64(2160000)
                                      << "12:00:00:00" << qint64(2073600000);
        QTest::newRow("24 last frame of the day") << TimecodeRate{24, 1} << msOfDay(23, 59, 59, 999)
                                                  << qint64(2073599) << "23:59:59:23" << qint64(4147198000);
        // 23.976 counts real frames with 24 labels a second, non-drop: its
        // labels fall behind the clock by 3.6 s an hour.
        QTest::newRow("23.976 after an hour") << TimecodeRate{24000, 1001} << msOfDay(1, 0, 0, 0) << qint64(86313)
                                              << "00:59:56:09" << qint64(172798626);
        // 36000 s at 30000/1001 is 1078921.08 frames, taken as 1078921; its sample, 1078921 * 1001
        // * 48000 / 30000 = 1727999873.6, is expected rounded to the nearest, 1727999874.
        QTest::newRow("29.97 DF at ten") << TimecodeRate{30000, 1001} << msOfDay(10, 0, 0, 0) << qint64(1078921)
                                         << "10:00:00;01" << qint64(1727999874);
        QTest::newRow("29.97 DF one minute") << TimecodeRate{30000, 1001} << msOfDay(0, 1, 0, 0) << qint64(1798)
                                             << "00:00:59;28" << qint64(2879677);
        // 600 s is 17982.02 frames, and ten minutes of drop-frame labels hold exactly 17982, so
        // this frame's label is 00:10:00;00.
        QTest::newRow("29.97 DF ten minutes") << TimecodeRate{30000, 1001} << msOfDay(0, 10, 0, 0) << qint64(17982)
                                              << "00:10:00;00" << qint64(28799971);
        QTest::newRow("59.94 DF at ten") << TimecodeRate{60000, 1001} << msOfDay(10, 0, 0, 0) << qint64(2157842)
                                         << "10:00:00;02" << qint64(1727999874);
        QTest::newRow("59.94 DF afternoon") << TimecodeRate{60000, 1001} << msOfDay(13, 37, 42, 123)
                                            << qint64(2940786) << "13:37:42;10" << qint64(2354981429);
        // Drop-frame labels run a little slower than the day: the last 87 ms
        // before midnight already read as the next day's first labels.
        QTest::newRow("29.97 DF wraps at midnight") << TimecodeRate{30000, 1001} << msOfDay(23, 59, 59, 999)
                                                    << qint64(2) << "00:00:00;02" << qint64(3203);
    }

    void startOfATake()
    {
        QFETCH(TimecodeRate, rate);
        QFETCH(qint64, msSinceMidnight);
        QFETCH(qint64, frame);
        QFETCH(QString, label);
        QFETCH(qint64, sampleAt48k);

        // Frames count from midnight modulo one day of labels: 86399.999 s at 29.97 is frame
        // 2589410, and a drop-frame day holds 2589408 labels, which leaves frame 2 in the midnight
        // row.
        QCOMPARE(Timecode::frameAtTimeOfDay(msSinceMidnight, rate), frame);
        QCOMPARE(Timecode::text(frame, rate), label);
        // frameOf must return exactly the frame that text was made from, so each row also checks
        // that the label parses back.
        QCOMPARE(Timecode::frameOf(label, rate), std::optional<int64_t>(frame));
        QCOMPARE(Timecode::sampleOfFrame(frame, rate, 48000), sampleAt48k);
    }

    // Labels around the frames drop-frame skips, and labels that do not exist.
    void labels_data()
    {
        QTest::addColumn<TimecodeRate>("rate");
        QTest::addColumn<qint64>("frame");
        QTest::addColumn<QString>("label");

        QTest::newRow("29.97 before the first drop") << TimecodeRate{30000, 1001} << qint64(1799) << "00:00:59;29";
        // Frame 1800 is the first of minute one; drop-frame skips the labels ;00 and ;01 there, so
        // it reads ;02.
        QTest::newRow("29.97 first drop") << TimecodeRate{30000, 1001} << qint64(1800) << "00:01:00;02";
        QTest::newRow("29.97 tenth minute keeps 00") << TimecodeRate{30000, 1001} << qint64(17982) << "00:10:00;00";
        // 17982 + 1798 + 2 is 17982 + 1800: minute ten keeps all 1800 labels, so this is the first
        // frame of minute eleven, which drops ;00 and ;01 again.
        QTest::newRow("29.97 eleventh minute drops") << TimecodeRate{30000, 1001} << qint64(17982 + 1798 + 2)
                                                     << "00:11:00;02";
        QTest::newRow("29.97 last label of the day") << TimecodeRate{30000, 1001} << qint64(2589407) << "23:59:59;29";
        // 2589408 is one full day of drop-frame labels, so the label wraps to zero.
        QTest::newRow("29.97 a day later") << TimecodeRate{30000, 1001} << qint64(2589408) << "00:00:00;00";
        // 59.94 skips four labels a minute instead of two, so frame 3600 reads ;04.
        QTest::newRow("59.94 first drop") << TimecodeRate{60000, 1001} << qint64(3600) << "00:01:00;04";
        QTest::newRow("59.94 before it") << TimecodeRate{60000, 1001} << qint64(3599) << "00:00:59;59";
        QTest::newRow("30 NDF keeps every label") << TimecodeRate{30, 1} << qint64(1800) << "00:01:00:00";
        QTest::newRow("23.976 is never drop-frame") << TimecodeRate{24000, 1001} << qint64(1440) << "00:01:00:00";
        QTest::newRow("60 NDF") << TimecodeRate{60, 1} << qint64(3600 * 60 + 59) << "01:00:00:59";
    }

    void labels()
    {
        QFETCH(TimecodeRate, rate);
        QFETCH(qint64, frame);
        QFETCH(QString, label);
        QCOMPARE(Timecode::text(frame, rate), label);
        // frameOf only yields frames within one day, hence the comparison with frame modulo
        // framesPerDay; a label that does not parse gives -1 and fails.
        QCOMPARE(Timecode::frameOf(label, rate).value_or(-1), frame % Timecode::framesPerDay(rate));
    }

    void textsThatNameNoLabel_data()
    {
        QTest::addColumn<TimecodeRate>("rate");
        QTest::addColumn<QString>("text");

        QTest::newRow("dropped label") << TimecodeRate{30000, 1001} << "00:01:00;01";
        QTest::newRow("dropped label 59.94") << TimecodeRate{60000, 1001} << "00:01:00;03";
        // A 25 fps label only runs frames 00 to 24.
        QTest::newRow("frames beyond the rate") << TimecodeRate{25, 1} << "10:00:00:25";
        QTest::newRow("hour 24") << TimecodeRate{30, 1} << "24:00:00:00";
        QTest::newRow("minute 60") << TimecodeRate{30, 1} << "10:60:00:00";
        QTest::newRow("not a timecode") << TimecodeRate{30, 1} << "10:00:00";
        QTest::newRow("empty") << TimecodeRate{30, 1} << "";
        // Even a well-formed label must fail to parse when the rate is 0/1.
        QTest::newRow("no rate") << TimecodeRate{0, 1} << "10:00:00:00";
    }

    void textsThatNameNoLabel()
    {
        QFETCH(TimecodeRate, rate);
        QFETCH(QString, text);
        QVERIFY(!Timecode::frameOf(text, rate).has_value());
    }

    // The timeline's rate (a double) becomes the exact ratio the camera files use.
    void rateOfATimeline_data()
    {
        QTest::addColumn<double>("frameRate");
        QTest::addColumn<qint64>("numerator");
        QTest::addColumn<qint64>("denominator");
        QTest::addColumn<bool>("dropFrame");
        QTest::addColumn<int>("labelsPerSecond");

        QTest::newRow("30") << 30.0 << qint64(30) << qint64(1) << false << 30;
        QTest::newRow("29.97") << 30000.0 / 1001.0 << qint64(30000) << qint64(1001) << true << 30;
        // The typed 59.94 is expected to map to the exact 60000/1001 ratio and to be drop-frame,
        // while 23.976 maps to 24000/1001 and is not drop-frame.
        QTest::newRow("59.94") << 59.94 << qint64(60000) << qint64(1001) << true << 60;
        QTest::newRow("23.976") << 23.976 << qint64(24000) << qint64(1001) << false << 24;
        QTest::newRow("25") << 25.0 << qint64(25) << qint64(1) << false << 25;
        // A rate that is not one of the 1001 ratios keeps its value over 1000, and its labels per
        // second come to 30.
        QTest::newRow("29.90") << 29.90 << qint64(29900) << qint64(1000) << false << 30;
        QTest::newRow("0 falls back to 30") << 0.0 << qint64(30) << qint64(1) << false << 30;
    }

    void rateOfATimeline()
    {
        QFETCH(double, frameRate);
        QFETCH(qint64, numerator);
        QFETCH(qint64, denominator);
        QFETCH(bool, dropFrame);
        QFETCH(int, labelsPerSecond);
        // fromTimeline gets both the TimelineRate derived from the double and the double itself.
        const TimecodeRate rate = TimecodeRate::fromTimeline(TimelineRate::fromFrameRate(frameRate), frameRate);
        QCOMPARE(rate.numerator, numerator);
        QCOMPARE(rate.denominator, denominator);
        QCOMPARE(rate.dropFrame(), dropFrame);
        QCOMPARE(rate.framesPerSecond(), labelsPerSecond);
    }
};

QTEST_GUILESS_MAIN(TimecodeTest)
#include "tst_timecode.moc"
