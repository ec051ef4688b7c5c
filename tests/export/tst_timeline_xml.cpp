/*
 * Tests the timeline XML export by building TimelineDescription values through the fixtures,
 * rendering them to bytes and parsing the bytes back with the XmlDocument tree helper. The parsed
 * tree is then checked for rate blocks, durations, timecodes, video clip layout, file references,
 * audio links, escaping and path URLs. Two helpers flatten parts of the tree into strings, so a
 * whole layout is checked by a single QCOMPARE against a table row. Each test renders its own
 * document, so no state carries from one test to the next. Writing to disk is checked apart from
 * rendering, for success, for failure and for replacing an older file.
 */
#include "TimelineFixtures.h"
#include "XmlTree.h"

#include "export/TimelineRate.h"
#include "export/TimelineXmlWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

using Fixtures::readFile;
using Fixtures::workedExample;

// Renders and parses in one step. A parse problem is reported in the returned document's error
// rather than thrown, so callers check doc.error before walking the tree.
XmlDocument parsed(const TimelineDescription &d)
{
    return XmlDocument::parse(renderTimelineXml(d));
}

// "<track>|<id>|<start>-<end>|<name>" for every video clip, in document order.
QStringList videoClips(const XmlDocument &doc)
{
    QStringList out;
    const auto tracks = doc.videoTracks();
    // Tracks are numbered from k + 1, so the first video track reads as 1, as in the row
    // "1|clipitem-v1-base|0-450|Camera_01.mp4".
    for (int k = 0; k < tracks.size(); ++k) {
        // Only clip items found under track k are listed, so a track with no clips adds nothing
        // but still counts in videoTracks().
        for (const XmlNode *clip : tracks[k]->all(QStringLiteral("clipitem"))) {
            out.append(QStringLiteral("%1|%2|%3-%4|%5")
                           .arg(k + 1)
                           .arg(clip->attributes.value(QStringLiteral("id")), clip->value(QStringLiteral("start")),
                                clip->value(QStringLiteral("end")), clip->value(QStringLiteral("name"))));
        }
    }
    return out;
}

// "<owner clip id>:<linkclipref>/<mediatype>/<trackindex>/<clipindex>".
QStringList links(const XmlDocument &doc)
{
    QList<const XmlNode *> clips;
    // collect searches the whole tree, so audio clip items are gathered along with video ones and
    // the links of both appear in the result.
    doc.root->collect(QStringLiteral("clipitem"), clips);
    QStringList out;
    for (const XmlNode *clip : clips) {
        // Each link child gives one entry and a clip without links gives none, so an empty list
        // means the document holds no links at all.
        for (const XmlNode *link : clip->all(QStringLiteral("link"))) {
            out.append(QStringLiteral("%1:%2/%3/%4/%5")
                           .arg(clip->attributes.value(QStringLiteral("id")),
                                link->value(QStringLiteral("linkclipref")), link->value(QStringLiteral("mediatype")),
                                link->value(QStringLiteral("trackindex")), link->value(QStringLiteral("clipindex"))));
        }
    }
    return out;
}

} // namespace

class TimelineXmlTest : public QObject
{
    Q_OBJECT

private slots:
    void workedExampleMatchesTheHandWrittenDocument()
    {
        // An empty read would make every later comparison meaningless, so the test stops here if
        // the data file is missing.
        const QByteArray golden = readFile(QFINDTESTDATA("data/worked_example.xml"));
        QVERIFY(!golden.isEmpty());
        const QByteArray rendered = renderTimelineXml(workedExample());
        // The documents are compared line by line so that a failure names the first line that
        // differs instead of printing both documents whole.
        if (rendered != golden) {
            const QList<QByteArray> a = rendered.split('\n'), b = golden.split('\n');
            for (int i = 0; i < qMin(a.size(), b.size()); ++i)
                QCOMPARE(QString::fromUtf8(a[i]), QString::fromUtf8(b[i]));
            // The line count is checked after the loop, because one document can match the other
            // on every shared line and still have extra lines at its end.
            QCOMPARE(a.size(), b.size());
        }

        // The file written by writeTimelineXml must hold exactly the bytes renderTimelineXml
        // produces, and the same bytes as the hand-written document.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Interview_Take_01_Premiere.xml"));
        QVERIFY(writeTimelineXml(path, workedExample()));
        QCOMPARE(readFile(path), golden);
    }

