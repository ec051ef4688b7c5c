#include "capture/DecodeControl.h"

#include <QtTest>

// How much of a compressed camera's picture is decoded for what is shown.
class TestDecodePlan : public QObject
{
    Q_OBJECT

private slots:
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
        QTest::newRow("a tile, one pixel wider") << hd << false << QSize(481, 270) << true << 1 << QSize(960, 540);
        QTest::newRow("an eighth") << hd << false << QSize(240, 135) << true << 3 << QSize(240, 135);
        QTest::newRow("a thumbnail: an eighth at most") << hd << false << QSize(64, 36) << true << 3 << QSize(240, 135);
        QTest::newRow("tall view, height decides") << hd << false << QSize(100, 540) << true << 1 << QSize(960, 540);
        QTest::newRow("720p tile") << QSize(1280, 720) << false << QSize(427, 240) << true << 1 << QSize(640, 360);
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
        QVERIFY(control.fullPictureNeeded());
        QCOMPARE(control.planFrame(1920, 1080).reduction, 0);
        QVERIFY(control.planFrame(1920, 1080).decode);

        control.setFullPictureNeeded(false);
        QVERIFY(!control.planFrame(1920, 1080).decode);
        control.setShownSize(480, 270);
        QCOMPARE(control.planFrame(1920, 1080).reduction, 2);

        control.holdFullPicture(2);
        QCOMPARE(control.planFrame(1920, 1080).reduction, 0);
        QCOMPARE(control.planFrame(1920, 1080).reduction, 0);
        QCOMPARE(control.planFrame(1920, 1080).reduction, 2);

        control.setShownSize(0, 0);
        QVERIFY(!control.planFrame(1920, 1080).decode);
        control.setShownSize(-5, 270);
        QVERIFY(!control.planFrame(1920, 1080).decode);
        control.setFullPictureNeeded(true);
        QCOMPARE(control.planFrame(1920, 1080).width, 1920);
    }
};

QTEST_GUILESS_MAIN(TestDecodePlan)
#include "tst_decode_plan.moc"
