#pragma once

#include "app/recording/CameraTrack.h"
#include "app/recording/ProgramTrack.h"
#include "app/recording/TakeCollaborators.h"
#include "app/recording/TakeJournal.h"
#include "app/recording/TakeDiskWatch.h"
#include "export/CutEntry.h"
#include "export/Timecode.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTime>
#include <QTimer>
#include <QVariantList>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>

// One take at a time: the arming countdown, folders and file names, one
// encoder per live camera fed by the camera itself (a CameraTrack places each
// camera frame on the take's frame grid by its capture time; a camera at
// another rate gets repeats or drops, counted), the cut list,
// the stop and the telemetry, and the take's journal (TakeJournal) that a
// crash leaves to recover it from. Every file of a take starts at the same instant
// (recordingStartClock) and holds the same number of frames. The application
// manager owns it; QML reaches it as AppManager.take.
//
// With program recording on, a ProgramTrack writes "Program.<ext>" from the
// pictures the tracks place: each slot shows the channel the cut list has
// live there; the cuts and, on every clock tick, the slot before which no cut
// can come any more reach it from the GUI thread.
//
// Threads: everything here runs on the GUI thread (timers, cut list,
// telemetry); camera frames reach the encoders (and the program track) on
// the cameras' capture threads through the tracks, the master mix reaches them on the GUI thread
// (the audio tick, through the sink handed to feedProgramAudio), and the
// encoders run their own worker threads behind IEncoder. stopRecording stops the encoders on one short-lived thread
// each and waits for all of them; the GUI thread touches no encoder meanwhile.
//
// Disk safety, on the GUI thread too: a take that would not last
// its minimum time (DiskBudget::Limits) on the free space of its folder does not start;
// during a take the clock tick asks the free space once a second (time left,
// one warning, the stop at the floor) and the writers' first write error on
// every tick (the encoders and the audio writer keep it for any thread to
// read), and stops the take through the normal stop on either.
class RecordingSession : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isArming READ isArming NOTIFY armingStateChanged)
    Q_PROPERTY(int countdownSeconds READ countdownSeconds NOTIFY countdownSecondsChanged)
    Q_PROPERTY(QString timecode READ timecode NOTIFY timecodeChanged)
    Q_PROPERTY(double currentFps READ currentFps NOTIFY performanceMetricsChanged)
    Q_PROPERTY(int droppedFrames READ droppedFrames NOTIFY performanceMetricsChanged)
    Q_PROPERTY(double diskWriteSpeedMBs READ diskWriteSpeedMBs NOTIFY performanceMetricsChanged)
    Q_PROPERTY(QVariantList cameraTelemetry READ cameraTelemetry NOTIFY performanceMetricsChanged)
    Q_PROPERTY(QString recordingWarning READ recordingWarning NOTIFY recordingWarningChanged)
    // Seconds of recording left before the take stops itself to keep the
    // disk's floor (-1 outside a take or when the free space is not known),
    // and the free bytes of the take's filesystem (-1 likewise).
    Q_PROPERTY(double diskSecondsLeft READ diskSecondsLeft NOTIFY diskSpaceChanged)
    Q_PROPERTY(qint64 diskFreeBytes READ diskFreeBytes NOTIFY diskSpaceChanged)
    // The process's CPU and memory figures, measured every metrics interval.
    Q_PROPERTY(QString cpuUsage READ cpuUsage NOTIFY metricsChanged)
    Q_PROPERTY(QString ramUsage READ ramUsage NOTIFY metricsChanged)