    // The expected frame counts are the effective rate times the seconds, rounded to the nearest
    // frame: 59.94 for 10 s gives 599.4 and so 599, and 29.97 gives 299.7 and so 300. The rows
    // "0", "below one" and "10 ms at 30" expect the timebase instead, 30 frames. Rates of zero or
    // below one expect timebase 30, and 29.90 rounds to 30 without the NTSC flag.
    void derivedValues_data()
    {
        QTest::addColumn<double>("frameRate");
        QTest::addColumn<int>("timebase");
        QTest::addColumn<QString>("ntsc");
        QTest::addColumn<QString>("displayFormat");
        QTest::addColumn<double>("effectiveRate");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<qint64>("sequenceFrames");

        QTest::newRow("30") << 30.0 << 30 << "FALSE" << "NDF" << 30.0 << qint64(15000) << qint64(450);
        QTest::newRow("29.97") << 29.97 << 30 << "TRUE" << "DF" << 30000.0 / 1001.0 << qint64(10000) << qint64(300);
        QTest::newRow("59.94") << 59.94 << 60 << "TRUE" << "DF" << 60000.0 / 1001.0 << qint64(10000) << qint64(599);
        QTest::newRow("23.976") << 23.976 << 24 << "TRUE" << "NDF" << 24000.0 / 1001.0 << qint64(10000) << qint64(240);
        QTest::newRow("25") << 25.0 << 25 << "FALSE" << "NDF" << 25.0 << qint64(10000) << qint64(250);
        QTest::newRow("29.90") << 29.90 << 30 << "FALSE" << "NDF" << 29.90 << qint64(10000) << qint64(299);
        QTest::newRow("0") << 0.0 << 30 << "FALSE" << "NDF" << 0.0 << qint64(10000) << qint64(30);
        QTest::newRow("half rounds up") << 24.5 << 25 << "FALSE" << "NDF" << 24.5 << qint64(1000) << qint64(25);
        QTest::newRow("below one") << 0.4 << 30 << "FALSE" << "NDF" << 0.4 << qint64(1000) << qint64(30);
        QTest::newRow("10 ms at 30") << 30.0 << 30 << "FALSE" << "NDF" << 30.0 << qint64(10) << qint64(30);
    }

    void derivedValues()
    {
        QFETCH(double, frameRate);
        QFETCH(int, timebase);
        QFETCH(QString, ntsc);
        QFETCH(QString, displayFormat);
        QFETCH(double, effectiveRate);
        QFETCH(qint64, durationMs);
        QFETCH(qint64, sequenceFrames);

        const TimelineRate rate = TimelineRate::fromFrameRate(frameRate);
        QCOMPARE(rate.timebase, timebase);
        QCOMPARE(rate.ntscText(), ntsc);
        QCOMPARE(rate.displayFormat(), displayFormat);
        // The effective rates 30000/1001 and 60000/1001 have no exact binary form, so the check
        // uses a 1e-9 tolerance and prints 12 significant digits when it fails.
        QVERIFY2(qAbs(rate.effectiveRate - effectiveRate) < 1e-9, qPrintable(QString::number(rate.effectiveRate, 'g', 12)));
        QCOMPARE(rate.sequenceDuration(durationMs), sequenceFrames);

        // The same values land in every rate block and duration of the document.
        const XmlDocument doc = parsed(Fixtures::take(QStringLiteral("1 2"), QStringLiteral("1@0 2@100"), durationMs, frameRate));
        QVERIFY2(doc.error.isEmpty(), qPrintable(doc.error));
        QList<const XmlNode *> rates, durations;
        doc.root->collect(QStringLiteral("rate"), rates);
        doc.root->collect(QStringLiteral("duration"), durations);
        // The lower bounds on the counts keep the loops from passing with nothing in them if
        // collect finds no rate or duration element.
        QVERIFY(rates.size() > 5);
        for (const XmlNode *r : rates) {
            QCOMPARE(r->value(QStringLiteral("timebase")), QString::number(timebase));
            QCOMPARE(r->value(QStringLiteral("ntsc")), ntsc);
        }
        QVERIFY(durations.size() > 3);
        for (const XmlNode *duration : durations)
            QCOMPARE(duration->text, QString::number(sequenceFrames));
        QCOMPARE(doc.sequence()->at(QStringLiteral("timecode/displayformat"))->text, displayFormat);
        // The camera files' timecode counts the way the sequence's does.
        QList<const XmlNode *> fileFormats;
        // Camera files sit under the sequence's media/video, so the search is limited to that
        // subtree.
        doc.sequence()->at(QStringLiteral("media/video"))->collect(QStringLiteral("displayformat"), fileFormats);
        QVERIFY(!fileFormats.isEmpty());
        for (const XmlNode *format : fileFormats)
            QCOMPARE(format->text, displayFormat);
    }

