// What a take writes per second by its settings, how long the free space
// lasts to the floor, when a take may start, and the running take's watch
// (estimate first, then the measured rate; one warning; the stop at the floor).
#include "app/recording/DiskBudget.h"
#include "app/recording/TakeDiskWatch.h"

#include <QTest>

namespace {

EncoderSettings camera(int rateControl, int targetKbps, int maxKbps, int cqp = 20, int width = 1920, int height = 1080,
                       double fps = 30.0)
{
    EncoderSettings s;
    s.rateControl = rateControl;
    s.targetBitrateKbps = targetKbps;
    s.maxBitrateKbps = maxKbps;
    s.cqpLevel = cqp;
    s.width = width;
    s.height = height;
    s.fps = fps;
    return s;
}

} // namespace

class DiskBudgetTest : public QObject
{
    Q_OBJECT

private slots:
    void cameraRate_data()
    {
        QTest::addColumn<int>("rateControl");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("qp");
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("fps");
        QTest::addColumn<qint64>("bytesPerSecond");
        // bits / 8 * 1.03 for the container
        QTest::newRow("CBR: the target") << 0 << 16000 << 24000 << 20 << 1920 << 30.0 << qint64(2'060'000);
        QTest::newRow("VBR: the ceiling") << 1 << 16000 << 24000 << 20 << 1920 << 30.0 << qint64(3'090'000);
        QTest::newRow("VBR: a target above the maximum") << 1 << 30000 << 24000 << 20 << 1920 << 30.0
                                                         << qint64(3'862'500);
        // 0.25 bit per pixel at QP 20: 1920 x 1080 x 30 x 0.25 = 15 552 000 bit/s
        QTest::newRow("CQP 20, 1080p30") << 2 << 16000 << 24000 << 20 << 1920 << 30.0 << qint64(2'002'320);
        QTest::newRow("CQP 14 doubles") << 2 << 16000 << 24000 << 14 << 1920 << 30.0 << qint64(4'004'640);
        QTest::newRow("CQP 26 halves") << 2 << 16000 << 24000 << 26 << 1920 << 30.0 << qint64(1'001'160);
        QTest::newRow("CQP ignores the bit rates") << 2 << 1 << 1 << 20 << 1920 << 60.0 << qint64(4'004'640);
        QTest::newRow("CQP 20, 960 wide at 30") << 2 << 16000 << 24000 << 20 << 960 << 30.0 << qint64(1'001'160);
    }

    void cameraRate()
    {
        QFETCH(int, rateControl);
        QFETCH(int, target);
        QFETCH(int, max);
        QFETCH(int, qp);
        QFETCH(int, width);
        QFETCH(double, fps);
        QFETCH(qint64, bytesPerSecond);
        const EncoderSettings s = camera(rateControl, target, max, qp, width, 1080, fps);
        QCOMPARE(DiskBudget::cameraBytesPerSecond(s), bytesPerSecond);
    }