public:
    // The take's rate when "Auto" finds no camera that tells its rate, and
    // the defaults of TakeParameters.
    static constexpr double kSequenceFps = 30.0;
    static constexpr int kSequenceWidth = 1920;
    static constexpr int kSequenceHeight = 1080;

    explicit RecordingSession(TakeCollaborators collaborators, QObject *parent = nullptr);
    ~RecordingSession() override;

    bool isRecording() const { return m_isRecording; }
    bool isArming() const { return m_isArming; }
    int countdownSeconds() const { return m_countdownSeconds; }
    QString timecode() const { return m_timecode; }
    QString recordingStartTimecode() const { return m_startTimecode; }
    QTime recordingStartTime() const { return m_startTime; }
    // The take's start as a frame count since midnight at the take's rate
    // (the label recordingStartTimecode shows).
    int64_t recordingStartFrame() const { return m_startFrame; }
    TimecodeRate takeTimecodeRate() const { return {m_rate.numerator, m_rate.denominator}; }
    // The take's common start instant (monotonic nanoseconds): slot 0 of every
    // camera file, the first sample of every WAV file and cut offset 0.
    int64_t recordingStartClock() const { return m_startClock; }
    // Slots of the take's grid so far: by the clock during a take, the frames
    // of every camera file after it.
    int64_t framesWritten() const { return m_framesWritten; }
    QList<CutEntry> cutList() const { return m_cuts; }
    QMap<int, QString> videoFilePaths() const { return m_videoFilePaths; }
    // The running (or last) take's program file; empty when it records none.
    QString programFilePath() const { return m_programFilePath; }
    // The program file's frames so far (kept after the take).
    ProgramTrackCounters programCounters() const;
    // The picture size of the camera files that keep their camera's own
    // pictures (the others have the take's size).
    QMap<int, QSize> videoFileSizes() const { return m_videoFileSizes; }
    QMap<int, QString> audioFilePaths() const { return m_audioFilePaths; }
    QString masterWavPath() const { return m_masterWavPath; }
    QString takeFolder() const { return m_takeFolder; }
    QString sessionName() const { return m_sessionName; }
    int64_t lastDurationMs() const { return m_lastDurationMs; }
    // The rate and size of the running (or last) take's camera files and timelines.
    FrameRate takeFrameRate() const { return m_rate; }
    int takeWidth() const { return m_width; }
    int takeHeight() const { return m_height; }
    // Encoders of the running take by channel id.
    std::map<int, std::shared_ptr<IEncoder>> encoders() const;

    // The slowest camera's delivered rate (during a take and outside one).
    double currentFps() const { return m_currentFps; }
    // Repeated and dropped frames of every camera of the take.
    int droppedFrames() const { return int(std::min<int64_t>(m_droppedFrames, INT32_MAX)); }
    double diskWriteSpeedMBs() const { return m_diskWriteSpeedMBs; }
    // One map per camera of the take (kept after it): "channel", "fps",
    // "delivered", "written", "repeated", "dropped", "queued", "fallingBehind",
    // and the sample frames of program audio its file lost ("audioLost") or
    // got as silence because they never came ("audioPadded").
    QVariantList cameraTelemetry() const { return m_cameraTelemetry; }
    // A camera whose encoder cannot keep up, for the operator; empty when all is well.
    QString recordingWarning() const { return m_recordingWarning; }
    double diskSecondsLeft() const { return m_diskSecondsLeft; }
    qint64 diskFreeBytes() const { return m_diskFreeBytes; }
    // The last recordingNotice (why a take did not start or stopped itself);
    // cleared when a take starts.
    QString lastRecordingNotice() const { return m_lastNotice; }

    QString cpuUsage() const { return m_cpuUsage; }
    QString ramUsage() const { return m_ramUsage; }

    // The CSV file that receives one row per metrics interval during a take.
    void setPerfLogFilePath(const QString &path) { m_perfLogPath = path; }
    QString perfLogFilePath() const { return m_perfLogPath; }
    void setMetricsIntervalMs(int ms);
    int metricsIntervalMs() const { return m_metricsTimer.interval(); }
    // How long a stop waits for the cameras' frames of the take's last moments
    // (they are still on their way from the devices).
    void setEndFrameWait(std::chrono::milliseconds wait) { m_endFrameWait = wait; }
    // The floor and the minimum time of the disk checks (a small test disk
    // lowers the floor); from the next take on.
    void setDiskLimits(const DiskBudget::Limits &limits) { m_diskLimits = limits; }

    // The export input the last take left (the 10 s export uses it too).
    TimelineExportInput exportInput(int64_t durationMs) const;
    // The running (or last) take's journal in its folder.
    const TakeJournal &journal() const { return m_journal; }

public slots:
    void armRecording();
    void cancelArming();
    void onCountdownTimeout();
    // False when the take could not start (then nothing records).
    bool startRecording();
    void stopRecording();
    // Clock tick: timecode, the grid's slot count, frozen pictures of stalled
    // cameras and the encoders' queues.
    void updateTimecode();
    // The active source changed to id (already validated by the caller).
    void onActiveSourceChanged(int sourceId);
    // Changes the mean bit rate of every running encoder that can change it
    // while it records; the others keep theirs, with a warning and a
    // recordingNotice naming their cameras.
    void setBitrate(int kbps);
    // One metrics interval (every 2 s, always running): measures the cameras
    // and the process, and during a take logs and writes the perf row.
    void updatePerformanceMetrics();

signals:
    void isRecordingChanged();
    void armingStateChanged();
    void countdownSecondsChanged();
    void timecodeChanged();
    void performanceMetricsChanged();
    void recordingWarningChanged();
    void diskSpaceChanged();
    void metricsChanged();
    // A take could not start or stopped by itself (the disk, a write
    // error), a setting could not apply, or a camera was lost or came back
    // (the manager sends those through it too); the text says why, for the
    // operator.
    void recordingNotice(const QString &message);

