// Disk safety of a take with a scripted free space and scripted writers (no
// real disk): a take that would not last five minutes does not start and
// says why; a running one shows its time left, warns once at five minutes
// and stops itself through the normal stop at the floor; a file that cannot
// be written stops it at once and the notice names the file.
#include "TakeDoubles.h"
#include "app/recording/DiskBudget.h"
#include "app/recording/RecordingSession.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kTickMs = 20;

// One camera (channel 1) that delivers nothing, the master WAV that "opens"
// without a file, and the take's bytes and free space as the test scripts
// them: the audio side writes audioRate bytes per second of take, and the
// disk loses what the take writes.
struct DiskRig
{
    QTemporaryDir dir;
    int64_t mono = 9'000'000'000'000;
    std::shared_ptr<ScriptedCamera> camera = std::make_shared<ScriptedCamera>(64, 36);
    std::shared_ptr<RecordingEncoder> encoder;
    TakeParameters params;
    std::optional<int64_t> freeAtStart = int64_t(1) << 50;
    int64_t audioRate = 0; // bytes per second of take
    int64_t startNs = -1;
    QString audioFailure;        // what the audio side reports while the take runs
    QString audioFailureAtStop;  // what its stop reports
    int stopAudioCalls = 0;
    int startAudioCalls = 0;
    QList<TimelineExportInput> exports;
    QStringList asked; // the folders whose free space was asked
    std::unique_ptr<RecordingSession> session;

    DiskRig()
    {
        params.recordingPath = dir.filePath("rec");
        params.activeSessionName = "Disk";
        TakeCollaborators c;
        c.parameters = [this] { return params; };
        c.liveCamera = [this](int id) -> std::shared_ptr<ISource> { return id == 1 ? camera : nullptr; };
        c.makeEncoder = [this](int) -> std::shared_ptr<IEncoder> {
            encoder = std::make_shared<RecordingEncoder>();
            return encoder;
        };
        c.startAudio = [this](const QString &folder, int64_t start, const BroadcastWavLabels &) {
            ++startAudioCalls;
            startNs = start;
            TakeAudioFiles files;
            files.masterPath = folder + "/Master_Audio_Output.wav";
            files.masterOpened = true;
            return files;
        };
        c.stopAudio = [this](int64_t) {
            ++stopAudioCalls;
            TakeAudioFiles files;
            files.writeError = audioFailureAtStop;
            return files;
        };
        c.audioBytesWritten = [this] { return audioBytes(); };
        c.audioFileCount = [] { return 1; };
        c.audioWriteError = [this] { return audioFailure; };
        c.freeBytes = [this](const QString &folder) -> std::optional<int64_t> {
            asked << folder;
            if (!freeAtStart)
                return std::nullopt;
            return *freeAtStart - (startNs < 0 ? 0 : audioBytes());
        };
        c.exportTake = [this](const TimelineExportInput &in) { exports.append(in); };
        c.monotonicNs = [this] { return mono; };
        c.localNow = [] { return QDateTime(QDate(2026, 5, 1), QTime(9, 0)); };
        session = std::make_unique<RecordingSession>(std::move(c));
        session->setEndFrameWait(std::chrono::milliseconds(0));
    }

    int64_t audioBytes() const
    {
        if (startNs < 0 || !session || !session->isRecording())
            return 0;
        return int64_t(double(mono - startNs) / 1e9 * double(audioRate));
    }

    // What the take estimates: the default CBR 16000 kbps camera and the master.
    static int64_t estimate() { return int64_t(2'060'000 + 192'000); }

    // Runs the take's clock for `ms`, one tick every kTickMs, until it stops.
    void run(int64_t ms)
    {
        for (int64_t done = 0; done < ms && session->isRecording(); done += kTickMs) {
            mono += kTickMs * kMs;
            session->updateTimecode();
        }
    }
    double elapsedSeconds() const { return double(mono - startNs) / 1e9; }
};

} // namespace

class TakeDiskSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    // Five minutes at the estimate plus the floor, to the byte.
    void startNeedsFiveMinutes_data()
    {
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<bool>("starts");
        const int64_t need = 300 * DiskRig::estimate() + 500'000'000;
        QTest::newRow("exactly enough") << qint64(need) << true;
        QTest::newRow("a byte short") << qint64(need - 1) << false;
        QTest::newRow("a full disk") << qint64(0) << false;
    }

