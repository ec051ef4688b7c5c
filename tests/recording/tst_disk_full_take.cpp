// Takes on a real small filesystem: a tmpfs of 400 MB mounted by the test
// (root only; skipped with a message where mounting is not allowed) and
// unmounted afterwards. The take's real writers (the libav encoder, the WAV
// files on their own thread), the platform's free-space answer and the real
// timeline export; the clock is the test's, so the take's length and the
// bytes per second of it are the test's too. A take that would not last five
// minutes does not start; one that fills the disk warns, stops itself at the
// floor, and leaves complete files; a disk that fills faster than the take
// itself writes (another file) ends the take on the failed write, with a
// notice naming the file, and what was written stays readable.
#include "../encoding/MediaProbe.h"
#include "TakeDoubles.h"
#include "app/recording/DiskBudget.h"
#include "app/recording/RecordingSession.h"
#include "audio/TakeAudioWriter.h"
#include "audio/WavWriter.h"
#include "encoding/libav/LibavEncoder.h"
#include "export/TimelineExporter.h"
#include "platform/FreeSpace.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int kFps = 10;
constexpr int64_t kAudioBlockFrames = 1200; // 25 ms
const std::vector<int> kWavKeys{-1, 1, 2, 3, 4}; // the master and four channels

// The stated data size of a WAV file and the bytes that follow its header.
struct WavCheck
{
    int64_t stated = -1;
    int64_t present = -1;
};

WavCheck checkWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < WavWriter::kHeaderBytes)
        return {};
    const QByteArray h = file.read(WavWriter::kHeaderBytes);
    const auto *b = reinterpret_cast<const uint8_t *>(h.constData());
    WavCheck c;
    c.stated = int64_t(b[40]) | int64_t(b[41]) << 8 | int64_t(b[42]) << 16 | int64_t(b[43]) << 24;
    c.present = file.size() - WavWriter::kHeaderBytes;
    return c;
}

// A take on the mounted disk with real writers and the test's clock.
struct DiskTake
{
    QString root;
    QTemporaryDir manifest; // latest_take.json, off the small disk
    int64_t mono = 7'000'000'000'000;
    int64_t lastFrameNs = 0;
    uint8_t picture = 0;
    std::shared_ptr<ScriptedCamera> camera = std::make_shared<ScriptedCamera>(160, 90);
    std::shared_ptr<LibavEncoder> encoder;
    std::unique_ptr<TakeAudioWriter> audio;
    int64_t audioStartNs = 0;
    int64_t audioFrames = 0;
    TakeParameters params;
    TimelineExporter exporter{manifest.path()};
    QList<TimelineExportResult> exports;
    QStringList wavPaths;
    std::unique_ptr<RecordingSession> session;

    explicit DiskTake(const QString &recordingRoot) : root(recordingRoot)
    {
        camera->nominalFps = kFps;
        params.recordingPath = root;
        params.activeSessionName = "Full";
        params.frameRate = FrameRate{kFps, 1};
        params.width = 160;
        params.height = 90;
        params.quality.targetBitrateKbps = 200;
        params.quality.maxBitrateKbps = 200;
        params.quality.bFrames = 0;
        params.quality.keyframeInterval = 1;
        TakeCollaborators c;
        c.parameters = [this] { return params; };
        c.liveCamera = [this](int id) -> std::shared_ptr<ISource> { return id == 1 ? camera : nullptr; };
        c.makeEncoder = [this](int) -> std::shared_ptr<IEncoder> {
            encoder = std::make_shared<LibavEncoder>();
            return encoder;
        };
        c.startAudio = [this](const QString &folder, int64_t startNs, const BroadcastWavLabels &) {
            TakeAudioFiles files;
            audio = std::make_unique<TakeAudioWriter>();
            audioStartNs = startNs;
            audioFrames = 0;
            wavPaths.clear();
            for (int key : kWavKeys) {
                const QString path = key < 0 ? folder + "/Master_Audio_Output.wav"
                                             : folder + QString("/Channel_%1_Audio.wav").arg(key, 2, 10, QChar('0'));
                auto writer = std::make_unique<WavWriter>();
                if (!writer->open(path.toStdString(), 48000, 2))
                    continue;
                wavPaths << path;
                if (key < 0) {
                    files.masterPath = path;
                    files.masterOpened = true;
                } else {
                    files.channelPaths.insert(key, path);
                }
                audio->addFile(key, std::move(writer));
            }
            audio->start();
            return files;
        };
        c.stopAudio = [this](int64_t endNs) {
            // The files end with the take, as the audio engine's do.
            writeAudioUpTo(endNs, true);
            audio->finish();
            TakeAudioFiles files;
            files.writeError = QString::fromStdString(audio->failure());
            audio.reset();
            return files;
        };
        c.audioBytesWritten = [this] { return audio ? int64_t(audio->bytesWritten()) : 0; };
        c.audioFileCount = [] { return int(kWavKeys.size()); };
        c.audioWriteError = [this] { return audio ? QString::fromStdString(audio->failure()) : QString(); };
        c.exportTake = [this](const TimelineExportInput &in) { exports.append(exporter.exportTake(in)); };
        c.monotonicNs = [this] { return mono; };
        c.localNow = [] { return QDateTime(QDate(2026, 6, 2), QTime(14, 0)); };
        session = std::make_unique<RecordingSession>(std::move(c));
        session->setEndFrameWait(std::chrono::milliseconds(0));
        // The small disk's floor: 16 MB or a minute of writing; the five
        // minutes stay as they are.
        session->setDiskLimits(DiskBudget::Limits{16'000'000, 60, 300});
    }

