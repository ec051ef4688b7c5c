/*
 * Renders a TimelineDescription to OpenTimelineIO JSON with Otio::render and checks the result as
 * parsed JSON. One case compares a worked example byte for byte with a stored file. The others
 * look at the timeline's global start, the Program track's clip and gap ranges, every clip's media
 * reference, how names and paths are escaped, and a take with no master audio. Three helpers
 * reduce the JSON to comparable values: parsed, trackNamed and childRanges. When a track is
 * missing, trackNamed returns an empty object, so the later comparisons fail instead of crashing.
 */
#include "TimelineFixtures.h"

#include "export/OtioWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

using Fixtures::readFile;
using Fixtures::workedExample;

// A parse error only prints a warning. The document's object is then empty, and the caller's
// comparisons fail.
QJsonObject parsed(const TimelineDescription &d)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Otio::render(d), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning() << error.errorString();
    return doc.object();
}

QJsonObject trackNamed(const QJsonObject &timeline, const QString &name)
{
    // Tracks sit under tracks.children; the first track with a matching name is returned.
    for (const QJsonValue &track : timeline[QStringLiteral("tracks")][QStringLiteral("children")].toArray()) {
        if (track[QStringLiteral("name")].toString() == name)
            return track.toObject();
    }
    return QJsonObject();
}

// "<schema> <start>+<duration>" per child of a track (start and duration in
// frames of the source range).
QStringList childRanges(const QJsonObject &track)
{
    // Values are formatted with no decimals, for example "Clip.2 1078920+165".
    QStringList out;
    for (const QJsonValue &child : track[QStringLiteral("children")].toArray()) {
        const QJsonValue range = child[QStringLiteral("source_range")];
        out.append(QStringLiteral("%1 %2+%3")
                       .arg(child[QStringLiteral("OTIO_SCHEMA")].toString())
                       .arg(range[QStringLiteral("start_time")][QStringLiteral("value")].toDouble(), 0, 'f', 0)
                       .arg(range[QStringLiteral("duration")][QStringLiteral("value")].toDouble(), 0, 'f', 0));
    }
    return out;
}

} // namespace

class TimelineOtioTest : public QObject
{
    Q_OBJECT

private slots:
    void workedExampleMatchesTheHandWrittenDocument()
    {
        const QByteArray expected = readFile(QFINDTESTDATA("data/worked_example.otio"));
        // An empty result means the data file was not found or is empty, which fails the test
        // before the comparison.
        QVERIFY(!expected.isEmpty());
        const QByteArray rendered = Otio::render(workedExample());
        if (rendered != expected) {
            // Comparing line by line reports the first line that differs instead of two whole
            // documents. The size check after the loop catches extra trailing lines.
            const QList<QByteArray> a = rendered.split('\n'), b = expected.split('\n');
            for (int i = 0; i < qMin(a.size(), b.size()); ++i)
                QCOMPARE(QString::fromUtf8(a[i]), QString::fromUtf8(b[i]));
            QCOMPARE(a.size(), b.size());
        }
    }

    // The exact rate, the start at the take's start timecode, and the
    // program's cuts at their place in the take.
    void ratesStartsAndGaps_data()
    {
        QTest::addColumn<double>("frameRate");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("cameras");
        QTest::addColumn<QString>("cuts");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("startFrame");
        QTest::addColumn<QStringList>("program");

        // 10:00:00;00 in drop-frame is 10 * 107892 = 1078920 frames. The cut at 5500 ms is 165
        // frames, and the 10000 ms end is about 300, leaving 135 for camera 2.
        QTest::newRow("29.97 DF") << 30000.0 / 1001.0 << "10:00:00;00" << "1 2" << "1@0 2@5500" << qint64(10000)
                                  << 30000.0 / 1001.0 << 1078920.0
                                  << QStringList{"Clip.2 1078920+165", "Clip.2 1079085+135"};
        // 10 s at 25 fps is frame 250; the cut at 1000 ms adds 25 frames, giving 275.
        QTest::newRow("25") << 25.0 << "00:00:10:00" << "1 2" << "2@0 1@1000" << qint64(2000) << 25.0 << 250.0
                            << QStringList{"Clip.2 250+25", "Clip.2 275+25"};
        // Camera 3 has no file, so its second is a Gap.1 with 30 frames. Camera 1 resumes at frame
        // 60 of the take.
        QTest::newRow("cut to a camera without file leaves a gap")
            << 30.0 << "00:00:00:00" << "1" << "1@0 3@1000 1@2000" << qint64(3000) << 30.0 << 0.0
            << QStringList{"Clip.2 0+30", "Gap.1 0+30", "Clip.2 60+30"};
        // 1010 ms is frame 30.3, which lands on the same frame as the cut at 1000 ms. Camera 2's
        // zero-length segment is dropped, and camera 1 continues at frame 60.
        QTest::newRow("cut shorter than a frame") << 30.0 << "00:00:01:00" << "1 2" << "1@0 2@1000 1@1010"
                                                  << qint64(2000) << 30.0 << 30.0
                                                  << QStringList{"Clip.2 30+30", "Clip.2 60+30"};
    }

