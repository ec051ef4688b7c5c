/*
 * Checks TimelineExporter end to end. It covers how names() derives output file names from the
 * session and take folder, how describe() turns a TimelineExportInput into a TimelineDescription,
 * and what exportTake writes. exportTake is expected to write two byte-identical XML timelines, an
 * EDL, an OTIO and an MLT document into the take folder. It then writes latest_take.json into the
 * manifest folder and reports each outcome in a TimelineExportResult. TakeOnDisk creates real
 * media files in a temporary root so the exporter sees a recorded take, and the failure tests
 * block single outputs to see which others still get written and when the previous manifest is
 * kept.
 */
#include "XmlTree.h"

#include "export/EdlWriter.h"
#include "export/MltWriter.h"
#include "export/OtioWriter.h"
#include "export/TimelineExporter.h"
#include "export/TimelineXmlWriter.h"
#include "platform/StandardLocations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a small placeholder file after creating its folders. QVERIFY returns from this helper
// only, so a failed open marks the test failed but does not stop the caller.
void touch(const QString &path, const QByteArray &content = "media")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A finished take on disk: cameras 2 and 4, channel 1 audio bound to none and
// channel 3 audio bound to camera 2, in <root>/Interview/Take_03.
struct TakeOnDisk
{
    QTemporaryDir root;
    QString takeFolder;
    TimelineExportInput input;

    explicit TakeOnDisk(const QString &session = QStringLiteral("Interview"), const QString &take = QStringLiteral("Take_03"))
    {
        // Builds the folder the tests expect: the trimmed session name, or a fixed dated folder
        // name when the session is blank.
        takeFolder = root.path() + QLatin1Char('/') + (session.trimmed().isEmpty() ? QStringLiteral("2024-01-01_10-00-00") : session.trimmed())
                     + QLatin1Char('/') + take;
        input.sessionName = session;
        input.recordingPath = root.path();
        input.masterWavPath = takeFolder + QStringLiteral("/Master_Audio_Output.wav");
        input.videoFilePaths = {{2, takeFolder + QStringLiteral("/Camera_02.mp4")}, {4, takeFolder + QStringLiteral("/Camera_04.mp4")}};
        input.audioFilePaths = {{1, takeFolder + QStringLiteral("/Channel_01_Audio.wav")},
                                {3, takeFolder + QStringLiteral("/Channel_03_Audio.wav")}};
        // Channel 1 is bound to 0, and channels 2 and 4 have no audio file, so describe() is
        // expected to keep only 3 -> 2.
        input.channelCameraLinks = {{1, 0}, {2, 1}, {3, 2}, {4, 4}};
        // At 30 fps these cuts fall on frames 0, 45 and 120, and the 6000 ms take ends at frame
        // 180.
        input.cuts = {{2, 0}, {4, 1500}, {2, 4000}};
        input.startTimecode = QStringLiteral("09:30:00:00");
        input.durationMs = 6000;
        touch(input.masterWavPath);
        for (const QString &path : input.videoFilePaths)
            touch(path);
        for (const QString &path : input.audioFilePaths)
            touch(path);
    }

    // Gives file names only, sorted, so the listing can be compared with a sorted expected list.
    QStringList files() const { return QDir(takeFolder).entryList(QDir::Files, QDir::Name); }
};

// Builds the exact manifest bytes: compact JSON with its keys in alphabetical order and the single
// EDL path inside an array. The paths are spliced in unescaped, so they must hold no character
// that JSON escapes.
QByteArray expectedManifest(const QString &recordingPath, const QString &session, qint64 timestamp, const QString &davinci,
                            const QString &edl, const QString &otio)
{
    return QByteArray("{\"edl_paths\":[\"") + edl.toUtf8() + "\"],\"otio_path\":\"" + otio.toUtf8()
           + "\",\"recording_path\":\"" + recordingPath.toUtf8() + "\",\"take_name\":\"" + session.toUtf8()
           + "\",\"timestamp\":" + QByteArray::number(timestamp) + ",\"xml_davinci_path\":\"" + davinci.toUtf8() + "\"}";
}

