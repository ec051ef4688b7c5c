/*
 * Checks the EDL writer against a hand-written reference and against event lists worked out by
 * hand for each rate. Each test builds a TimelineDescription, either the worked example or one
 * made through the fixtures, and renders it with Edl::render into one or more documents. It then
 * compares whole documents, or reduces them with events() to compact event strings. The Edl::write
 * tests check the file names it returns and what it leaves on disk.
 */
#include "TimelineFixtures.h"

#include "export/EdlWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Fixtures::readFile;
using Fixtures::workedExample;

// "<number> <reel> <track> <source in> <source out> <record in> <record out>"
// for every event line of a document.
QStringList events(const QByteArray &document)
{
    QStringList out;
    for (const QByteArray &line : document.split('\n')) {
        // Only event lines start with a digit; title, FCM and blank lines are skipped.
        if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0])))
            continue;
        // Columns are padded with several blanks, so empty parts are dropped before the fields are
        // joined with single blanks.
        QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        fields.removeAt(3); // the transition, always C
        out.append(fields.join(QLatin1Char(' ')));
    }
    return out;
}

} // namespace

class TimelineEdlTest : public QObject
{
    Q_OBJECT

private slots:
    void workedExampleMatchesTheHandWrittenList()
    {
        const QByteArray expected = readFile(QFINDTESTDATA("data/worked_example.edl"));
        QVERIFY(!expected.isEmpty());
        const QList<QByteArray> documents = Edl::render(workedExample());
        QCOMPARE(documents.size(), 1);
        QCOMPARE(QString::fromLatin1(documents.first()), QString::fromLatin1(expected));

        QTemporaryDir dir;
        const QString stem = dir.filePath(QStringLiteral("Interview_Take_01"));
        // A take that fits into one document is written to the stem plus .edl, with no part
        // suffix.
        QCOMPARE(Edl::write(stem, workedExample()), QStringList{stem + QStringLiteral(".edl")});
        QCOMPARE(readFile(stem + QStringLiteral(".edl")), expected);
    }

    // Record times run from the take's start timecode at the take's rate,
    // drop-frame where the rate is; the files carry the same timecode, so
    // source and record times agree.
    void recordTimes_data()
    {
        QTest::addColumn<double>("frameRate");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("cameras");
        QTest::addColumn<QString>("cuts");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<QString>("fcm");
        QTest::addColumn<QStringList>("expected");

        // 1000 ms at 29.97 is 29.97 frames, rounded to 30. Thirty frames after 00:00:59;00 would
        // be 00:01:00;00, which drop-frame skips, so the cut reads 00:01:00;02.
        QTest::newRow("29.97 across a dropped minute")
            << 30000.0 / 1001.0 << "00:00:59;00" << "1 2" << "1@0 2@1000" << qint64(2000) << "FCM: DROP FRAME"
            << QStringList{"001 CAM01 V 00:00:59;00 00:01:00;02 00:00:59;00 00:01:00;02",
                           "002 CAM02 V 00:01:00;02 00:01:01;02 00:01:00;02 00:01:01;02",
                           "003 MASTER AA 00:00:59;00 00:01:01;02 00:00:59;00 00:01:01;02"};
        QTest::newRow("59.94")
            << 60000.0 / 1001.0 << "10:00:00;02" << "1 2" << "2@0 1@500" << qint64(1000) << "FCM: DROP FRAME"
            << QStringList{"001 CAM02 V 10:00:00;02 10:00:00;32 10:00:00;02 10:00:00;32",
                           "002 CAM01 V 10:00:00;32 10:00:01;02 10:00:00;32 10:00:01;02",
                           "003 MASTER AA 10:00:00;02 10:00:01;02 10:00:00;02 10:00:01;02"};
        // 200 ms is 5 frames at 25 fps, so 23:59:59:20 plus 5 frames reads 00:00:00:00: labels
        // wrap past midnight.
        QTest::newRow("25 across midnight")
            << 25.0 << "23:59:59:20" << "1 3" << "3@0 1@200" << qint64(1000) << "FCM: NON-DROP FRAME"
            << QStringList{"001 CAM03 V 23:59:59:20 00:00:00:00 23:59:59:20 00:00:00:00",
                           "002 CAM01 V 00:00:00:00 00:00:00:20 00:00:00:00 00:00:00:20",
                           "003 MASTER AA 23:59:59:20 00:00:00:20 23:59:59:20 00:00:00:20"};
        // 1001 ms at 24000/1001 is exactly 24 frames, one second of labels.
        QTest::newRow("23.976 counts 24 labels a second")
            << 24000.0 / 1001.0 << "01:00:00:00" << "1 2" << "1@0 2@1001" << qint64(2002) << "FCM: NON-DROP FRAME"
            << QStringList{"001 CAM01 V 01:00:00:00 01:00:01:00 01:00:00:00 01:00:01:00",
                           "002 CAM02 V 01:00:01:00 01:00:02:00 01:00:01:00 01:00:02:00",
                           "003 MASTER AA 01:00:00:00 01:00:02:00 01:00:00:00 01:00:02:00"};
        // No file to point at: no event, the record time stays empty.
        QTest::newRow("cut to a camera without file")
            << 30.0 << "00:00:00:00" << "1" << "1@0 3@1000 1@2000" << qint64(3000) << "FCM: NON-DROP FRAME"
            << QStringList{"001 CAM01 V 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00",
                           "002 CAM01 V 00:00:02:00 00:00:03:00 00:00:02:00 00:00:03:00",
                           "003 MASTER AA 00:00:00:00 00:00:03:00 00:00:00:00 00:00:03:00"};
        // The cut at 1010 ms is frame 30.3, the same frame as the cut at 1000 ms. Camera 2
        // therefore gets no frames and no event. The following camera 1 stretch stays an event of
        // its own and is not merged with the first.
        QTest::newRow("cut shorter than a frame")
            << 30.0 << "00:00:00:00" << "1 2" << "1@0 2@1000 1@1010" << qint64(2000) << "FCM: NON-DROP FRAME"
            << QStringList{"001 CAM01 V 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00",
                           "002 CAM01 V 00:00:01:00 00:00:02:00 00:00:01:00 00:00:02:00",
                           "003 MASTER AA 00:00:00:00 00:00:02:00 00:00:00:00 00:00:02:00"};
    }

