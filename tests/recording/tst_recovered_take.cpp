#include "../encoding/MediaProbe.h"
#include "app/recording/StartupRecovery.h"
#include "export/TimelineXmlWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// A program killed with SIGKILL in the middle of a take with two cameras and
// a few cuts, then recovery as the program's start-up runs it: the recovered
// take's timelines hold the cuts its journal held, up to the end of the
// shortest camera file, and every camera file decodes up to its last
// complete fragment. The test waits for what is on disk (cuts in the journal,
// fragments in the files), never for a fixed time.
namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The end of the last complete fragment (moof, then its whole mdat) of a
// file being written, and how many there are; read from the box headers only.
struct Fragments
{
    int complete = 0;
    qint64 end = 0;
};

Fragments completeFragments(const QString &path)
{
    Fragments f;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return f;
    const qint64 size = file.size();
    qint64 pos = 0;
    QByteArray previous;
    while (size - pos >= 8) {
        file.seek(pos);
        const QByteArray h = file.read(16);
        if (h.size() < 8)
            break;
        const auto *p = reinterpret_cast<const uchar *>(h.constData());
        qint64 boxSize = qint64(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]);
        if (boxSize == 1 && h.size() == 16) {
            boxSize = 0;
            for (int i = 8; i < 16; ++i)
                boxSize = boxSize << 8 | p[i];
        }
        if (boxSize < 8 || boxSize > size - pos)
            break;
        const QByteArray type = h.mid(4, 4);
        if (type == "mdat" && previous == "moof") {
            ++f.complete;
            f.end = pos + boxSize;
        }
        previous = type;
        pos += boxSize;
    }
    return f;
}

QJsonObject journalOf(const QString &takeFolder)
{
    return QJsonDocument::fromJson(readAll(takeFolder + "/take.json")).object();
}

} // namespace

class TestRecoveredTake : public QObject
{
    Q_OBJECT

private slots:
    void killedTakeIsRecoveredFromItsJournal()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.filePath("recordings");
        QProcess recorder;
        recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        recorder.start(qEnvironmentVariable("KORVEX_JOURNAL_RECORDER"), {root});
        QVERIFY2(recorder.waitForStarted(), "the recorder program must start");
        QVERIFY(QTest::qWaitFor([&] { return recorder.canReadLine() || recorder.state() != QProcess::Running; }, 60000));
        const QString line = QString::fromUtf8(recorder.readLine()).trimmed();
        QVERIFY2(line.startsWith("RECORDING "), qPrintable(line));
        const QString take = line.mid(10);
        const QStringList cameras{take + "/Camera_01.mp4", take + "/Camera_02.mp4"};

        // Four switches in the journal, and three complete fragments (six
        // seconds) in each camera file.
        const auto ready = [&] {
            if (journalOf(take).value("cuts").toArray().size() < 5)
                return false;
            for (const QString &camera : cameras) {
                if (completeFragments(camera).complete < 3)
                    return false;
            }
            return true;
        };
        QVERIFY2(QTest::qWaitFor(ready, 180000), qPrintable(QString::fromUtf8(journalOf(take).value("cuts").toVariant().toByteArray())));
        recorder.kill(); // SIGKILL: no stop, no finalizing, no timelines
        QVERIFY(recorder.waitForFinished());
        QCOMPARE(recorder.exitStatus(), QProcess::CrashExit);

        const QJsonObject journal = journalOf(take);
        QCOMPARE(journal.value("state").toString(), QStringLiteral("recording"));
        QMap<QString, QByteArray> killed;
        QMap<QString, qint64> completeEnd;
        for (const QString &camera : cameras) {
            killed.insert(camera, readAll(camera));
            completeEnd.insert(camera, completeFragments(camera).end);
        }
        QVERIFY(!QFileInfo::exists(take + "/Crash_Take_01_Premiere.xml"));