    void takeRate()
    {
        const std::vector<EncoderSettings> two{camera(0, 16000, 24000), camera(1, 8000, 12000)};
        // 2 060 000 + 1 545 000 and three WAV files of 192 000
        QCOMPARE(DiskBudget::takeBytesPerSecond(two, 3), int64_t(2'060'000 + 1'545'000 + 3 * 192'000));
        QCOMPARE(DiskBudget::takeBytesPerSecond({}, 1), int64_t(192'000));
        QCOMPARE(DiskBudget::takeBytesPerSecond({}, 0), int64_t(0));
    }

    void floorAndTimeLeft_data()
    {
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("floor");
        QTest::addColumn<double>("secondsLeft"); // -1: not known
        QTest::newRow("500 MB floor at 1 MB/s") << qint64(2'000'000'000) << qint64(1'000'000) << qint64(500'000'000)
                                                << 1500.0;
        QTest::newRow("a minute's floor at 10 MB/s") << qint64(2'000'000'000) << qint64(10'000'000)
                                                     << qint64(600'000'000) << 140.0;
        QTest::newRow("below the floor") << qint64(400'000'000) << qint64(1'000'000) << qint64(500'000'000) << 0.0;
        QTest::newRow("exactly the floor") << qint64(500'000'000) << qint64(1'000'000) << qint64(500'000'000) << 0.0;
        QTest::newRow("no writes: no time") << qint64(2'000'000'000) << qint64(0) << qint64(500'000'000) << -1.0;
    }

    void floorAndTimeLeft()
    {
        QFETCH(qint64, freeBytes);
        QFETCH(qint64, rate);
        QFETCH(qint64, floor);
        QFETCH(double, secondsLeft);
        QCOMPARE(DiskBudget::floorBytes(rate), floor);
        const std::optional<double> left = DiskBudget::secondsLeft(freeBytes, rate);
        QCOMPARE(left.has_value(), secondsLeft >= 0.0);
        if (left)
            QCOMPARE(*left, secondsLeft);
    }

    void refusal_data()
    {
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<QString>("expected");
        // 5 minutes at 1 MB/s and the 500 MB floor: 800 MB
        QTest::newRow("just enough") << qint64(800'000'000) << qint64(1'000'000) << QString();
        QTest::newRow("a byte short")
            << qint64(799'999'999) << qint64(1'000'000)
            << QString("Recording did not start: not enough free space in /rec: 799 MB free, a take needs about "
                       "800 MB for 5 minutes (500 MB stay free)");
        QTest::newRow("four cameras at 100 Mbit/s on 12 GB")
            << qint64(12'000'000'000) << qint64(4 * 12'875'000)
            << QString("Recording did not start: not enough free space in /rec: 12.0 GB free, a take needs about "
                       "18.5 GB for 5 minutes (3.1 GB stay free)");
        QTest::newRow("nothing written: nothing to refuse") << qint64(0) << qint64(0) << QString();
    }

    void refusal()
    {
        QFETCH(qint64, freeBytes);
        QFETCH(qint64, rate);
        QFETCH(QString, expected);
        QCOMPARE(DiskBudget::refusal("/rec", freeBytes, rate), expected);
    }

    void limitsScaleTheFloor()
    {
        const DiskBudget::Limits small{10'000'000, 60, 300};
        QCOMPARE(DiskBudget::floorBytes(100'000, small), int64_t(10'000'000));
        QCOMPARE(DiskBudget::floorBytes(1'000'000, small), int64_t(60'000'000));
        QCOMPARE(DiskBudget::bytesForMinimumTake(100'000, small), int64_t(40'000'000));
        QVERIFY(DiskBudget::refusal("/t", 40'000'000, 100'000, small).isEmpty());
        QVERIFY(!DiskBudget::refusal("/t", 39'999'999, 100'000, small).isEmpty());
    }

    // The watch of a running take, reading by reading: the estimate for the
    // first ten seconds, then what the files grew by; the warning once; the
    // stop at the floor.
    void watch()
    {
        TakeDiskWatch watch(1'000'000);
        const int64_t s = 1'000'000'000;
        // Before ten seconds the estimate counts, whatever was written.
        TakeDiskWatch::Reading r = watch.update(5 * s, 50'000'000, 2'000'000'000);
        QCOMPARE(r.bytesPerSecond, int64_t(1'000'000));
        QCOMPARE(*r.secondsLeft, 1500.0);
        QVERIFY(!r.warn && !r.stop);
        // From then on the measured rate: 20 MB in 10 s.
        r = watch.update(10 * s, 20'000'000, 1'700'000'000);
        QCOMPARE(r.bytesPerSecond, int64_t(2'000'000));
        QCOMPARE(*r.secondsLeft, 600.0);
        QVERIFY(!r.warn);
        // 300 s left: the warning, once.
        r = watch.update(20 * s, 40'000'000, 1'100'000'000);
        QCOMPARE(*r.secondsLeft, 300.0);
        QVERIFY(r.warn);
        QVERIFY(!r.stop);
        r = watch.update(21 * s, 42'000'000, 1'000'000'000);
        QVERIFY(!r.warn);
        QVERIFY(watch.warned());
        // The free space cannot be asked: nothing known, nothing decided.
        r = watch.update(22 * s, 44'000'000, std::nullopt);
        QVERIFY(!r.secondsLeft && !r.stop && !r.warn);
        // At the floor (500 MB is more than a minute at 2 MB/s): stop.
        r = watch.update(23 * s, 46'000'000, 500'000'001);
        QVERIFY(!r.stop);
        r = watch.update(24 * s, 48'000'000, 500'000'000);
        QVERIFY(r.stop);
        QCOMPARE(*r.secondsLeft, 0.0);
    }

    void sizeText()
    {
        QCOMPARE(DiskBudget::sizeText(1'500'000'000), QString("1.5 GB"));
        QCOMPARE(DiskBudget::sizeText(999'999'999), QString("999 MB"));
        QCOMPARE(DiskBudget::sizeText(-5), QString("0 MB"));
    }
};

QTEST_GUILESS_MAIN(DiskBudgetTest)
#include "tst_disk_budget.moc"