    // The sequence and every camera file start at the take's start label,
    // string and frame naming the same label, so "sync by timecode" lines the
    // angles up and a reader that takes the frame starts where one that takes
    // the string does.
    void timecodeAgreesWithTheMedia_data()
    {
        // The frame column counts from midnight at the timebase. For example, 10:15:30:00 at 30 is
        // (10*3600 + 15*60 + 30) * 30 = 1107900. Drop-frame rows expect a semicolon before the
        // frames even when the input used a colon. An unreadable label and a frame number the rate
        // cannot hold, such as 29 at 25, both expect midnight and frame 0.
        QTest::addColumn<double>("frameRate");
        QTest::addColumn<QString>("startTimecode");
        QTest::addColumn<QString>("string");
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("displayFormat");

        QTest::newRow("30") << 30.0 << "10:15:30:00" << "10:15:30:00" << "1107900" << "NDF";
        QTest::newRow("30 with frames") << 30.0 << "10:15:30:15" << "10:15:30:15" << "1107915" << "NDF";
        QTest::newRow("25") << 25.0 << "09:00:00:24" << "09:00:00:24" << "810024" << "NDF";
        QTest::newRow("23.976") << 24000.0 / 1001.0 << "00:59:56:09" << "00:59:56:09" << "86313" << "NDF";
        QTest::newRow("29.97") << 30000.0 / 1001.0 << "10:00:00;01" << "10:00:00;01" << "1078921" << "DF";
        QTest::newRow("29.97 written with a colon") << 30000.0 / 1001.0 << "10:00:00:02" << "10:00:00;02" << "1078922" << "DF";
        QTest::newRow("59.94") << 60000.0 / 1001.0 << "13:37:42;10" << "13:37:42;10" << "2940786" << "DF";
        QTest::newRow("no timecode reads as midnight") << 30.0 << "soon" << "00:00:00:00" << "0" << "NDF";
        QTest::newRow("label the rate lacks") << 25.0 << "10:00:00:29" << "00:00:00:00" << "0" << "NDF";
    }

    void timecodeAgreesWithTheMedia()
    {
        QFETCH(double, frameRate);
        QFETCH(QString, startTimecode);
        QFETCH(QString, string);
        QFETCH(QString, frame);
        QFETCH(QString, displayFormat);

        // Three cameras give three camera files, which is where the count of four timecode
        // elements below comes from.
        TimelineDescription d = Fixtures::take(QStringLiteral("1 2 3"), QStringLiteral("1@0 2@1000 3@2000"), 3000, frameRate);
        d.startTimecode = startTimecode;
        const XmlDocument doc = parsed(d);
        QVERIFY2(doc.error.isEmpty(), qPrintable(doc.error));
        QList<const XmlNode *> timecodes;
        doc.root->collect(QStringLiteral("timecode"), timecodes);
        QCOMPARE(timecodes.size(), 4); // the sequence and three camera files
        for (const XmlNode *timecode : timecodes) {
            QCOMPARE(timecode->value(QStringLiteral("string")), string);
            QCOMPARE(timecode->value(QStringLiteral("frame")), frame);
            QCOMPARE(timecode->value(QStringLiteral("displayformat")), displayFormat);
        }
    }