        // Start-up: recovery over the recording folder, off the GUI thread.
        StartupRecovery recovery(dir.filePath("manifest"));
        QSignalSpy finished(&recovery, &StartupRecovery::finished);
        QSignalSpy notices(&recovery, &StartupRecovery::takeRecoveryNotice);
        recovery.start(root);
        QVERIFY(recovery.isRunning());
        QVERIFY(finished.wait(120000));
        QCOMPARE(recovery.outcomes().size(), 1);
        const TakeRecoveryOutcome outcome = recovery.outcomes().first();
        QVERIFY2(outcome.recovered, qPrintable(outcome.notice()));
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices.first().first().toString().startsWith("Recovered take Crash/Take_01"),
                 qPrintable(notices.first().first().toString()));
        QCOMPARE(recovery.notices(), QStringList{notices.first().first().toString()});

        // Every camera file decodes up to its last complete fragment; what
        // came after it lies beside the file.
        int shortest = -1;
        for (const QString &camera : cameras) {
            const int frames = MediaProbe::frameCount(camera);
            QVERIFY2(frames >= 3 * 60, qPrintable(QString("%1: %2 frames").arg(camera).arg(frames)));
            shortest = shortest < 0 ? frames : std::min(shortest, frames);
            const QByteArray before = killed.value(camera);
            const qint64 end = completeEnd.value(camera);
            QCOMPARE(readAll(camera).mid(end).left(4).size(), 4); // the new movie box follows
            if (end < before.size())
                QCOMPARE(readAll(camera + ".partial"), before.mid(end));
            else
                QVERIFY(!QFileInfo::exists(camera + ".partial"));
            QCOMPARE(MediaProbe::videoSummary(camera).section(',', 0, 3), QString("h264,640,480,30/1"));
        }
        QCOMPARE(outcome.frames, int64_t(shortest));

        // The timelines hold the journal's cuts up to the end of the files.
        const int64_t durationMs = std::llround(double(shortest) * 1000.0 / 30.0);
        TimelineExportInput expected;
        expected.sessionName = "Crash";
        expected.recordingPath = root;
        expected.takeFolder = take;
        expected.videoFilePaths = {{1, cameras[0]}, {2, cameras[1]}};
        if (!journal.value("masterWav").toString().isEmpty())
            expected.masterWavPath = take + "/" + journal.value("masterWav").toString();
        const QJsonObject channelWavs = journal.value("channelWavs").toObject();
        for (auto it = channelWavs.begin(); it != channelWavs.end(); ++it)
            expected.audioFilePaths.insert(it.key().toInt(), take + "/" + it.value().toString());
        int journalCuts = 0;
        for (const QJsonValue &v : journal.value("cuts").toArray()) {
            const CutEntry cut{v.toObject().value("source").toInt(), v.toObject().value("offsetMs").toInteger()};
            ++journalCuts;
            if (cut.offsetMs < durationMs)
                expected.cuts.append(cut);
        }
        QVERIFY(expected.cuts.size() >= 5); // four switches within the first six seconds
        QCOMPARE(outcome.cuts + outcome.cutsDropped, journalCuts);
        expected.startTimecode = journal.value("start").toObject().value("timecode").toString();
        expected.durationMs = durationMs;
        expected.sequenceFps = 30.0;
        expected.sequenceWidth = 640;
        expected.sequenceHeight = 480;
        const QByteArray xml = renderTimelineXml(TimelineExporter::describe(expected));
        QCOMPARE(readAll(take + "/Crash_Take_01_Premiere.xml"), xml);
        QCOMPARE(readAll(take + "/Crash_Take_01_DaVinci.xml"), xml);
        QCOMPARE(journalOf(take).value("state").toString(), QStringLiteral("recovered"));

        // The next start finds nothing to do.
        StartupRecovery again(dir.filePath("manifest"));
        QSignalSpy againFinished(&again, &StartupRecovery::finished);
        again.start(root);
        QVERIFY(againFinished.wait(60000));
        QVERIFY(again.outcomes().isEmpty());
        QVERIFY(again.notices().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRecoveredTake)
#include "tst_recovered_take.moc"