    void startNeedsFiveMinutes()
    {
        QFETCH(qint64, freeBytes);
        QFETCH(bool, starts);
        DiskRig rig;
        rig.freeAtStart = freeBytes;
        QSignalSpy notices(rig.session.get(), &RecordingSession::recordingNotice);
        LogCapture log;
        QCOMPARE(rig.session->startRecording(), starts);
        QCOMPARE(rig.session->isRecording(), starts);
        // The take's own folder was asked: a disk mounted inside the recording folder counts.
        QVERIFY(!rig.asked.isEmpty());
        QVERIFY2(rig.asked.first().startsWith(rig.params.recordingPath + "/Disk/Take_"), qPrintable(rig.asked.first()));
        if (starts) {
            QCOMPARE(notices.count(), 0);
            QCOMPARE(rig.session->diskSecondsLeft(), 300.0);
            QCOMPARE(rig.session->diskFreeBytes(), freeBytes);
            rig.session->stopRecording();
            QCOMPARE(rig.session->diskSecondsLeft(), -1.0);
            return;
        }
        QCOMPARE(notices.count(), 1);
        const QString notice = notices.first().first().toString();
        QVERIFY2(notice.startsWith("Recording did not start: not enough free space in " + rig.params.recordingPath + ": "),
                 qPrintable(notice));
        QVERIFY2(notice.contains("a take needs about 1.2 GB for 5 minutes (500 MB stay free)"), qPrintable(notice));
        QCOMPARE(rig.session->lastRecordingNotice(), notice);
        QVERIFY(log.lines().contains("[ApplicationManager] " + notice));
        // Nothing was opened and no take number was used up.
        QCOMPARE(rig.startAudioCalls, 0);
        QVERIFY(!rig.encoder);
        QVERIFY(QDir(rig.params.recordingPath + "/Disk").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        QCOMPARE(rig.session->diskSecondsLeft(), -1.0);
    }

    // The take writes faster than estimated: once measured (after 10 s), the
    // time left follows what really goes to disk; the warning comes once at
    // five minutes left, the stop at the floor (500 MB, or a minute of
    // writing when that is more), through the normal stop.
    void warnsThenStopsAtTheFloor_data()
    {
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<qint64>("freeBytes");
        QTest::addColumn<double>("warnAt");
        QTest::addColumn<double>("stopAt");
        // 1 MB/s on 1.2 GB (enough for the estimate's five minutes): floor
        // 500 MB; 300 s left at 800 MB free, the floor at 500 MB.
        QTest::newRow("500 MB floor") << qint64(1'000'000) << qint64(1'200'000'000) << 400.0 << 700.0;
        // 20 MB/s on 9 GB: a minute is 1.2 GB; 300 s left at 7.2 GB free.
        QTest::newRow("a minute's floor") << qint64(20'000'000) << qint64(9'000'000'000) << 90.0 << 390.0;
    }

    void warnsThenStopsAtTheFloor()
    {
        QFETCH(qint64, rate);
        QFETCH(qint64, freeBytes);
        QFETCH(double, warnAt);
        QFETCH(double, stopAt);
        DiskRig rig;
        rig.freeAtStart = freeBytes;
        rig.audioRate = rate;
        QSignalSpy notices(rig.session.get(), &RecordingSession::recordingNotice);
        QSignalSpy disk(rig.session.get(), &RecordingSession::diskSpaceChanged);
        LogCapture log;
        QVERIFY(rig.session->startRecording());

        // Runs until the warning, within one check (1 s) of its due time.
        double left = rig.session->diskSecondsLeft();
        while (notices.isEmpty() && rig.session->isRecording()) {
            rig.run(1000);
            if (rig.elapsedSeconds() > 11.0) {
                // measured: the time left only falls
                QVERIFY(rig.session->diskSecondsLeft() <= left);
            }
            left = rig.session->diskSecondsLeft();
        }
        QVERIFY(rig.session->isRecording());
        QVERIFY2(std::abs(rig.elapsedSeconds() - warnAt) <= 1.05, qPrintable(QString::number(rig.elapsedSeconds())));
        QCOMPARE(notices.count(), 1);
        const QString warning = notices.first().first().toString();
        QVERIFY2(warning.startsWith("Disk almost full: about 5 min of recording left in " + rig.params.recordingPath),
                 qPrintable(warning));
        QVERIFY(log.lines().contains("[ApplicationManager] " + warning));
        QCOMPARE(rig.session->recordingWarning(), QString("Disk almost full"));
        QVERIFY(rig.session->diskSecondsLeft() <= 300.0 && rig.session->diskSecondsLeft() > 298.0);
        QVERIFY(disk.count() > int(warnAt) - 12); // once a second, at least while measured

        // On to the floor: no second warning, then the take stops itself.
        rig.run(int64_t((stopAt - warnAt) * 1000) + 3000);
        QVERIFY(!rig.session->isRecording());
        QVERIFY2(std::abs(rig.elapsedSeconds() - stopAt) <= 1.05, qPrintable(QString::number(rig.elapsedSeconds())));
        QCOMPARE(notices.count(), 2);
        const QString stopped = notices.last().first().toString();
        QVERIFY2(stopped.startsWith("Recording stopped: the disk is almost full ("), qPrintable(stopped));
        QVERIFY2(stopped.endsWith(" free in " + rig.params.recordingPath + "); every file of the take is complete"),
                 qPrintable(stopped));
        QCOMPARE(rig.session->lastRecordingNotice(), stopped);
        // The normal stop: the encoder stopped, the audio completed, the timelines written.
        QCOMPARE(rig.encoder->stops, 1);
        QCOMPARE(rig.stopAudioCalls, 1);
        QCOMPARE(rig.exports.size(), 1);
        QVERIFY(rig.exports.first().durationMs >= int64_t(stopAt * 1000) - 1100);
        QCOMPARE(rig.session->recordingWarning(), QString());
        QCOMPARE(rig.session->diskSecondsLeft(), -1.0);
        QVERIFY(log.lines().filter("Stopping the take: the disk is almost full").size() == 1);
    }

    // A file that cannot be written ends the take on the next tick, and the
    // notice names it; a file that fails only while being completed makes
    // the take "incomplete" instead of a quiet success.
    void writeErrorStopsTheTake_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("camera file") << "camera"
                                     << "Recording stopped: cannot write %1/Camera_01.mp4: writing a frame: No space "
                                        "left on device; the files keep what was written before";
        // (the program file's encoder is the take's last one made, so the rig's)
        QTest::newRow("program file") << "program"
                                      << "Recording stopped: cannot write %1/Program.mp4: writing a frame: No space "
                                         "left on device; the files keep what was written before";
        QTest::newRow("WAV file") << "audio"
                                  << "Recording stopped: cannot write %1/Master_Audio_Output.wav: Input/output error; "
                                     "the files keep what was written before";
        QTest::newRow("camera file at its completion")
            << "camera at stop" << "The take is incomplete: cannot write %1/Camera_01.mp4: completing the file: No space left on device";
        QTest::newRow("WAV file at its completion")
            << "audio at stop" << "The take is incomplete: cannot write %1/Master_Audio_Output.wav: No space left on device";
    }

    void writeErrorStopsTheTake()
    {
        QFETCH(QString, source);
        QFETCH(QString, expected);
        DiskRig rig;
        rig.audioRate = 192'000;
        rig.params.quality.programRecording = source == "program";
        QSignalSpy notices(rig.session.get(), &RecordingSession::recordingNotice);
        QVERIFY(rig.session->startRecording());
        const QString take = rig.session->takeFolder();
        rig.run(3000);
        QVERIFY(rig.session->isRecording());
        if (source == "camera" || source == "program") {
            rig.encoder->fail("writing a frame: No space left on device");
        } else if (source == "audio") {
            rig.audioFailure = take + "/Master_Audio_Output.wav: Input/output error";
        } else if (source == "camera at stop") {
            rig.encoder->failureAtStop = "completing the file: No space left on device";
        } else {
            rig.audioFailureAtStop = take + "/Master_Audio_Output.wav: No space left on device";
        }
        const bool atStop = source.endsWith("at stop");
        rig.run(kTickMs);
        QCOMPARE(rig.session->isRecording(), atStop);
        if (atStop)
            rig.session->stopRecording();
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), expected.arg(take));
        QCOMPARE(rig.session->lastRecordingNotice(), expected.arg(take));
        // Stopped through the normal stop: everything completed as far as it goes, timelines written.
        QCOMPARE(rig.encoder->stops, 1);
        QCOMPARE(rig.stopAudioCalls, 1);
        QCOMPARE(rig.exports.size(), 1);
        // The next take starts clean.
        rig.audioFailure.clear();
        rig.audioFailureAtStop.clear();
        QVERIFY(rig.session->startRecording());
        QCOMPARE(rig.session->lastRecordingNotice(), QString());
        rig.run(kTickMs);
        QVERIFY(rig.session->isRecording());
        rig.session->stopRecording();
        QCOMPARE(notices.count(), 1);
    }

    // A folder whose free space cannot be asked: the take runs (the writers
    // still stop it on a failed write), says so in the log and shows no time.
    void unknownFreeSpaceRecordsWithoutTheCheck()
    {
        DiskRig rig;
        rig.freeAtStart = std::nullopt;
        rig.audioRate = 1'000'000;
        LogCapture log;
        QVERIFY(rig.session->startRecording());
        QVERIFY(log.lines().filter("Cannot tell the free space of").size() == 1);
        rig.run(20'000);
        QVERIFY(rig.session->isRecording());
        QCOMPARE(rig.session->diskSecondsLeft(), -1.0);
        QCOMPARE(rig.session->diskFreeBytes(), qint64(-1));
        rig.session->stopRecording();
    }
};

QTEST_GUILESS_MAIN(TakeDiskSafetyTest)
#include "tst_take_disk_safety.moc"