    void recordTimes()
    {
        QFETCH(double, frameRate);
        QFETCH(QString, start);
        QFETCH(QString, cameras);
        QFETCH(QString, cuts);
        QFETCH(qint64, durationMs);
        QFETCH(QString, fcm);
        QFETCH(QStringList, expected);

        TimelineDescription d = Fixtures::take(cameras, cuts, durationMs, frameRate);
        // The fixture sets no start timecode, so each row supplies one.
        d.startTimecode = start;
        const QList<QByteArray> documents = Edl::render(d);
        QCOMPARE(documents.size(), 1);
        // The second line of each document is its FCM line.
        QCOMPARE(QString::fromLatin1(documents.first().split('\n').value(1)), fcm);
        QCOMPARE(events(documents.first()), expected);
    }

    void takeWithoutMasterHasNoAudioEvent()
    {
        TimelineDescription d = Fixtures::take(QStringLiteral("1"), QStringLiteral("1@0"), 1000);
        // With masterAudioPath empty, only the video event remains.
        d.masterAudioPath.clear();
        QCOMPARE(events(Edl::render(d).first()),
                 QStringList{"001 CAM01 V 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00"});
    }

    // CMX3600 numbers events 001..999: a longer program is split into parts,
    // each with the master audio under its own cuts.
    void longTakeSplitsIntoParts()
    {
        // 1000 one-second cuts alternating cameras 1 and 2 need 1000 video events plus the master
        // event, more than one document can number.
        QString cuts;
        for (int i = 0; i < 1000; ++i)
            cuts += QStringLiteral("%1@%2 ").arg(i % 2 + 1).arg(i * 1000);
        TimelineDescription d = Fixtures::take(QStringLiteral("1 2"), cuts, 1000 * 1000);
        d.startTimecode = QStringLiteral("01:00:00:00");

        const QList<QByteArray> documents = Edl::render(d);
        QCOMPARE(documents.size(), 2);
        const QStringList first = events(documents[0]);
        const QStringList second = events(documents[1]);
        // The first part holds 998 video events plus its master event, filling kMaxEvents entries;
        // 998 s after 01:00:00:00 is 01:16:38:00.
        QCOMPARE(first.size(), Edl::kMaxEvents);
        QVERIFY(first[997].startsWith(QStringLiteral("998 CAM02 V 01:16:37:00 01:16:38:00")));
        QCOMPARE(first[998], QStringLiteral("999 MASTER AA 01:00:00:00 01:16:38:00 01:00:00:00 01:16:38:00"));
        // The last two cuts, cameras 1 and 2, move to part two, numbered again from 001, with a
        // master event that covers only their two seconds.
        QCOMPARE(second, (QStringList{"001 CAM01 V 01:16:38:00 01:16:39:00 01:16:38:00 01:16:39:00",
                                      "002 CAM02 V 01:16:39:00 01:16:40:00 01:16:39:00 01:16:40:00",
                                      "003 MASTER AA 01:16:38:00 01:16:40:00 01:16:38:00 01:16:40:00"}));
        QVERIFY(documents[0].startsWith("TITLE: P Take_01 Part 1 of 2\n"));
        QVERIFY(documents[1].startsWith("TITLE: P Take_01 Part 2 of 2\n"));

        QTemporaryDir dir;
        const QString stem = dir.filePath(QStringLiteral("P_Take_01"));
        const QStringList written = Edl::write(stem, d);
        // Several parts get _PartNN suffixes, and no plain .edl is written.
        QCOMPARE(written, (QStringList{stem + "_Part01.edl", stem + "_Part02.edl"}));
        QCOMPARE(readFile(written[1]), documents[1]);
        QVERIFY(!QFile::exists(stem + QStringLiteral(".edl")));
    }

    void reelsAndNamesStayWithinTheFormat()
    {
        for (int id = 1; id <= 4; ++id)
            QVERIFY(Edl::reelName(id).size() <= 8);
        QCOMPARE(Edl::reelName(3), QStringLiteral("CAM03"));

        // Non-ASCII names are written as ASCII so every reader takes the list.
        TimelineDescription d = Fixtures::take(QStringLiteral("1"), QStringLiteral("1@0"), 1000);
        d.sequenceName = QStringLiteral("Intervju \u0160abac Take_01");
        d.videoSources[0].filePath = QStringLiteral("/takes/\u010Cas/Camera_01.mp4");
        const QByteArray document = Edl::render(d).first();
        QVERIFY(document.startsWith("TITLE: Intervju _abac Take_01\n"));
        for (char c : document)
            QVERIFY(static_cast<unsigned char>(c) < 0x80);
    }

    void unwritableFolderReportsFailure()
    {
        // A failed write returns no paths at all.
        QCOMPARE(Edl::write(QStringLiteral("/nonexistent-folder/x/P_Take_01"), workedExample()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TimelineEdlTest)
#include "tst_timeline_edl.moc"