    // Every file's audio up to `ns`, in 25 ms blocks (a last short one at
    // the end), a quiet tone; waits until the writer thread has written it,
    // so the bytes on disk are the take's so far.
    void writeAudioUpTo(int64_t ns, bool toTheEnd)
    {
        if (!audio)
            return;
        const int64_t due = int64_t(std::llround(double(ns - audioStartNs) * 48000.0 / 1e9));
        while (audioFrames < due && (toTheEnd || due - audioFrames >= kAudioBlockFrames)) {
            const int64_t frames = std::min(kAudioBlockFrames, due - audioFrames);
            std::vector<float> block(size_t(frames) * 2);
            for (int64_t i = 0; i < frames; ++i)
                block[size_t(2 * i)] = block[size_t(2 * i + 1)] =
                    0.25f * float(std::sin(2.0 * M_PI * 440.0 * double(audioFrames + i) / 48000.0));
            for (int key : kWavKeys)
                audio->write(key, block);
            audioFrames += frames;
        }
        audio->waitUntilWritten();
    }

    // One camera frame per tenth of a second (each encoded before the next
    // comes: the file's bytes follow the take's clock), the audio, and the
    // take's clock tick every 20 ms; stops early when the take stops.
    void run(int64_t ms)
    {
        for (int64_t done = 0; done < ms && session->isRecording(); done += 5) {
            mono += 5 * kMs;
            if (mono - lastFrameNs >= 100 * kMs) {
                lastFrameNs = mono;
                camera->deliver(mono, picture++);
                while (encoder && encoder->stats().queueDepth > 0)
                    QThread::usleep(200);
            }
            writeAudioUpTo(mono, false);
            if ((done + 5) % 20 == 0)
                session->updateTimecode();
        }
    }

    double elapsedSeconds() const { return double(mono - session->recordingStartClock()) / 1e9; }
};

} // namespace

class DiskFullTakeTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_base;
    QString m_disk;
    bool m_mounted = false;

    QString recordingRoot() const { return m_disk + "/rec"; }