    // Cut times are converted to frames, then each cut becomes a clip on its camera's track, named
    // after its 1-based place in the cut list. In the worked example, 5500 ms at 30 is frame 165
    // and 10000 ms is frame 300. In the "zero-frame cut" row, 1000 ms and 1010 ms both round to
    // frame 30, so cut 2 is dropped, and the later clip on track 2 is still numbered v2-0 but
    // named Cut 4.
    void videoTracksFollowTheCuts_data()
    {
        QTest::addColumn<QString>("cameras");
        QTest::addColumn<QString>("cuts");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<double>("frameRate");
        QTest::addColumn<int>("trackCount");
        QTest::addColumn<QStringList>("clips");

        QTest::newRow("worked example") << "1 2" << "1@0 2@5500 1@10000" << qint64(15000) << 30.0 << 2
            << QStringList{"1|clipitem-v1-base|0-450|Camera_01.mp4", "2|clipitem-v2-0|165-300|Cut 2 - Camera_02.mp4"};
        QTest::newRow("single cut to camera 2") << "1 2" << "2@0" << qint64(15000) << 30.0 << 2
            << QStringList{"1|clipitem-v1-base|0-450|Camera_01.mp4", "2|clipitem-v2-0|0-450|Cut 1 - Camera_02.mp4"};
        QTest::newRow("two consecutive cuts to one camera") << "1 2" << "1@0 2@1000 2@2000 1@3000" << qint64(4000) << 30.0 << 2
            << QStringList{"1|clipitem-v1-base|0-120|Camera_01.mp4", "2|clipitem-v2-0|30-60|Cut 2 - Camera_02.mp4",
                           "2|clipitem-v2-1|60-90|Cut 3 - Camera_02.mp4"};
        QTest::newRow("zero-frame cut uses no number") << "1 2 3" << "1@0 2@1000 3@1010 2@2000 1@3000" << qint64(4000) << 30.0 << 3
            << QStringList{"1|clipitem-v1-base|0-120|Camera_01.mp4", "2|clipitem-v2-0|60-90|Cut 4 - Camera_02.mp4",
                           "3|clipitem-v3-0|30-60|Cut 3 - Camera_03.mp4"};
        // With 30 fps the cuts at 5 ms and 10 ms both round to frame 0, so the cut to camera 2 has
        // no frames and only the base clip remains, spanning the 30-frame sequence.
        QTest::newRow("10 ms take") << "1 2" << "1@0 2@5" << qint64(10) << 30.0 << 2
            << QStringList{"1|clipitem-v1-base|0-30|Camera_01.mp4"};
        QTest::newRow("frame rate 0") << "1 2" << "1@0 2@5000" << qint64(10000) << 0.0 << 2
            << QStringList{"1|clipitem-v1-base|0-30|Camera_01.mp4"};
        // At 30000/1001 fps, 5000 ms is 149.85 frames and 10000 ms is 299.7, which round to 150
        // and 300.
        QTest::newRow("29.97") << "1 2" << "1@0 2@5000" << qint64(10000) << 29.97 << 2
            << QStringList{"1|clipitem-v1-base|0-300|Camera_01.mp4", "2|clipitem-v2-0|150-300|Cut 2 - Camera_02.mp4"};
        // Tracks follow channel order, not the order the cameras are listed in, so camera 3 lands
        // on track 2.
        QTest::newRow("cameras sorted by channel") << "3 1" << "1@0 3@1000" << qint64(2000) << 30.0 << 2
            << QStringList{"1|clipitem-v1-base|0-60|Camera_01.mp4", "2|clipitem-v2-0|30-60|Cut 2 - Camera_03.mp4"};
        // A camera with no cuts still gets its own empty track, which is why this row expects
        // three tracks and only two clips.
        QTest::newRow("camera never active") << "1 2 4" << "1@0 2@1000" << qint64(2000) << 30.0 << 3
            << QStringList{"1|clipitem-v1-base|0-60|Camera_01.mp4", "2|clipitem-v2-0|30-60|Cut 2 - Camera_02.mp4"};
        // A camera that recorded no file (its ISO box off) leaves a gap, not
        // another camera's picture.
        QTest::newRow("cut to a camera without file") << "1 2" << "1@0 3@1000 1@2000" << qint64(3000) << 30.0 << 2
            << QStringList{"1|clipitem-v1-base|0-30|Camera_01.mp4", "1|clipitem-v1-base-2|60-90|Camera_01.mp4"};
        // While a camera without a file is live, the base clip is absent. Here it starts at 1000
        // ms (frame 30) and ends at 2500 ms (frame 75), and cut 3 is cut short at 75 in the same
        // way.
        QTest::newRow("no file at the start and the end") << "1 2" << "3@0 1@1000 2@2000 3@2500" << qint64(3000) << 30.0 << 2
            << QStringList{"1|clipitem-v1-base|30-75|Camera_01.mp4", "2|clipitem-v2-0|60-75|Cut 3 - Camera_02.mp4"};
        QTest::newRow("no file for the whole take") << "1 2" << "3@0" << qint64(1000) << 30.0 << 2
            << QStringList{};
        // With no video sources, the cameras are taken from the cut channels, or channel 1 when
        // there are no cuts, and they are named Camera_CH<n>.
        QTest::newRow("no video, no cuts") << "" << "" << qint64(1000) << 30.0 << 1
            << QStringList{"1|clipitem-v1-base|0-30|Camera_CH1.mp4"};
        QTest::newRow("no video, cameras from the cuts") << "" << "3@0 2@1000" << qint64(2000) << 30.0 << 2
            << QStringList{"1|clipitem-v1-base|0-60|Camera_CH2.mp4", "2|clipitem-v2-0|0-30|Cut 1 - Camera_CH3.mp4"};
    }