constexpr qint64 kNewYear2024 = 1704067200; // 2024-01-01 00:00:00 UTC

} // namespace

class TimelineExportTest : public QObject
{
    Q_OBJECT

private slots:
    void namesFromSessionAndTake_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("takeFolder");
        QTest::addColumn<QString>("premiere");
        QTest::addColumn<QString>("davinci");
        QTest::addColumn<QString>("sequence");

        QTest::newRow("Interview Take_03") << "Interview" << "/r/Interview/Take_03"
            << "/r/Interview/Take_03/Interview_Take_03_Premiere.xml" << "/r/Interview/Take_03/Interview_Take_03_DaVinci.xml"
            << "Interview Take_03";
        // An empty session name becomes Session in the file and sequence names, while the folder
        // is taken from the master file path whatever it is called.
        QTest::newRow("empty session, dated folder") << "" << "/r/2024-05-01_10-00-00/Take_01"
            << "/r/2024-05-01_10-00-00/Take_01/Session_Take_01_Premiere.xml"
            << "/r/2024-05-01_10-00-00/Take_01/Session_Take_01_DaVinci.xml" << "Session Take_01";
        QTest::newRow("blank session") << " \t " << "/r/x/Take_02"
            << "/r/x/Take_02/Session_Take_02_Premiere.xml" << "/r/x/Take_02/Session_Take_02_DaVinci.xml" << "Session Take_02";
        // The name is trimmed, but its inner blank is kept in both the file names and the sequence
        // name.
        QTest::newRow("trimmed") << "  My Show " << "/r/My Show/Take_10"
            << "/r/My Show/Take_10/My Show_Take_10_Premiere.xml" << "/r/My Show/Take_10/My Show_Take_10_DaVinci.xml"
            << "My Show Take_10";
    }

    void namesFromSessionAndTake()
    {
        QFETCH(QString, session);
        QFETCH(QString, takeFolder);
        QFETCH(QString, premiere);
        QFETCH(QString, davinci);
        QFETCH(QString, sequence);

        TimelineExportInput input;
        input.sessionName = session;
        // Only the master file path is set, so names() must take the take folder from that file's
        // parent.
        input.masterWavPath = takeFolder + QStringLiteral("/Master_Audio_Output.wav");
        const TimelineExportNames names = TimelineExporter::names(input);
        QCOMPARE(names.takeFolder, takeFolder);
        QCOMPARE(names.premierePath, premiere);
        QCOMPARE(names.davinciPath, davinci);
        const TimelineDescription d = TimelineExporter::describe(input);
        // The project name is expected to equal the session that names() resolved, so Session for
        // blank input.
        QCOMPARE(d.projectName, names.session);
        QCOMPARE(d.sequenceName, sequence);
        QCOMPARE(d.takeFolder, takeFolder);
    }

    void takeFolderWithoutMasterFile()
    {
        // No master file: the folder of the first camera, never the working directory.
        TimelineExportInput input;
        input.videoFilePaths = {{3, QStringLiteral("/r/S/Take_04/Camera_03.mp4")}};
        QCOMPARE(TimelineExporter::names(input).premierePath, QStringLiteral("/r/S/Take_04/Session_Take_04_Premiere.xml"));
        input.takeFolder = QStringLiteral("/r/S/Take_05");
        // An explicit takeFolder wins over the camera file's folder.
        QCOMPARE(TimelineExporter::names(input).davinciPath, QStringLiteral("/r/S/Take_05/Session_Take_05_DaVinci.xml"));
    }

    void descriptionFromTheTake()
    {
        TakeOnDisk take;
        const TimelineDescription d = TimelineExporter::describe(take.input);
        QCOMPARE(d.frameRate, 30.0);
        QCOMPARE(d.width, 1920);
        QCOMPARE(d.height, 1080);
        QCOMPARE(d.durationMs, qint64(6000));
        QCOMPARE(d.startTimecode, QStringLiteral("09:30:00:00"));
        QCOMPARE(d.masterAudioPath, take.input.masterWavPath);
        QCOMPARE(d.videoSources.size(), 2);
        QCOMPARE(d.videoSources[0].channelId, 2);
        QCOMPARE(d.videoSources[0].clipName, QStringLiteral("clip-cam-2"));
        QCOMPARE(d.videoSources[0].filePath, take.input.videoFilePaths.value(2));
        QCOMPARE(d.videoSources[1].clipName, QStringLiteral("clip-cam-4"));
        QCOMPARE(d.audioSources.size(), 2);
        QCOMPARE(d.audioSources[0].channelId, 1);
        QCOMPARE(d.audioSources[1].channelId, 3);
        // Binding 0 and bindings of channels without their own audio file stay out.
        QCOMPARE(d.audioCameraLinks, (QMap<int, int>{{3, 2}}));
        QCOMPARE(d.cuts, take.input.cuts);

        // Channels outside 1..4 are not part of a take.
        TimelineExportInput odd = take.input;
        odd.videoFilePaths.insert(7, QStringLiteral("/x/Camera_07.mp4"));
        odd.audioFilePaths.insert(0, QStringLiteral("/x/Channel_00_Audio.wav"));
        QCOMPARE(TimelineExporter::describe(odd).videoSources.size(), 2);
        QCOMPARE(TimelineExporter::describe(odd).audioSources.size(), 2);
    }

    void exportWritesBothTimelinesAndTheManifest()
    {
        TakeOnDisk take;
        const QStringList before = take.files();
        // This folder does not exist yet; exportTake has to create it.
        const QString manifestFolder = take.root.filePath(QStringLiteral("appdata/Korvex/Korvex"));
        TimelineExporter exporter(manifestFolder);
        // A fixed clock makes the manifest timestamp predictable.
        exporter.setClock([] { return kNewYear2024; });

        const QString premiere = take.takeFolder + QStringLiteral("/Interview_Take_03_Premiere.xml");
        const QString davinci = take.takeFolder + QStringLiteral("/Interview_Take_03_DaVinci.xml");
        // Each successful write must log this message with its exact path; a message that was
        // registered here but never logged also fails the test.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("[ApplicationManager] Successfully exported Premiere XML to: \"%1\"").arg(premiere)));
        const QString edl = take.takeFolder + QStringLiteral("/Interview_Take_03.edl");
        const QString otio = take.takeFolder + QStringLiteral("/Interview_Take_03.otio");
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("[ApplicationManager] Successfully exported DaVinci Resolve XML to: \"%1\"").arg(davinci)));
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("[ApplicationManager] Successfully exported EDL to: \"%1\"").arg(edl)));
        const QString mlt = take.takeFolder + QStringLiteral("/Interview_Take_03.mlt");
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("[ApplicationManager] Successfully exported OpenTimelineIO to: \"%1\"").arg(otio)));
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("[ApplicationManager] Successfully exported MLT project to: \"%1\"").arg(mlt)));
        // Any warning at all fails the test, so a failed write cannot go unnoticed.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

        const TimelineExportResult result = exporter.exportTake(take.input);
        // Master and camera files exist on disk, so the take counts as recorded.
        QVERIFY(result.hadRecordedFiles);
        QVERIFY(result.premiereWritten);
        QVERIFY(result.davinciWritten);
        QVERIFY(result.manifestWritten);
        QCOMPARE(result.premierePath, premiere);
        QCOMPARE(result.davinciPath, davinci);
        QVERIFY(result.edlWritten);
        QCOMPARE(result.edlPaths, QStringList{edl});
        QVERIFY(result.otioWritten);
        QCOMPARE(result.otioPath, otio);

        // The timelines, nothing else, in the take folder; one xmeml document twice.
        QStringList expectedFiles = before;
        expectedFiles << QStringLiteral("Interview_Take_03_DaVinci.xml") << QStringLiteral("Interview_Take_03_Premiere.xml")
                      << QStringLiteral("Interview_Take_03.edl") << QStringLiteral("Interview_Take_03.otio")
                      << QStringLiteral("Interview_Take_03.mlt");
        expectedFiles.sort();
        // The take folder keeps its media and gains exactly the five timelines.
        QCOMPARE(take.files(), expectedFiles);
        const QByteArray document = readFile(premiere);
        QCOMPARE(readFile(davinci), document);
        // Both XML files hold the same bytes, and those bytes equal renderTimelineXml of
        // describe(), so the export adds nothing beyond that rendering.
        QCOMPARE(document, renderTimelineXml(TimelineExporter::describe(take.input)));

        const XmlDocument doc = XmlDocument::parse(document);
        QVERIFY2(doc.error.isEmpty(), qPrintable(doc.error));
        QCOMPARE(doc.root->at(QStringLiteral("project/name"))->text, QStringLiteral("Interview"));
        QCOMPARE(doc.sequence()->value(QStringLiteral("name")), QStringLiteral("Interview Take_03"));
        const auto tracks = doc.videoTracks();
        QCOMPARE(tracks.size(), 2);
        QCOMPARE(tracks[0]->at(QStringLiteral("clipitem/masterclipid"))->text, QStringLiteral("masterclip-clip-cam-2"));
        // The second video track is camera 4: its clip starts at the 1500 ms cut, frame 45, and
        // ends at the cut back at 4000 ms, frame 120.
        QCOMPARE(tracks[1]->at(QStringLiteral("clipitem/start"))->text, QStringLiteral("45"));
        QCOMPARE(tracks[1]->at(QStringLiteral("clipitem/end"))->text, QStringLiteral("120"));
        QCOMPARE(doc.audioTracks().size(), 3);
        // The EDL and OTIO documents of the same take, starting at its start timecode.
        QCOMPARE(readFile(edl), Edl::render(TimelineExporter::describe(take.input)).first());
        // Event 001 is camera 2 from the start timecode for 45 frames, which ends at 09:30:01:15.
        QVERIFY(readFile(edl).contains("001  CAM02    V     C        09:30:00:00 09:30:01:15"));
        QCOMPARE(readFile(otio), Otio::render(TimelineExporter::describe(take.input)));
        QVERIFY(result.mltWritten);
        QCOMPARE(readFile(mlt), Mlt::render(TimelineExporter::describe(take.input)));

        // Only the manifest in the data folder: compact, keys sorted.
        QCOMPARE(QDir(manifestFolder).entryList(QDir::Files), QStringList{QStringLiteral("latest_take.json")});
        // The manifest folder holds nothing but latest_take.json, and its bytes match
        // expectedManifest exactly.
        QCOMPARE(readFile(manifestFolder + QStringLiteral("/latest_take.json")),
                 expectedManifest(take.root.path(), QStringLiteral("Interview"), kNewYear2024, davinci, edl, otio));
    }

    void manifestInThePerUserDataFolder()
    {
        // An empty session makes the files Session_*, while the folder comes from TakeOnDisk's
        // fallback name.
        TakeOnDisk take(QString(), QStringLiteral("Take_01"));
        const QString folder = StandardLocations::applicationDataFolder();
        QVERIFY(folder.endsWith(QStringLiteral("/Korvex/Korvex")));
        // The per-user folder is emptied first so that any manifest found afterwards comes from
        // this export.
        QDir(folder).removeRecursively();
        TimelineExporter exporter;
        // A default-constructed exporter writes to the application data folder.
        QCOMPARE(exporter.manifestFolder(), folder);

        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const TimelineExportResult result = exporter.exportTake(take.input);
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QVERIFY(result.manifestWritten);
        QVERIFY(take.files().contains(QStringLiteral("Session_Take_01_Premiere.xml")));
        QVERIFY(take.files().contains(QStringLiteral("Session_Take_01_DaVinci.xml")));

        const QJsonObject manifest = QJsonDocument::fromJson(readFile(folder + QStringLiteral("/latest_take.json"))).object();
        QCOMPARE(manifest.keys(),
                 (QStringList{"edl_paths", "otio_path", "recording_path", "take_name", "timestamp", "xml_davinci_path"}));
        QCOMPARE(manifest.value(QStringLiteral("take_name")).toString(), QStringLiteral("Session"));
        QCOMPARE(manifest.value(QStringLiteral("recording_path")).toString(), take.root.path());
        QCOMPARE(manifest.value(QStringLiteral("xml_davinci_path")).toString(), result.davinciPath);
        // QJsonValue holds every number as a double; toInteger reads it back as whole seconds.
        QVERIFY(manifest.value(QStringLiteral("timestamp")).isDouble());
        const qint64 timestamp = manifest.value(QStringLiteral("timestamp")).toInteger();
        // Without a fixed clock the timestamp is the current time in seconds, bracketed by
        // readings taken just before and just after the export.
        QVERIFY(timestamp >= before && timestamp <= after);
    }

    // A take that recorded its program names the file in the manifest; the
    // timelines stay those of the camera files.
    void manifestNamesTheProgramFile()
    {
        TakeOnDisk take;
        // The XML is rendered before a program file is set, so the final comparison shows that the
        // program file leaves the timeline unchanged.
        const QByteArray timeline = renderTimelineXml(TimelineExporter::describe(take.input));
        take.input.programFilePath = take.takeFolder + QStringLiteral("/Program.mp4");
        touch(take.input.programFilePath);
        QTemporaryDir data;
        TimelineExporter exporter(data.path());
        const TimelineExportResult result = exporter.exportTake(take.input);
        QVERIFY(result.manifestWritten);
        const QJsonObject manifest = QJsonDocument::fromJson(readFile(data.filePath(QStringLiteral("latest_take.json")))).object();
        // Without a program file the manifest has no program_path, as the exact comparison with
        // expectedManifest in the full export test shows.
        QCOMPARE(manifest.value(QStringLiteral("program_path")).toString(), take.input.programFilePath);
        QCOMPARE(readFile(result.davinciPath), timeline);
    }

    void nothingRecorded()
    {
        QTemporaryDir dir;
        TimelineExportInput input;
        input.recordingPath = dir.path();
        // Audio alone, without a master or camera file, does not count as a recorded take.
        input.audioFilePaths = {{1, dir.filePath(QStringLiteral("Channel_01_Audio.wav"))}};
        input.cuts = {{1, 0}};
        TimelineExporter exporter(dir.filePath(QStringLiteral("data")));
        QTest::ignoreMessage(QtDebugMsg, "[ApplicationManager] No recorded files to export to XML.");
        const TimelineExportResult result = exporter.exportTake(input);
        QVERIFY(!result.hadRecordedFiles);
        QVERIFY(!result.premiereWritten && !result.davinciWritten && !result.manifestWritten);
        // Nothing is created, not even the manifest folder inside dir.
        QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    void davinciFailsWhilePremiereSucceeds()
    {
        TakeOnDisk take;
        const QString manifestFolder = take.root.filePath(QStringLiteral("data"));
        touch(manifestFolder + QStringLiteral("/latest_take.json"), "previous take");
        const QString davinci = take.takeFolder + QStringLiteral("/Interview_Take_03_DaVinci.xml");
        QVERIFY(QDir().mkpath(davinci)); // a folder in the way: the file cannot be opened

        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[ApplicationManager\\] Successfully exported Premiere XML to: \".*_Premiere.xml\"$")));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("[ApplicationManager] Failed to export DaVinci Resolve XML to: \"%1\"").arg(davinci)));
        const TimelineExportResult result = TimelineExporter(manifestFolder).exportTake(take.input);
        QVERIFY(result.premiereWritten);
        QVERIFY(!result.davinciWritten);
        // With one XML file missing the manifest is not written, and the earlier latest_take.json
        // keeps its content.
        QVERIFY(!result.manifestWritten);
        // The other editors' timelines do not depend on the DaVinci file.
        QVERIFY(result.edlWritten && QFile::exists(result.edlPaths.value(0)));
        QVERIFY(result.otioWritten && QFile::exists(result.otioPath));
        QCOMPARE(readFile(manifestFolder + QStringLiteral("/latest_take.json")), QByteArray("previous take"));
    }

    void takeFolderGone()
    {
        TakeOnDisk take;
        // With the take folder gone every timeline fails, and the exporter recreates neither that
        // folder nor the manifest folder.
        QDir(take.takeFolder).removeRecursively();
        const QString manifestFolder = take.root.filePath(QStringLiteral("data"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[ApplicationManager\\] Failed to export Premiere XML to: ")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[ApplicationManager\\] Failed to export DaVinci Resolve XML to: ")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[ApplicationManager\\] Failed to export EDL to: .*Interview_Take_03.edl")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[ApplicationManager\\] Failed to export OpenTimelineIO to: .*Interview_Take_03.otio")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[ApplicationManager\\] Failed to export MLT project to: .*Interview_Take_03.mlt")));
        const TimelineExportResult result = TimelineExporter(manifestFolder).exportTake(take.input);
        QVERIFY(result.hadRecordedFiles);
        QVERIFY(!result.premiereWritten && !result.davinciWritten && !result.manifestWritten);
        QVERIFY(!result.edlWritten && result.edlPaths.isEmpty() && !result.otioWritten && !result.mltWritten);
        QVERIFY(!QFileInfo::exists(manifestFolder));
        QVERIFY(!QFileInfo::exists(take.takeFolder));
    }

    void manifestFolderCannotBeCreated()
    {
        TakeOnDisk take;
        const QString blocker = take.root.filePath(QStringLiteral("blocker"));
        // A plain file where a folder is needed makes the manifest folder impossible to create,
        // while the timelines in the take folder are still written.
        touch(blocker);
        const TimelineExportResult result = TimelineExporter(blocker + QStringLiteral("/Korvex/Korvex")).exportTake(take.input);
        QVERIFY(result.premiereWritten && result.davinciWritten);
        QVERIFY(!result.manifestWritten);
        QVERIFY(QFileInfo::exists(result.davinciPath));
    }

    void reExportOverwrites()
    {
        // The manager's generateTimeline() runs the same export again with 10000 ms.
        TakeOnDisk take;
        TimelineExporter exporter(take.root.filePath(QStringLiteral("data")));
        exporter.setClock([] { return kNewYear2024; });
        QVERIFY(exporter.exportTake(take.input).davinciWritten);
        // Same exporter and same take folder, so the second run overwrites the files of the first.
        take.input.durationMs = 10000;
        exporter.setClock([] { return kNewYear2024 + 60; });
        const TimelineExportResult again = exporter.exportTake(take.input);
        QVERIFY(again.premiereWritten && again.davinciWritten && again.manifestWritten);
        const XmlDocument doc = XmlDocument::parse(readFile(again.premierePath));
        // 10000 ms at 30 fps is 300 frames.
        QCOMPARE(doc.sequence()->value(QStringLiteral("duration")), QStringLiteral("300"));
        // kNewYear2024 + 60 is 1704067260, so the manifest carries the second run's time.
        QVERIFY(readFile(take.root.filePath(QStringLiteral("data/latest_take.json"))).contains("\"timestamp\":1704067260,"));
    }
};

QTEST_GUILESS_MAIN(TimelineExportTest)
#include "tst_timeline_export.moc"
