#include "app/recording/FrameCadence.h"

#include <QTest>

#include <cmath>
#include <random>

// Long runs of a camera's capture times through the cadence: corrections
// only where the camera's rate really differs from the take's.
class FrameCadenceTest : public QObject
{
    Q_OBJECT
private slots:
    void correctionsFollowTheRealRate_data()
    {
        QTest::addColumn<double>("cameraFps");
        QTest::addColumn<double>("nominalFps");
        QTest::addColumn<double>("phase");
        QTest::addColumn<int>("jitterUs");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("skipped"); // slots without a frame of their own
        QTest::addColumn<int>("surplus"); // frames without a slot
        QTest::addColumn<int>("lostEvery"); // the camera loses every n-th frame (0: none)
        QTest::newRow("in step, jitter 5 ms, 1 h") << 30.0 << 30.0 << 0.0 << 5000 << 108000 << 0 << 0 << 0;
        QTest::newRow("half a frame apart, jitter 5 ms, 1 h") << 30.0 << 30.0 << 0.5 << 5000 << 108000 << 0 << 0 << 0;
        QTest::newRow("just inside half a frame, jitter 3 ms") << 30.0 << 30.0 << -0.49 << 3000 << 108000 << 0 << 0 << 0;
        QTest::newRow("100 ppm slow, 1 h") << 30.0 * (1 - 1e-4) << 30.0 << 0.0 << 1000 << 108000 << 11 << 0 << 0;
        QTest::newRow("100 ppm fast, 1 h") << 30.0 * (1 + 1e-4) << 30.0 << 0.3 << 1000 << 108000 << 0 << 11 << 0;
        QTest::newRow("29.97 camera in a 30 take") << 30000.0 / 1001 << 30000.0 / 1001 << 0.0 << 1000 << 30000 << 30 << 0 << 0;
        QTest::newRow("25 in 30") << 25.0 << 25.0 << 0.2 << 2000 << 2500 << 500 << 0 << 0;
        QTest::newRow("50 in 30") << 50.0 << 50.0 << 0.2 << 2000 << 5000 << 0 << 2000 << 0;
        QTest::newRow("one frame lost in 40, jitter 3 ms") << 30.0 << 30.0 << 0.3 << 3000 << 8000 << 200 << 0 << 40;
        QTest::newRow("one frame lost in 40, half a frame apart") << 30.0 << 30.0 << -0.5 << 1000 << 8000 << 200 << 0 << 40;
    }
    void correctionsFollowTheRealRate()
    {
        QFETCH(double, cameraFps);
        QFETCH(double, nominalFps);
        QFETCH(double, phase);
        QFETCH(int, jitterUs);
        QFETCH(int, frames);
        QFETCH(int, skipped);
        QFETCH(int, surplus);
        QFETCH(int, lostEvery);
        const int64_t start = 1'000'000'000'000;
        FrameCadence cadence(start, FrameRate{30, 1}, nominalFps);
        std::mt19937 random(11);
        std::uniform_int_distribution<int64_t> jitter(-int64_t(jitterUs) * 1000, int64_t(jitterUs) * 1000);
        int64_t skippedSlots = 0, surplusFrames = 0, last = -1;
        bool lostBefore = false;
        double worst = 0.0;
        for (int k = 0; k < frames; ++k) {
            const int64_t exact = start + int64_t(std::llround((k + phase * 30.0 / cameraFps) * 1e9 / cameraFps));
            const int64_t capture = exact + (jitterUs > 0 ? jitter(random) : 0);
            if (lostEvery > 0 && k % lostEvery == lostEvery - 1) {
                lostBefore = true;
                continue; // lost by the camera: never delivered
            }
            const FrameCadence::Placement p = cadence.place(capture);
            if (p.kind == FrameCadence::Placement::Early && last < 0)
                continue; // captured just before the take
            if (p.kind == FrameCadence::Placement::Surplus) {
                ++surplusFrames;
                continue;
            }
            QCOMPARE(p.kind, FrameCadence::Placement::Placed);
            QVERIFY(p.slot > last);
            if (last >= 0)
                QCOMPARE(p.skipped, p.slot - last - 1);
            // A lost frame's slot is filled at once by the frame after it.
            if (lostBefore && last >= 0)
                QVERIFY2(p.skipped == 1, qPrintable(QString("frame %1 skipped %2 slots").arg(k).arg(p.skipped)));
            lostBefore = false;
            skippedSlots += last >= 0 ? p.skipped : 0;
            last = p.slot;
            worst = std::max(worst, std::abs(cadence.position(exact) - double(p.slot)));
        }
        QVERIFY2(std::abs(skippedSlots - skipped) <= std::max(1, skipped / 50),
                 qPrintable(QString("%1 slots skipped, %2 expected").arg(skippedSlots).arg(skipped)));
        QVERIFY2(std::abs(surplusFrames - surplus) <= std::max(1, surplus / 50),
                 qPrintable(QString("%1 surplus frames, %2 expected").arg(surplusFrames).arg(surplus)));
        // Every frame sits within a frame and a bit of its own time.
        QVERIFY2(worst <= 1.25, qPrintable(QString("a frame %1 slots from its time").arg(worst)));
    }

    void frameBeforeTheStart()
    {
        const int64_t period = 1'000'000'000 / 30;
        FrameCadence cadence(0, FrameRate{30, 1}, 30.0);
        QCOMPARE(cadence.place(-period).kind, FrameCadence::Placement::Early);
        // Exactly half a frame early still belongs to the first slot.
        QCOMPARE(cadence.place(-period / 2).slot, 0);
        QCOMPARE(cadence.place(period / 2 + 1).slot, 1);
    }

    void stallsAndLateFrames()
    {
        const int64_t period = 1'000'000'000 / 30;
        FrameCadence cadence(0, FrameRate{30, 1}, 30.0);
        QCOMPARE(cadence.place(0).slot, 0);
        QCOMPARE(cadence.place(period).slot, 1);
        // Fifteen frames lost by the camera: one frame, fifteen slots skipped.
        const FrameCadence::Placement afterGap = cadence.place(period * 17);
        QCOMPARE(afterGap.slot, 17);
        QCOMPARE(afterGap.skipped, 15);
        // A stalled camera's slots were filled meanwhile: its late frames
        // have no slot of their own until it has caught up.
        cadence.skipTo(25);
        QCOMPARE(cadence.place(period * 18).kind, FrameCadence::Placement::Surplus);
        int64_t slot = -1, surplus = 1;
        for (int k = 19; k < 40 && slot < 0; ++k) {
            const FrameCadence::Placement p = cadence.place(period * k);
            if (p.kind == FrameCadence::Placement::Placed)
                slot = p.slot;
            else
                ++surplus;
        }
        QCOMPARE(slot, 26);
        QCOMPARE(surplus, 8); // frames 18 to 25 came after their slots were filled
    }

    void firstFrameAfterTheStartFillsTheSlotsBeforeIt()
    {
        const int64_t period = 1'000'000'000 / 30;
        FrameCadence cadence(0, FrameRate{30, 1}, 30.0);
        const FrameCadence::Placement first = cadence.place(period * 3);
        QCOMPARE(first.slot, 3);
        QCOMPARE(first.skipped, 3);
    }
};

QTEST_GUILESS_MAIN(FrameCadenceTest)
#include "tst_frame_cadence.moc"