private slots:
    void initTestCase()
    {
        av_log_set_level(AV_LOG_QUIET);
        if (geteuid() != 0)
            QSKIP("Mounting a small tmpfs needs root: the full-disk takes are skipped here");
        m_base = std::make_unique<QTemporaryDir>();
        QVERIFY(m_base->isValid());
        m_disk = m_base->filePath("disk");
        QVERIFY(QDir().mkpath(m_disk));
        if (::mount("tmpfs", QFile::encodeName(m_disk).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=400m,mode=0755")
            != 0) {
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            QSKIP(qPrintable("Cannot mount a tmpfs here (" + why + "): the full-disk takes are skipped"));
        }
        m_mounted = true;
    }

    void cleanup()
    {
        // Every test starts on an empty disk.
        if (m_mounted) {
            const QDir disk(m_disk);
            for (const QString &entry : disk.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
                QFileInfo info(disk.filePath(entry));
                if (info.isDir())
                    QDir(info.filePath()).removeRecursively();
                else
                    QFile::remove(info.filePath());
            }
        }
    }

    void cleanupTestCase()
    {
        if (m_mounted && ::umount2(QFile::encodeName(m_disk).constData(), MNT_DETACH) == 0)
            m_mounted = false;
        QVERIFY2(!m_mounted, "the test's tmpfs could not be unmounted");
    }

    // A bit rate the disk cannot hold for five minutes: no take, a notice
    // with the figures, no take folder left behind.
    void refusesWhenTooSmall()
    {
        DiskTake take(recordingRoot());
        take.params.quality.targetBitrateKbps = 20000;
        QSignalSpy notices(take.session.get(), &RecordingSession::recordingNotice);
        QVERIFY(!take.session->startRecording());
        QCOMPARE(notices.count(), 1);
        const QString notice = notices.first().first().toString();
        QVERIFY2(notice.startsWith("Recording did not start: not enough free space in " + recordingRoot() + ": "),
                 qPrintable(notice));
        QVERIFY2(notice.contains(" for 5 minutes"), qPrintable(notice));
        QVERIFY(!take.encoder);
        QVERIFY(QDir(recordingRoot() + "/Full").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    // About 0.96 MB of WAV per second (five files) and a small camera file:
    // about 6 minutes on 400 MB. The warning at five minutes left, then the
    // stop at the floor, through the normal stop: the camera file holds
    // every frame of the take, every WAV file states exactly the data it
    // holds and runs as long as the take, the timelines are written.
    void warnsThenStopsItselfWithCompleteFiles()
    {
        DiskTake take(recordingRoot());
        QSignalSpy notices(take.session.get(), &RecordingSession::recordingNotice);
        LogCapture log;
        QVERIFY(take.session->startRecording());
        QVERIFY(take.session->diskSecondsLeft() > 300.0);
        QVERIFY(take.session->diskSecondsLeft() < 420.0);
        take.run(600'000);
        QVERIFY2(!take.session->isRecording(), "the take ran on past the floor");

        QCOMPARE(notices.count(), 2);
        const QString warning = notices.at(0).first().toString();
        const QString stopped = notices.at(1).first().toString();
        QVERIFY2(warning.startsWith("Disk almost full: about 5 min of recording left in " + recordingRoot()),
                 qPrintable(warning));
        QVERIFY2(stopped.startsWith("Recording stopped: the disk is almost full"), qPrintable(stopped));
        QVERIFY(stopped.endsWith("every file of the take is complete"));
        QVERIFY(log.lines().contains("[ApplicationManager] " + warning));
        // The floor is kept: more than a minute at the take's rate is still free.
        const std::optional<int64_t> free = freeBytesAt(recordingRoot());
        QVERIFY(free.has_value());
        QVERIFY2(*free > 50'000'000, qPrintable(QString::number(*free)));

        const QString folder = take.session->takeFolder();
        const int64_t frames = take.session->framesWritten();
        QVERIFY2(frames > 300 * kFps, qPrintable(QString::number(frames)));
        const QString cameraFile = folder + "/Camera_01.mp4";
        QCOMPARE(MediaProbe::frameCount(cameraFile), int(frames));
        QVERIFY(take.encoder->writeError().empty());
        const int64_t audioBytes = int64_t(std::llround(double(frames) / kFps * 48000.0)) * 4;
        QCOMPARE(take.wavPaths.size(), 5);
        for (const QString &wav : take.wavPaths) {
            const WavCheck c = checkWav(wav);
            QCOMPARE(c.stated, c.present);
            QCOMPARE(c.present, audioBytes);
            // ffprobe reads it to the end: as long as the take.
            const QString duration = MediaProbe::firstLine(MediaProbe::run(
                "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", wav}));
            QVERIFY2(std::abs(duration.toDouble() - double(frames) / kFps) < 0.001, qPrintable(wav + " " + duration));
        }
        QCOMPARE(take.exports.size(), 1);
        const TimelineExportResult &result = take.exports.first();
        QVERIFY(result.premiereWritten && result.davinciWritten);
        QVERIFY(QFile::exists(result.premierePath));
        QVERIFY(QFile::exists(result.davinciPath));
    }

    // Another file fills the disk while the take runs: the next write of
    // the take fails, the take stops on that tick (before the once-a-second
    // free-space check) and the notice names the file; the WAV headers state
    // exactly what their files hold and the camera file plays up to the
    // failure.
    void writeErrorStopsTheTakeCleanly()
    {
        DiskTake take(recordingRoot());
        QSignalSpy notices(take.session.get(), &RecordingSession::recordingNotice);
        QVERIFY(take.session->startRecording());
        take.run(20'000);
        QVERIFY(take.session->isRecording());
        const QString folder = take.session->takeFolder();

        // Fill every byte that is left.
        const QByteArray filler = QFile::encodeName(m_disk + "/filler.bin");
        const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        const std::vector<char> chunk(1 << 20, 'x');
        int lastError = 0;
        for (;;) {
            const ssize_t n = ::write(fd, chunk.data(), chunk.size());
            if (n < 0) {
                lastError = errno;
                break;
            }
        }
        ::close(fd);
        QCOMPARE(lastError, ENOSPC);

        take.run(2'000);
        QVERIFY2(!take.session->isRecording(), "the take went on after its files could not be written");
        QCOMPARE(notices.count(), 1);
        const QString notice = notices.first().first().toString();
        QVERIFY2(notice.startsWith("Recording stopped: cannot write " + folder + "/"), qPrintable(notice));
        QVERIFY2(notice.contains("No space left on device"), qPrintable(notice));
        QVERIFY2(notice.endsWith("the files keep what was written before"), qPrintable(notice));
        QVERIFY(take.session->lastRecordingNotice() == notice);
        QCOMPARE(take.exports.size(), 1); // the export was tried; on a full disk it may fail

        QVERIFY(QFile::remove(QFile::decodeName(filler)));
        for (const QString &wav : take.wavPaths) {
            const WavCheck c = checkWav(wav);
            QCOMPARE(c.stated, c.present);
            QVERIFY(c.present % 4 == 0);
            QVERIFY2(c.present >= 19 * 48000 * 4, qPrintable(wav)); // the 20 s before the disk filled
        }
        const int cameraFrames = MediaProbe::frameCount(folder + "/Camera_01.mp4");
        QVERIFY2(cameraFrames >= 15 * kFps, qPrintable(QString::number(cameraFrames)));
    }
};

QTEST_GUILESS_MAIN(DiskFullTakeTest)
#include "tst_disk_full_take.moc"