    void videoTracksFollowTheCuts()
    {
        QFETCH(QString, cameras);
        QFETCH(QString, cuts);
        QFETCH(qint64, durationMs);
        QFETCH(double, frameRate);
        QFETCH(int, trackCount);
        QFETCH(QStringList, clips);

        const XmlDocument doc = parsed(Fixtures::take(cameras, cuts, durationMs, frameRate));
        QVERIFY2(doc.error.isEmpty(), qPrintable(doc.error));
        QCOMPARE(doc.videoTracks().size(), trackCount);
        QCOMPARE(videoClips(doc), clips);
        const auto tracks = doc.videoTracks();
        for (int k = 0; k < tracks.size(); ++k) {
            // Only the first video track is marked as targeted; every other track carries "0".
            QCOMPARE(tracks[k]->attributes.value(QStringLiteral("MZ.TrackTargeted")), k == 0 ? QStringLiteral("1") : QStringLiteral("0"));
            for (const XmlNode *clip : tracks[k]->all(QStringLiteral("clipitem"))) {
                // Each clip reads its source at the same frames it takes in the sequence, so in
                // and out must equal start and end.
                QCOMPARE(clip->value(QStringLiteral("in")), clip->value(QStringLiteral("start")));
                QCOMPARE(clip->value(QStringLiteral("out")), clip->value(QStringLiteral("end")));
            }
        }
    }

    // The first clip that uses a camera file holds the full file element, with name and media;
    // later clips of the same camera repeat only its id.
    void fileElementOnFirstUseThenReferences()
    {
        const XmlDocument doc = parsed(Fixtures::take(QStringLiteral("1 2"), QStringLiteral("1@0 2@1000 2@2000 1@3000"), 4000));
        const auto tracks = doc.videoTracks();
        const XmlNode *base = tracks[0]->child(QStringLiteral("clipitem"));
        QCOMPARE(base->value(QStringLiteral("masterclipid")), QStringLiteral("masterclip-clip-cam-1"));
        QCOMPARE(base->child(QStringLiteral("file"))->attributes.value(QStringLiteral("id")), QStringLiteral("file-clip-cam-1"));
        QCOMPARE(base->child(QStringLiteral("file"))->value(QStringLiteral("pathurl")),
                 QStringLiteral("file://localhost/takes/T/Take_01/Camera_01.mp4"));

        const auto cutClips = tracks[1]->all(QStringLiteral("clipitem"));
        QCOMPARE(cutClips.size(), 2);
        const XmlNode *first = cutClips[0]->child(QStringLiteral("file"));
        const XmlNode *second = cutClips[1]->child(QStringLiteral("file"));
        QCOMPARE(first->attributes.value(QStringLiteral("id")), QStringLiteral("file-clip-cam-2"));
        QCOMPARE(first->value(QStringLiteral("name")), QStringLiteral("Camera_02.mp4"));
        QVERIFY(first->child(QStringLiteral("media")));
        QCOMPARE(second->attributes.value(QStringLiteral("id")), QStringLiteral("file-clip-cam-2"));
        // A repeated file is a bare reference with no children at all.
        QVERIFY(second->children.isEmpty());
        // The raw text is checked as well, to pin the self-closing form and its eight-tab
        // indentation that the parsed tree cannot show.
        QVERIFY(renderTimelineXml(Fixtures::take(QStringLiteral("1 2"), QStringLiteral("1@0 2@1000 2@2000 1@3000"), 4000))
                    .contains("\t\t\t\t\t\t\t\t<file id=\"file-clip-cam-2\"/>\n"));
    }

    void fallbackEntriesAreNamedForTheirChannel()
    {
        // With no video sources, the entries are named Camera_CH<n> after the cut channels, here 2
        // and 3. The base clip takes the lowest channel, and paths are built in the take folder.
        const XmlDocument doc = parsed(Fixtures::take(QString(), QStringLiteral("2@0 3@1000"), 2000));
        const auto tracks = doc.videoTracks();
        QCOMPARE(tracks.size(), 2);
        const XmlNode *base = tracks[0]->child(QStringLiteral("clipitem"));
        QCOMPARE(base->value(QStringLiteral("masterclipid")), QStringLiteral("masterclip-Camera_CH2"));
        QCOMPARE(base->child(QStringLiteral("file"))->attributes.value(QStringLiteral("id")), QStringLiteral("file-Camera_CH2"));
        QCOMPARE(base->child(QStringLiteral("file"))->value(QStringLiteral("pathurl")),
                 QStringLiteral("file://localhost/takes/T/Take_01/Camera_CH2.mp4"));
        const XmlNode *cut = tracks[1]->child(QStringLiteral("clipitem"));
        QCOMPARE(cut->child(QStringLiteral("file"))->value(QStringLiteral("pathurl")),
                 QStringLiteral("file://localhost/takes/T/Take_01/Camera_CH3.mp4"));

        // With neither sources nor cuts, the single entry falls back to channel 1.
        const XmlDocument none = parsed(Fixtures::take(QString(), QString(), 1000));
        const XmlNode *only = none.videoTracks().at(0)->child(QStringLiteral("clipitem"));
        QCOMPARE(only->value(QStringLiteral("masterclipid")), QStringLiteral("masterclip-Camera_CH1"));
        QCOMPARE(only->child(QStringLiteral("file"))->value(QStringLiteral("pathurl")),
                 QStringLiteral("file://localhost/takes/T/Take_01/Camera_CH1.mp4"));
    }