private:
    struct Track
    {
        std::shared_ptr<CameraTrack> track;
        std::shared_ptr<ISource> source; // the camera the track listens to
        bool keepsCameraPictures = false; // its file keeps the camera's own compressed pictures
        CameraTrackCounters last;        // at the last metrics interval
        // Encoder queue depth sampled on the clock tick, newest last.
        std::deque<std::pair<int64_t, int64_t>> queueSamples;
        int64_t droppedAtLastSample = 0;
        bool fallingBehind = false;
    };

    int64_t monotonicNow() const;
    QDateTime localNow() const;
    int64_t elapsedMs() const;
    int64_t slotsAt(int64_t monotonicNs) const;
    // The frame a cut at offsetMs starts at, as the timelines place it.
    int64_t cutFrame(int64_t offsetMs) const;
    std::shared_ptr<IEncoder> openProgram(const TakeParameters &params, const std::string &preset,
                                          const QString &takeFolder);
    void abortStart(const QString &message);
    void notify(const QString &message);
    std::optional<int64_t> freeBytesOf(const QString &folder) const;
    int64_t takeBytes() const;
    // "path: reason" of every file of the running take that could not be written.
    QStringList writeFailures() const;
    // The free space once a second: time left, the warning, the stop at the floor.
    void watchDisk(int64_t now);
    void setDiskFigures(double secondsLeft, int64_t freeBytes);
    void writePerfRow(const QString &timecode);
    int64_t encoderBytes() const;
    void watchQueues(int64_t now);
    void setRecordingWarning(const QString &warning);
    TakeJournalRecord journalRecord(const QDateTime &startLocal, bool masterOpened) const;
    void refreshTelemetry(double seconds, bool logLosses);
    double measureCameraRate(double seconds);

    TakeCollaborators m_c;
    QTimer m_countdownTimer;
    QTimer m_timecodeTimer;
    QTimer m_metricsTimer;

    bool m_isRecording = false;
    bool m_isArming = false;
    bool m_takeStartedSinceArming = false;
    int m_countdownSeconds = 3;
    QString m_timecode = QStringLiteral("00:00:00:00");
    QString m_startTimecode = QStringLiteral("00:00:00:00");
    QTime m_startTime;
    int64_t m_startFrame = 0;
    int64_t m_startClock = 0;
    int64_t m_framesWritten = 0;
    int64_t m_lastDurationMs = 0;
    FrameRate m_rate{30, 1};
    double m_fps = kSequenceFps; // m_rate as a number
    int m_width = kSequenceWidth;
    int m_height = kSequenceHeight;
    std::chrono::milliseconds m_endFrameWait{300};

    QString m_sessionName;
    QString m_recordingPath;
    QString m_takeFolder;
    QString m_masterWavPath;
    QMap<int, QString> m_videoFilePaths;
    QMap<int, QSize> m_videoFileSizes;
    QMap<int, QString> m_audioFilePaths;
    QList<CutEntry> m_cuts;
    std::map<int, Track> m_tracks;
    std::shared_ptr<ProgramTrack> m_program; // during a take with program recording
    QString m_programFilePath;
    ProgramTrackCounters m_programCounters; // the last take's, once it stopped
    // What a crash would leave to recover the take from.
    TakeJournal m_journal;

    // Telemetry.
    int64_t m_droppedFrames = 0; // this take: repeats and drops of every camera
    double m_currentFps = 0.0;
    double m_diskWriteSpeedMBs = 0.0;
    QVariantList m_cameraTelemetry;
    QString m_recordingWarning;
    QString m_lastNotice;
    // Disk safety of the running take.
    TakeDiskWatch m_diskWatch;
    DiskBudget::Limits m_diskLimits;
    int64_t m_lastDiskCheck = 0;
    bool m_diskWatched = false; // the free space of the take's folder can be asked
    double m_diskSecondsLeft = -1.0;
    int64_t m_diskFreeBytes = -1;
    QString m_diskWarning;
    // Why the take stops by itself (set just before that stop), for its notice.
    QString m_stopReason;
    bool m_stopForWriteError = false;
    QString m_cpuUsage = QStringLiteral("CPU: 0%");
    QString m_ramUsage = QStringLiteral("RAM: 0 MB");
    int64_t m_lastMetricsClock = 0;
    int64_t m_lastBytes = 0;
    // Each channel's camera and its delivered-frame counter at the last
    // metrics interval; a camera replaced meanwhile starts over.
    struct CameraCount
    {
        std::weak_ptr<ISource> source;
        uint64_t frames = 0;
    };
    std::map<int, CameraCount> m_cameraCounts;
    QString m_perfLogPath;
};