    void ratesStartsAndGaps()
    {
        QFETCH(double, frameRate);
        QFETCH(QString, start);
        QFETCH(QString, cameras);
        QFETCH(QString, cuts);
        QFETCH(qint64, durationMs);
        QFETCH(double, rate);
        QFETCH(double, startFrame);
        QFETCH(QStringList, program);

        TimelineDescription d = Fixtures::take(cameras, cuts, durationMs, frameRate);
        d.startTimecode = start;
        const QJsonObject timeline = parsed(d);
        QCOMPARE(timeline[QStringLiteral("OTIO_SCHEMA")].toString(), QStringLiteral("Timeline.1"));
        const QJsonValue globalStart = timeline[QStringLiteral("global_start_time")];
        QCOMPARE(globalStart[QStringLiteral("rate")].toDouble(), rate);
        QCOMPARE(globalStart[QStringLiteral("value")].toDouble(), startFrame);
        QCOMPARE(childRanges(trackNamed(timeline, QStringLiteral("Program"))), program);
        // Every camera file and WAV starts at the take's start timecode.
        QList<QJsonValue> clips;
        for (const QJsonValue &track : timeline[QStringLiteral("tracks")][QStringLiteral("children")].toArray()) {
            for (const QJsonValue &child : track[QStringLiteral("children")].toArray()) {
                if (child[QStringLiteral("OTIO_SCHEMA")].toString() == QStringLiteral("Clip.2"))
                    clips.append(child);
            }
        }
        // Requiring at least two clips keeps the loop from passing with nothing to check.
        QVERIFY(clips.size() >= 2);
        for (const QJsonValue &clip : clips) {
            const QJsonValue media = clip[QStringLiteral("media_references")][QStringLiteral("DEFAULT_MEDIA")];
            QCOMPARE(media[QStringLiteral("OTIO_SCHEMA")].toString(), QStringLiteral("ExternalReference.1"));
            // Each file's available range starts at the global start frame, because all media
            // start at the take's start timecode.
            QCOMPARE(media[QStringLiteral("available_range")][QStringLiteral("start_time")][QStringLiteral("value")].toDouble(),
                     startFrame);
            QVERIFY(media[QStringLiteral("target_url")].toString().startsWith(QStringLiteral("file:///")));
            QCOMPARE(clip[QStringLiteral("source_range")][QStringLiteral("start_time")][QStringLiteral("rate")].toDouble(), rate);
        }
    }

    // Names with quotes, backslashes, control and non-ASCII characters stay
    // valid JSON and come back unchanged; paths become encoded file URLs.
    void namesAndPathsAreEncoded()
    {
        TimelineDescription d = Fixtures::take(QStringLiteral("1"), QStringLiteral("1@0"), 1000);
        // The name mixes quotes, a backslash, a non-ASCII letter and a tab; each must survive the
        // JSON round trip unchanged.
        d.sequenceName = QStringLiteral("Say \"hi\" \\ \u0160abac\tTake_01");
        d.videoSources[0].filePath = QStringLiteral("/takes/\u010Cas #1/Camera_01.mp4");
        const QJsonObject timeline = parsed(d);
        QCOMPARE(timeline[QStringLiteral("name")].toString(), d.sequenceName);
        const QJsonObject camera = trackNamed(timeline, QStringLiteral("Camera 1"));
        const QString url = camera[QStringLiteral("children")][0][QStringLiteral("media_references")]
                                  [QStringLiteral("DEFAULT_MEDIA")][QStringLiteral("target_url")]
                                      .toString();
        // Č becomes its UTF-8 bytes %C4%8C, the space becomes %20 and # becomes %23; the slashes
        // stay as they are.
        QCOMPARE(url, QStringLiteral("file:///takes/%C4%8Cas%20%231/Camera_01.mp4"));
    }

    void takeWithoutMasterKeepsAnEmptyMasterTrack()
    {
        TimelineDescription d = Fixtures::take(QStringLiteral("1"), QStringLiteral("1@0"), 1000);
        d.masterAudioPath.clear();
        const QJsonObject master = trackNamed(parsed(d), QStringLiteral("Master Audio"));
        QCOMPARE(master[QStringLiteral("kind")].toString(), QStringLiteral("Audio"));
        // The Master Audio track is still emitted with kind Audio and no children.
        QVERIFY(master[QStringLiteral("children")].toArray().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TimelineOtioTest)
#include "tst_timeline_otio.moc"