    // Bindings are written "<audio channel>:<camera>". Links appear only when an audio channel is
    // bound to the camera of the base clip. The base clip then links its own video on track 1 and
    // the bound channel on audio track 2 or higher, because audio track 1 holds the master audio.
    // Bindings to camera 2 or to an unrecorded camera give no links.
    void audioLinks_data()
    {
        QTest::addColumn<QString>("cameras");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<QString>("bindings");
        QTest::addColumn<QStringList>("expected");

        const QString base = QStringLiteral("clipitem-v1-base");
        QTest::newRow("worked example") << "1 2" << "1" << "1:1"
            << QStringList{base + ":clipitem-v1-base/video/1/1", base + ":channel-audio-1/audio/2/1",
                           "channel-audio-1:clipitem-v1-base/video/1/1", "channel-audio-1:channel-audio-1/audio/2/1"};
        QTest::newRow("no audio") << "1 2" << "" << "" << QStringList{};
        QTest::newRow("audio 3 bound to camera 2") << "1 2" << "3" << "3:2" << QStringList{};
        QTest::newRow("bound to a camera not recorded") << "1 2" << "1" << "1:4" << QStringList{};
        QTest::newRow("unbound channel") << "1 2" << "1 2" << "2:1"
            << QStringList{base + ":clipitem-v1-base/video/1/1", base + ":channel-audio-2/audio/3/1",
                           "channel-audio-2:clipitem-v1-base/video/1/1", "channel-audio-2:channel-audio-2/audio/3/1"};
        // When two channels are bound to camera 1, the base clip keeps a link to the last one
        // only, while each channel clip still links itself and the base clip.
        QTest::newRow("two bound to camera 1, last wins on video") << "1 2" << "1 2" << "1:1 2:1"
            << QStringList{base + ":clipitem-v1-base/video/1/1", base + ":channel-audio-2/audio/3/1",
                           "channel-audio-1:clipitem-v1-base/video/1/1", "channel-audio-1:channel-audio-1/audio/2/1",
                           "channel-audio-2:clipitem-v1-base/video/1/1", "channel-audio-2:channel-audio-2/audio/3/1"};
        QTest::newRow("cameras 2 and 4, audio bound to 2") << "2 4" << "1" << "1:2"
            << QStringList{base + ":clipitem-v1-base/video/1/1", base + ":channel-audio-1/audio/2/1",
                           "channel-audio-1:clipitem-v1-base/video/1/1", "channel-audio-1:channel-audio-1/audio/2/1"};
    }

    void audioLinks()
    {
        QFETCH(QString, cameras);
        QFETCH(QString, audio);
        QFETCH(QString, bindings);
        QFETCH(QStringList, expected);

        // the take opens on the first camera recorded, then cuts to camera 2
        const QString cuts = QStringLiteral("%1@0 2@1000").arg(Fixtures::ids(cameras).first());
        TimelineDescription d = Fixtures::take(cameras, cuts, 3000);
        Fixtures::addAudio(d, audio, bindings);
        const XmlDocument doc = parsed(d);
        QVERIFY2(doc.error.isEmpty(), qPrintable(doc.error));
        QCOMPARE(links(doc), expected);

        const auto tracks = doc.audioTracks();
        // There is one master track plus one track for each audio source, in source order.
        QCOMPARE(tracks.size(), 1 + d.audioSources.size());
        QCOMPARE(tracks[0]->child(QStringLiteral("clipitem"))->attributes.value(QStringLiteral("id")), QStringLiteral("master-audio-1"));
        for (int i = 0; i < d.audioSources.size(); ++i) {
            const XmlNode *clip = tracks[i + 1]->child(QStringLiteral("clipitem"));
            QCOMPARE(clip->attributes.value(QStringLiteral("id")), QStringLiteral("channel-audio-%1").arg(i + 1));
            QCOMPARE(clip->child(QStringLiteral("file"))->attributes.value(QStringLiteral("id")),
                     QStringLiteral("file-channel-audio-%1").arg(i + 1));
            // The channel id is padded to two digits, so channel 3 is named Channel_03_Audio.wav.
            QCOMPARE(clip->value(QStringLiteral("name")),
                     QStringLiteral("Channel_%1_Audio.wav").arg(d.audioSources[i].channelId, 2, 10, QLatin1Char('0')));
        }
    }

    // Audio stays linked to the base clip only while that clip spans the take.
    void aGapUnlinksTheBaseClip()
    {
        // Camera 3 has no file, so the base clip is split in two. The split clip no longer spans
        // the take, and its audio links are left out.
        TimelineDescription d = Fixtures::take(QStringLiteral("1 2"), QStringLiteral("1@0 3@1000 1@2000"), 3000);
        Fixtures::addAudio(d, QStringLiteral("1"), QStringLiteral("1:1"));
        const XmlDocument doc = parsed(d);
        QVERIFY2(doc.error.isEmpty(), qPrintable(doc.error));
        QCOMPARE(links(doc), QStringList{});
        QCOMPARE(doc.videoTracks().at(0)->all(QStringLiteral("clipitem")).size(), 2);
    }

    void audioNamesWithoutPaths()
    {
        TimelineDescription d = Fixtures::take(QStringLiteral("1"), QStringLiteral("1@0"), 1000);
        d.masterAudioPath.clear();
        d.audioSources = {{3, QString()}};
        const XmlDocument doc = parsed(d);
        const auto tracks = doc.audioTracks();
        const XmlNode *master = tracks[0]->child(QStringLiteral("clipitem"));
        QCOMPARE(master->value(QStringLiteral("name")), QStringLiteral("MASTER_AUDIO.wav"));
        QCOMPARE(master->child(QStringLiteral("file"))->value(QStringLiteral("name")), QStringLiteral("MASTER_AUDIO.wav"));
        QCOMPARE(master->child(QStringLiteral("file"))->value(QStringLiteral("pathurl")), QStringLiteral("file://localhost/"));
        QCOMPARE(tracks[1]->child(QStringLiteral("clipitem"))->value(QStringLiteral("name")), QStringLiteral("CH3_AUDIO.wav"));
    }

    void namesAndPathsAreEscaped()
    {
        TimelineDescription d = Fixtures::take(QStringLiteral("1"), QStringLiteral("1@0"), 1000);
        // The names contain all four characters that escaped() replaces, so each entity form can
        // be checked in the output.
        d.projectName = QStringLiteral("Tom & Jerry <Live> \"Q\"");
        d.sequenceName = QStringLiteral("Tom & Jerry Take_01");
        d.videoSources[0].clipName = QStringLiteral("cam & one");
        d.videoSources[0].filePath = QStringLiteral("/takes/R&D Day/Take_01/Camera_01.mp4");
        const QByteArray text = renderTimelineXml(d);
        QVERIFY(text.contains("\t\t<name>Tom &amp; Jerry &lt;Live&gt; &quot;Q&quot;</name>\n"));
        QVERIFY(text.contains("\t\t\t\t<name>Tom &amp; Jerry Take_01</name>\n"));
        // Identifiers turn blanks into underscores and are then escaped like any text. The pathurl
        // encodes the blank as %20 but keeps the ampersand, which the XML writing then turns into
        // &amp;.
        QVERIFY(text.contains("<masterclipid>masterclip-cam_&amp;_one</masterclipid>"));
        QVERIFY(text.contains("<file id=\"file-cam_&amp;_one\">"));
        QVERIFY(text.contains("<pathurl>file://localhost/takes/R&amp;D%20Day/Take_01/Camera_01.mp4</pathurl>"));

        // Parsing the text back must return the raw names, which shows the escaping can be undone.
        const XmlDocument doc = XmlDocument::parse(text);
        QVERIFY2(doc.error.isEmpty(), qPrintable(doc.error));
        QCOMPARE(doc.root->at(QStringLiteral("project/name"))->text, d.projectName);
        QCOMPARE(doc.sequence()->value(QStringLiteral("name")), d.sequenceName);
    }

    void documentShape()
    {
        const QByteArray text = renderTimelineXml(workedExample());
        // The expected head is the declaration, the doctype and the root element, with no
        // byte-order mark, only LF line ends and a final newline after the closing tag.
        QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">\n"));
        QVERIFY(!text.startsWith("\xEF\xBB\xBF"));
        QVERIFY(text.endsWith("</xmeml>\n"));
        QVERIFY(!text.contains('\r'));
        const XmlDocument doc = XmlDocument::parse(text);
        QVERIFY2(doc.error.isEmpty(), qPrintable(doc.error));
        QCOMPARE(doc.doctypeName, QStringLiteral("xmeml"));
        QCOMPARE(doc.root->attributes.value(QStringLiteral("version")), QStringLiteral("4"));
        QCOMPARE(doc.sequence()->value(QStringLiteral("uuid")), QStringLiteral("1b0182ac-ed5c-4726-827d-374d3563326b"));
        QCOMPARE(doc.sequence()->at(QStringLiteral("timecode/string"))->text, QStringLiteral("10:15:30:00"));
    }

    // identifier differs from escaped only in turning blanks into underscores. The apostrophe is
    // left as it is by both, and empty text stays empty.
    void identifiersAndEscaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::addColumn<QString>("identifier");
        QTest::newRow("plain") << "clip-cam-1" << "clip-cam-1" << "clip-cam-1";
        QTest::newRow("blanks") << "my clip 2" << "my clip 2" << "my_clip_2";
        QTest::newRow("entities") << "a&b<c>\"d\"" << "a&amp;b&lt;c&gt;&quot;d&quot;" << "a&amp;b&lt;c&gt;&quot;d&quot;";
        QTest::newRow("apostrophe stays") << "Ana's" << "Ana's" << "Ana's";
        QTest::newRow("empty") << "" << "" << "";
    }

    void identifiersAndEscaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QFETCH(QString, identifier);
        QCOMPARE(TimelineXml::escaped(text), escaped);
        QCOMPARE(TimelineXml::identifier(text), identifier);
    }

    void pathUrls_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("linux absolute") << "/home/ana/Videos/Korvex/S/Take_01/Camera_01.mp4"
                                        << "file://localhost/home/ana/Videos/Korvex/S/Take_01/Camera_01.mp4";
        QTest::newRow("blank") << "/v/My Session/a.wav" << "file://localhost/v/My%20Session/a.wav";
        QTest::newRow("percent, hash, question") << "/v/100%/#1?.wav" << "file://localhost/v/100%25/%231%3F.wav";
        QTest::newRow("non-ASCII as UTF-8") << QString::fromUtf8("/v/Šuma/č.wav") << "file://localhost/v/%C5%A0uma/%C4%8D.wav";
        QTest::newRow("ampersand and colon stay") << "/v/R&D:1/a.wav" << "file://localhost/v/R&D:1/a.wav";
        QTest::newRow("cleaned") << "/v/x/../y//a.wav" << "file://localhost/v/y/a.wav";
        QTest::newRow("relative made absolute") << "rel/a.wav"
                                                << "file://localhost" + QDir::currentPath() + "/rel/a.wav";
        QTest::newRow("empty") << "" << "file://localhost/";
    }

    void pathUrls()
    {
        QFETCH(QString, path);
        QFETCH(QString, url);
        const QString actual = TimelineXml::pathUrl(path);
        QCOMPARE(actual, url);
        // Strict parsing confirms that the produced text is a valid URL whose host is localhost,
        // not only that it matches the table.
        const QUrl parsedUrl(actual, QUrl::StrictMode);
        QVERIFY2(parsedUrl.isValid(), qPrintable(parsedUrl.errorString()));
        QCOMPARE(parsedUrl.host(), QStringLiteral("localhost"));
    }

    void writeFailures()
    {
        QTemporaryDir dir;
        // The parent folder does not exist, so the write must report failure and leave no file
        // behind.
        const QString missing = dir.filePath(QStringLiteral("gone/x.xml"));
        QVERIFY(!writeTimelineXml(missing, workedExample()));
        QVERIFY(!QFile::exists(missing));

        // A full disk must not pass for a written timeline.
        if (QFile::exists(QStringLiteral("/dev/full")))
            QVERIFY(!writeTimelineXml(QStringLiteral("/dev/full"), workedExample()));

        // An older, longer file is replaced, not overwritten in place.
        const QString path = dir.filePath(QStringLiteral("x.xml"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // The old file is far longer than the rendered document. If it were written over
            // without being replaced, its trailing x bytes would remain and the comparison below
            // would fail.
            old.write(QByteArray(200000, 'x'));
        }
        QVERIFY(writeTimelineXml(path, workedExample()));
        QCOMPARE(readFile(path), renderTimelineXml(workedExample()));
    }
};

// Runs the tests with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TimelineXmlTest)
#include "tst_timeline_xml.moc"
