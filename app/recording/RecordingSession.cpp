/*
 * Runs one take at a time from the GUI thread. A three-second countdown arms it, and
 * startRecording then picks the take's rate and size, checks the disk, opens one file per camera
 * plus the program file and audio, and attaches a CameraTrack to each camera, all feeding one
 * shared ProgramTrack. While the take runs, a 20 ms timer advances the clock, settles cuts, pads
 * silent cameras, and watches encoder queues, write errors and free space. stopRecording closes
 * every track at a single frame count, waits briefly for late frames, finishes the tracks and then
 * the program, stops audio, drains all encoders in parallel, and hands the files to the export. A
 * separate metrics timer samples camera rates, write speed and per-camera counters both during and
 * between takes.
 */
#include "app/recording/RecordingSession.h"

#include "app/recording/DiskBudget.h"
#include "app/recording/TakeCameraFile.h"
#include "app/recording/TakeEncoderSettings.h"
#include "app/recording/TakeNaming.h"
#include "audio/AudioFormat.h"
#include "encoding/FrameRate.h"
#include "encoding/libav/LibavEncoder.h"
#include "export/TimelineRate.h"
#include "platform/FreeSpace.h"
#include "platform/SteadyClock.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// Channel ids polled for cameras, switched to recording, and given CSV columns, always in this
// order.
constexpr int kChannelIds[] = {1, 2, 3, 4};
// A camera silent this long keeps its last picture in the file meanwhile.
constexpr auto kStalledCamera = std::chrono::seconds(2);
// The encoders' queues are sampled this often; one that grows for longer
// than kQueueGrowthWindow is falling behind.
constexpr int64_t kQueueSampleNs = 250'000'000;
// A queue counts as growing only when its depth rose or held at every sample over at least 2 s and
// gained 3 frames overall; samples 2, 2, 3, 5 spread over 2 s gain 3 and flag the encoder.
constexpr int64_t kQueueGrowthWindowNs = 2'000'000'000;
constexpr int64_t kQueueGrowthFrames = 3;
// A camera whose repeats and drops pass this share of its slots is named in the log.
constexpr double kLossWarningShare = 0.01;
// The free space of a running take's filesystem is asked this often.
constexpr int64_t kDiskCheckNs = 1'000'000'000;

QString cameraLabel(int channelId)
{
    return QStringLiteral("CAM %1").arg(channelId);
}

} // namespace

// The countdown ticks each second while arming and the timecode every 20 ms while recording; the
// metrics timer runs for the whole session, so camera rates are measured between takes too.
RecordingSession::RecordingSession(TakeCollaborators collaborators, QObject *parent)
    : QObject(parent), m_c(std::move(collaborators))
{
    m_countdownTimer.setInterval(1000);
    // The timecode shows frames: a tick well inside a frame keeps it current.
    m_timecodeTimer.setInterval(20);
    m_metricsTimer.setInterval(2000);
    connect(&m_countdownTimer, &QTimer::timeout, this, &RecordingSession::onCountdownTimeout, Qt::UniqueConnection);
    connect(&m_timecodeTimer, &QTimer::timeout, this, &RecordingSession::updateTimecode);
    connect(&m_metricsTimer, &QTimer::timeout, this, &RecordingSession::updatePerformanceMetrics);
    m_metricsTimer.start();
    // Gives the first metrics interval a starting point.
    m_lastMetricsClock = monotonicNow();
}

RecordingSession::~RecordingSession()
{
    // Quitting mid-take completes the files.
    stopRecording();
}

void RecordingSession::setMetricsIntervalMs(int ms)
{
    // Restarts the metrics timer at the new period; values under 1 ms are raised to 1.
    m_metricsTimer.start(std::max(1, ms));
}

int64_t RecordingSession::monotonicNow() const
{
    // A collaborator may supply the clock; otherwise the steady clock is used, so every take
    // figure is monotonic.
    return m_c.monotonicNs ? m_c.monotonicNs() : steadyNowNs();
}

QDateTime RecordingSession::localNow() const
{
    return m_c.localNow ? m_c.localNow() : QDateTime::currentDateTime();
}

int64_t RecordingSession::elapsedMs() const
{
    // Milliseconds since the take's start instant; meaningful once a take has started.
    return (monotonicNow() - m_startClock) / 1000000;
}

int64_t RecordingSession::cutFrame(int64_t offsetMs) const
{
    // Converts a millisecond offset into the take to a frame at the take's rate, never below 0;
    // cuts and the settle point both go through it, so they round alike.
    return std::max<int64_t>(0, TimelineRate::fromFrameRate(m_fps).frameOf(offsetMs));
}

ProgramTrackCounters RecordingSession::programCounters() const
{
    return m_program ? m_program->counters() : m_programCounters;
}

int64_t RecordingSession::slotsAt(int64_t monotonicNs) const
{
    // Whole slots elapsed by a given time: 1.5 s at 30 fps gives 45. The 1e-9 keeps a product that
    // lands a hair under an integer, such as 44.9999999, from dropping a slot.
    const double seconds = double(monotonicNs - m_startClock) / 1e9;
    return std::max<int64_t>(0, int64_t(std::floor(seconds * m_fps + 1e-9)));
}

std::map<int, std::shared_ptr<IEncoder>> RecordingSession::encoders() const
{
    // A fresh map of the running tracks' encoders by channel; empty outside a take.
    std::map<int, std::shared_ptr<IEncoder>> encoders;
    for (const auto &[id, t] : m_tracks)
        encoders.emplace(id, t.track->encoder());
    return encoders;
}

// ---- arming

void RecordingSession::armRecording()
{
    // A start request while recording or already counting down is ignored.
    if (m_isRecording || m_isArming)
        return;
    m_countdownSeconds = 3;
    m_isArming = true;
    // Cleared here so the countdown can later tell whether a take started while it ran.
    m_takeStartedSinceArming = false;
    emit countdownSecondsChanged();
    emit armingStateChanged();
    if (!m_countdownTimer.isActive())
        m_countdownTimer.start();
}

void RecordingSession::cancelArming()
{
    if (!m_isArming)
        return;
    m_countdownTimer.stop();
    m_isArming = false;
    emit armingStateChanged();
}

void RecordingSession::onCountdownTimeout()
{
    // Counts 3, 2, 1; the take starts on the third tick, about three seconds after arming.
    if (m_countdownSeconds > 1) {
        --m_countdownSeconds;
        emit countdownSecondsChanged();
        return;
    }
    // If a take already started during this countdown, no second one is started.
    m_countdownTimer.stop();
    m_isArming = false;
    emit armingStateChanged();
    // A take started meanwhile (say from the remote control) was this
    // arming's take, even if it has already been stopped again.
    if (!m_takeStartedSinceArming)
        startRecording();
}

// ---- start

void RecordingSession::notify(const QString &message)
{
    // The notice is stored as well as emitted, so it can be read back later.
    m_lastNotice = message;
    emit recordingNotice(message);
}

void RecordingSession::abortStart(const QString &message)
{
    qWarning().noquote() << "[ApplicationManager]" << message;
    notify(message);
}

std::optional<int64_t> RecordingSession::freeBytesOf(const QString &folder) const
{
    // nullopt means the free space is unknown, and the take then runs without a disk check.
    return m_c.freeBytes ? m_c.freeBytes(folder) : freeBytesAt(folder);
}

bool RecordingSession::startRecording()
{
    if (m_isRecording)
        return false;
    qDebug() << "[ApplicationManager] startRecording() triggered.";
    // Set before any step that can fail, so a countdown in progress never retries a start that
    // already ran.
    m_takeStartedSinceArming = true;

    const TakeParameters params = m_c.parameters ? m_c.parameters() : TakeParameters{};
    const QString session = TakeNaming::sessionName(params.activeSessionName, localNow());
    const QString root = params.recordingPath;
    const QString sessionFolder = QDir(root).filePath(session);
    // The root and session folders exist before the next take number is read from the session
    // folder.
    QDir().mkpath(root);
    QDir().mkpath(sessionFolder);
    const QString takeFolder =
        QDir(sessionFolder).filePath(TakeNaming::takeFolderName(TakeNaming::nextTakeNumber(sessionFolder)));
    // An empty recording path also lands here, even though mkpath may have created folders
    // relative to the working directory.
    if (root.isEmpty() || !QDir().mkpath(takeFolder) || !QFileInfo(takeFolder).isWritable()) {
        abortStart(QStringLiteral("Recording did not start: cannot create the take folder %1").arg(takeFolder));
        return false;
    }
    qDebug() << "[ApplicationManager] Recording to take folder:" << takeFolder;

    m_sessionName = session;
    m_recordingPath = root;
    m_takeFolder = takeFolder;
    m_videoFilePaths.clear();
    m_videoFileSizes.clear();
    m_audioFilePaths.clear();
    m_programFilePath.clear();
    m_programCounters = {};
    // The cut list always opens with the active source at offset 0.
    m_cuts = {CutEntry{params.activeSourceId, 0}};
    m_framesWritten = 0;
    m_droppedFrames = 0;
    m_cameraTelemetry.clear();
    setRecordingWarning(QString());

    // Video: one encoder per running camera, opened before the take's start
    // so the first frames find them ready.
    std::map<int, std::shared_ptr<ISource>> cameras;
    // The fastest live camera sets the automatic rate, including cameras that write no file of
    // their own.
    double fastestCamera = 0.0;
    for (int id : kChannelIds) {
        auto source = m_c.liveCamera ? m_c.liveCamera(id) : nullptr;
        if (!source)
            continue;
        // "Auto" follows every live camera, including one that records no file.
        fastestCamera = std::max(fastestCamera, source->nominalFrameRate());
        if (params.camerasWithoutFile.contains(id)) {
            qDebug() << "[ApplicationManager] ISO is off for channel" << id << ": its camera records no file";
            continue;
        }
        cameras.emplace(id, std::move(source));
    }
    // An explicit rate wins; otherwise the fastest camera's rate, or the sequence default, is
    // mapped to a frame rate. A result with a non-positive term falls back to 30/1.
    m_rate = params.frameRate ? *params.frameRate : frameRateFor(fastestCamera > 0.0 ? fastestCamera : kSequenceFps);
    if (m_rate.numerator <= 0 || m_rate.denominator <= 0)
        m_rate = FrameRate{30, 1};
    m_fps = m_rate.framesPerSecond();
    m_width = params.width > 0 ? params.width : kSequenceWidth;
    m_height = params.height > 0 ? params.height : kSequenceHeight;
    qDebug().noquote() << "[ApplicationManager] Take at" << m_width << "x" << m_height << "and"
                       << QStringLiteral("%1/%2").arg(m_rate.numerator).arg(m_rate.denominator) << "fps";
    // Each camera's file: encoded, or the camera's own pictures kept.
    std::map<int, TakeCameraFile> files;
    // Each camera's file plan decides whether its pictures are encoded or kept as the camera
    // delivers them.
    for (const auto &[id, source] : cameras) {
        TakeCameraFile file = planTakeCameraFile(params, id, source->shareLatestFrame(), takeFolder, m_width,
                                                 m_height, m_rate, source->nominalFrameRate());
        if (!file.note.isEmpty())
            qWarning().noquote() << "[ApplicationManager]" << file.note;
        files.emplace(id, std::move(file));
    }
    // An encoder converts one new picture per camera frame, at most one per
    // slot of the take (a repeated slot costs next to nothing), at the take's
    // size; a camera whose pictures are kept costs no encoding. The program
    // file is one more encoder at the take's size and rate.
    const bool recordsProgram = params.quality.programRecording && !cameras.empty();
    // Encoding load per stream: a 60 fps camera in a 30 fps take counts as 30, a 25 fps camera as
    // 25, and a camera with unknown rate as the take's rate.
    std::vector<StreamLoad> streams;
    for (const auto &[id, source] : cameras) {
        if (files.at(id).kept)
            continue;
        const double cameraFps = source->nominalFrameRate();
        streams.push_back({m_width, m_height, cameraFps > 0.0 ? std::min(cameraFps, m_fps) : m_fps});
    }
    if (recordsProgram)
        streams.push_back({m_width, m_height, m_fps});
    // Without a chooser collaborator the preset is "veryfast".
    const std::string preset = m_c.speedPreset ? m_c.speedPreset(streams) : "veryfast";

    // Room on the disk: a take that would not last a few minutes does not start.
    std::vector<EncoderSettings> planned;
    // Only encoded files take the preset; kept files keep their settings as planned.
    for (auto &[id, file] : files) {
        if (!file.kept)
            file.settings.speedPreset = preset;
        planned.push_back(file.settings);
    }
    if (recordsProgram)
        planned.push_back(takeEncoderSettings(params.quality, QString(), m_width, m_height, m_rate, preset));
    // Without an audio file count, one WAV file is budgeted.
    const int64_t estimate = DiskBudget::takeBytesPerSecond(planned, m_c.audioFileCount ? m_c.audioFileCount() : 1);
    const std::optional<int64_t> freeAtStart = freeBytesOf(takeFolder);
    if (freeAtStart) {
        // Free space is measured on the take folder, but the refusal message names the recording
        // root.
        const QString refused = DiskBudget::refusal(root, *freeAtStart, estimate, m_diskLimits);
        if (!refused.isEmpty()) {
            QDir().rmdir(takeFolder); // an empty folder must not use up a take number
            abortStart(refused);
            return false;
        }
    } else {
        qWarning().noquote() << QStringLiteral("[ApplicationManager] Cannot tell the free space of %1: the take "
                                               "runs without a disk-space check")
                                    .arg(takeFolder);
    }
    // The watch starts from the same estimate the start check used.
    m_diskWatch = TakeDiskWatch(estimate, m_diskLimits);
    // With no free-space reading at start, the take is never checked for disk space.
    m_diskWatched = freeAtStart.has_value();
    m_diskWarning.clear();
    m_stopReason.clear();
    m_stopForWriteError = false;
    m_lastNotice.clear();

    std::map<int, std::shared_ptr<IEncoder>> opened;
    for (const auto &[id, file] : files) {
        EncoderSettings settings = file.settings;
        const QString path = QString::fromStdWString(settings.outputPath);
        if (!m_c.feedProgramAudio)
            settings.audioSampleRate = 0; // nothing would feed it
        // A collaborator factory takes precedence; otherwise the file plan supplies its own
        // writer. A null encoder or a failed open only skips that channel.
        std::shared_ptr<IEncoder> encoder = m_c.makeEncoder ? m_c.makeEncoder(id) : file.makeWriter();
        if (encoder && encoder->open(settings)) {
            opened.emplace(id, encoder);
            m_videoFilePaths.insert(id, path);
            // Picture sizes are recorded only for kept files, since their size comes from the
            // camera, not the take.
            if (file.kept)
                m_videoFileSizes.insert(id, QSize(settings.width, settings.height));
            qDebug() << "[ApplicationManager] Started Video Encoder for channel" << id << "at" << path;
            if (file.kept)
                qDebug().noquote() << "[ApplicationManager] The camera's own"
                                   << (*file.kept == CompressedCodec::H264 ? "H.264" : "MJPEG") << "pictures kept at"
                                   << settings.width << "x" << settings.height;
            else
                qDebug().noquote() << "[ApplicationManager] Video encoder" << QString::fromStdString(settings.encoderName)
                                   << "preset" << QString::fromStdString(preset) << settings.width << "x"
                                   << settings.height;
        } else {
            qWarning() << "[ApplicationManager] Failed to start Video Encoder for channel" << id;
        }
    }

    // The program file, fed from the cameras' own frames.
    std::shared_ptr<IEncoder> program;
    // The program file is opened only when at least one camera encoder opened, since its pictures
    // come from those cameras.
    if (recordsProgram && !opened.empty())
        program = openProgram(params, preset, takeFolder);

    // The one start instant of every file and of the cut list.
    m_startClock = monotonicNow();
    const QDateTime startLocal = localNow();
    m_startTime = startLocal.time();
    // Every file of the take is labelled from this frame: the camera files'
    // timecode, the WAV files' time reference and the timelines.
    m_startFrame = Timecode::frameAtTimeOfDay(m_startTime.msecsSinceStartOfDay(), takeTimecodeRate());
    const std::string startLabel = Timecode::text(m_startFrame, takeTimecodeRate()).toStdString();
    // A camera encoder that rejects the start timecode leaves the take, and its paths are removed
    // so no file is listed that will not be written.
    for (auto it = opened.begin(); it != opened.end();) {
        if (it->second->setStartTimecode(startLabel)) {
            ++it;
            continue;
        }
        qWarning() << "[ApplicationManager] Failed to start Video Encoder for channel" << it->first;
        m_videoFilePaths.remove(it->first);
        m_videoFileSizes.remove(it->first);
        it = opened.erase(it);
    }
    // The program is dropped if no camera remains or it rejects the timecode; the warning is
    // logged only in the second case.
    if (program && (opened.empty() || !program->setStartTimecode(startLabel))) {
        if (!opened.empty())
            qWarning() << "[ApplicationManager] Failed to start the program file's encoder";
        program.reset();
        m_programFilePath.clear();
    }

    // Audio: the master mix and the channels that want their own file, from the start instant on.
    m_masterWavPath = takeFolder + QStringLiteral("/Master_Audio_Output.wav");
    bool anyFile = !opened.empty();
    bool masterOpened = false;
    if (m_c.startAudio) {
        BroadcastWavLabels labels;
        labels.project = session.toStdString();
        labels.take = QFileInfo(takeFolder).fileName().toStdString();
        // The start frame's position in audio samples, so the WAV files line up on the same frame
        // as the video.
        labels.timeReference = uint64_t(Timecode::sampleOfFrame(m_startFrame, takeTimecodeRate(), AudioFormat::kSampleRate));
        labels.rateNumerator = m_rate.numerator;
        labels.rateDenominator = m_rate.denominator;
        labels.dropFrame = takeTimecodeRate().dropFrame();
        labels.originationDate = startLocal.date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        labels.originationTime = m_startTime.toString(QStringLiteral("HH:mm:ss")).toStdString();
        std::vector<std::shared_ptr<IEncoder>> cameraFiles;
        // Camera files get the master mix only when the quality settings ask for it; the program
        // file gets it whenever it exists.
        if (params.quality.audioInCameraFiles) {
            for (const auto &[id, encoder] : opened)
                cameraFiles.push_back(encoder);
        }
        if (program)
            cameraFiles.push_back(program); // always with the master mix
        if (m_c.feedProgramAudio && !cameraFiles.empty()) {
            // The callback captures its own copy of the encoder list, so the encoders it feeds
            // stay alive while it holds them; it is replaced with an empty function at stop or on
            // a failed start.
            m_c.feedProgramAudio([cameraFiles](const float *stereo, int64_t frames) {
                for (const auto &encoder : cameraFiles)
                    encoder->pushAudio(stereo, frames);
            });
        }
        // Audio starts from the same start clock as the video.
        const TakeAudioFiles audio = m_c.startAudio(takeFolder, m_startClock, labels);
        if (!audio.masterPath.isEmpty())
            m_masterWavPath = audio.masterPath;
        masterOpened = audio.masterOpened;
        if (audio.masterOpened) {
            qDebug() << "[ApplicationManager] Started Master Audio Recorder:" << m_masterWavPath;
            anyFile = true;
        } else {
            qWarning() << "[ApplicationManager] Failed to start Master WAV recorder at:" << m_masterWavPath;
        }
        for (auto it = audio.channelPaths.cbegin(); it != audio.channelPaths.cend(); ++it) {
            m_audioFilePaths.insert(it.key(), it.value());
            qDebug() << "[ApplicationManager] Started ISO Audio Recorder for channel" << it.key() << "at"
                     << it.value();
            anyFile = true;
        }
    }

    // Nothing could be written: the audio start and feed are undone, the empty folder is removed
    // and the paths are cleared before reporting.
    if (!anyFile) {
        if (m_c.stopAudio)
            m_c.stopAudio(m_startClock);
        if (m_c.feedProgramAudio)
            m_c.feedProgramAudio({});
        QDir().rmdir(takeFolder); // an empty folder must not use up a take number
        m_videoFilePaths.clear();
        m_videoFileSizes.clear();
        m_audioFilePaths.clear();
        abortStart(QStringLiteral("Recording did not start: no file could be opened in %1").arg(takeFolder));
        return false;
    }

    // From here on each camera hands its frames to its own track, and the
    // tracks their pictures to the program.
    m_tracks.clear();
    m_program.reset();
    if (program) {
        std::vector<int> channels;
        for (const auto &[id, encoder] : opened)
            channels.push_back(id);
        // Only channels with an open camera encoder feed the program; the active source is live at
        // slot 0.
        m_program = std::make_shared<ProgramTrack>(program, channels, params.activeSourceId);
    }
    for (const auto &[id, encoder] : opened) {
        Track t;
        t.source = cameras.at(id);
        t.keepsCameraPictures = files.at(id).kept.has_value();
        // Every track gets the same start clock and rate, so all files share one frame grid.
        t.track = std::make_shared<CameraTrack>(id, encoder, m_startClock, m_rate, t.source->nominalFrameRate(),
                                                m_program);
        // A camera that refuses the sink keeps its track in the take; only a warning is logged.
        if (!t.source->addFrameSink(t.track))
            qWarning() << "[ApplicationManager] The camera on channel" << id << "cannot deliver its frames to the take";
        m_tracks.emplace(id, std::move(t));
    }

    m_isRecording = true;
    m_startTimecode = Timecode::text(m_startFrame, takeTimecodeRate());
    m_journal.begin(takeFolder, journalRecord(startLocal, masterOpened), m_startClock);
    if (m_c.setChannelRecording) {
        for (int id : kChannelIds)
            m_c.setChannelRecording(id, true);
    }
    m_lastMetricsClock = m_startClock;
    // A zero interval records each camera's frame count as the starting point without producing a
    // rate.
    measureCameraRate(0.0);
    m_lastBytes = takeBytes();
    m_lastDiskCheck = m_startClock;
    // Initial disk figures come from the reading taken before start; -1 stands for an unknown
    // time.
    if (m_diskWatched) {
        const std::optional<double> left = DiskBudget::secondsLeft(*freeAtStart, estimate, m_diskLimits);
        setDiskFigures(left ? *left : -1.0, *freeAtStart);
    }
    m_timecodeTimer.start();
    qDebug() << "[ApplicationManager] RECORDING STARTED";
    emit isRecordingChanged();
    emit performanceMetricsChanged();
    return true;
}

// ---- clock

void RecordingSession::updateTimecode()
{
    if (!m_isRecording)
        return;
    const int64_t now = monotonicNow();
    m_timecode = TakeNaming::timecode((now - m_startClock) / 1000000);
    // Frames written is the whole slots elapsed on the grid, not the encoders' own counts.
    m_framesWritten = slotsAt(now);
    m_journal.noteFrames(m_framesWritten, now);
    emit timecodeChanged();
    // No cut can start before this frame any more: the program may write up to it.
    if (m_program)
        m_program->settleBefore(cutFrame((now - m_startClock) / 1000000));
    // Each tick lets a camera that has been silent for 2 s pad its file with its last picture up
    // to that point.
    for (auto &[id, t] : m_tracks)
        t.track->padStalled(now, kStalledCamera);
    watchQueues(now);

    // A file that cannot be written any more ends the take at once, so the
    // files keep what they have and nothing records silently into the void.
    const QStringList failures = writeFailures();
    if (!failures.isEmpty()) {
        qWarning().noquote() << "[ApplicationManager] Stopping the take: cannot write" << failures.join(QStringLiteral("; "));
        m_stopForWriteError = true;
        stopRecording();
        return;
    }
    // The disk is asked at most once a second, not on every 20 ms tick.
    if (now - m_lastDiskCheck >= kDiskCheckNs)
        watchDisk(now);
}

int64_t RecordingSession::takeBytes() const
{
    return encoderBytes() + (m_c.audioBytesWritten ? m_c.audioBytesWritten() : 0);
}

QStringList RecordingSession::writeFailures() const
{
    // Gathers the write errors of every camera encoder, the program encoder and the audio, each
    // labelled by its file.
    QStringList failures;
    for (const auto &[id, t] : m_tracks) {
        const std::string error = t.track->encoder()->writeError();
        if (!error.empty())
            failures << QStringLiteral("%1: %2").arg(m_videoFilePaths.value(id), QString::fromStdString(error));
    }
    if (m_program) {
        const std::string error = m_program->encoder()->writeError();
        if (!error.empty())
            failures << QStringLiteral("%1: %2").arg(m_programFilePath, QString::fromStdString(error));
    }
    if (m_c.audioWriteError) {
        const QString audio = m_c.audioWriteError();
        if (!audio.isEmpty())
            failures << audio;
    }
    return failures;
}

void RecordingSession::watchDisk(int64_t now)
{
    // The check time is stored even when the disk is not watched, so the once-a-second gate still
    // applies.
    m_lastDiskCheck = now;
    if (!m_diskWatched)
        return;
    const std::optional<int64_t> free = freeBytesOf(m_takeFolder);
    const TakeDiskWatch::Reading reading = m_diskWatch.update(now - m_startClock, takeBytes(), free);
    setDiskFigures(reading.secondsLeft ? *reading.secondsLeft : -1.0, free ? *free : -1);
    if (reading.stop) {
        m_stopReason = QStringLiteral("Recording stopped: the disk is almost full (%1 free in %2); every file of the "
                                      "take is complete")
                           .arg(DiskBudget::sizeText(*free), m_recordingPath);
        qWarning().noquote() << "[ApplicationManager] Stopping the take: the disk is almost full:"
                             << DiskBudget::sizeText(*free) << "free in" << m_recordingPath;
        stopRecording();
        return;
    }
    if (reading.warn) {
        // Minutes are rounded up: 90 s left shows as 2 min.
        const int minutes = int(std::ceil(*reading.secondsLeft / 60.0));
        const QString message = QStringLiteral("Disk almost full: about %1 min of recording left in %2 (%3 free); "
                                               "the take stops by itself before the disk is full")
                                    .arg(minutes)
                                    .arg(m_recordingPath, DiskBudget::sizeText(*free));
        qWarning().noquote() << "[ApplicationManager]" << message;
        m_diskWarning = QStringLiteral("Disk almost full");
        // Refreshes the warning text right away so it includes the disk warning.
        watchQueues(now);
        notify(message);
    }
}

void RecordingSession::setDiskFigures(double secondsLeft, int64_t freeBytes)
{
    // Emits only on a change; -1 in either figure means unknown.
    if (secondsLeft == m_diskSecondsLeft && freeBytes == m_diskFreeBytes)
        return;
    m_diskSecondsLeft = secondsLeft;
    m_diskFreeBytes = freeBytes;
    emit diskSpaceChanged();
}

void RecordingSession::watchQueues(int64_t now)
{
    QStringList behind;
    for (auto &[id, t] : m_tracks) {
        // A queue is sampled at most every 250 ms; between samples the earlier verdict is reused.
        if (!t.queueSamples.empty() && now - t.queueSamples.back().first < kQueueSampleNs) {
            if (t.fallingBehind)
                behind << cameraLabel(id);
            continue;
        }
        const EncoderStats stats = t.track->encoder()->stats();
        t.queueSamples.emplace_back(now, stats.queueDepth);
        // Drops old samples while the second one is itself at least 2 s old, so the front stays
        // the newest sample that still covers the window.
        while (t.queueSamples.size() > 2 && now - t.queueSamples[1].first >= kQueueGrowthWindowNs)
            t.queueSamples.pop_front();
        // With less than 2 s of history nothing counts as growing yet.
        const bool window = now - t.queueSamples.front().first >= kQueueGrowthWindowNs;
        bool growing = window;
        for (size_t i = 1; growing && i < t.queueSamples.size(); ++i)
            growing = t.queueSamples[i].second >= t.queueSamples[i - 1].second;
        growing = growing && t.queueSamples.back().second - t.queueSamples.front().second >= kQueueGrowthFrames;
        // A full queue no longer grows: it drops.
        const bool overflowing = stats.framesDropped > t.droppedAtLastSample;
        t.droppedAtLastSample = stats.framesDropped;
        if (growing || overflowing) {
            if (!t.fallingBehind)
                qWarning().noquote() << "[ApplicationManager] The encoder of" << cameraLabel(id)
                                     << "cannot keep up:" << stats.queueDepth << "frames queued";
            t.fallingBehind = true;
        } else if (t.fallingBehind && stats.queueDepth <= 1) {
            t.fallingBehind = false;
        }
        if (t.fallingBehind)
            behind << cameraLabel(id);
    }
    QStringList warnings;
    if (!behind.isEmpty())
        warnings << QStringLiteral("Encoder falling behind: %1").arg(behind.join(QStringLiteral(", ")));
    if (!m_diskWarning.isEmpty())
        warnings << m_diskWarning;
    // The encoder warnings and the disk warning are joined into one text; an empty text clears it.
    setRecordingWarning(warnings.join(QStringLiteral("; ")));
}

void RecordingSession::setRecordingWarning(const QString &warning)
{
    if (warning == m_recordingWarning)
        return;
    m_recordingWarning = warning;
    emit recordingWarningChanged();
}

void RecordingSession::onActiveSourceChanged(int sourceId)
{
    // Switches outside a take, to ids outside 1 to 4, or to the source already live are ignored.
    if (!m_isRecording || sourceId < 1 || sourceId > 4)
        return;
    if (!m_cuts.isEmpty() && m_cuts.last().sourceId == sourceId)
        return;
    // The cut's offset is elapsed milliseconds; the program gets the same offset converted to a
    // frame.
    m_cuts.append(CutEntry{sourceId, elapsedMs()});
    if (m_program)
        m_program->addCut(sourceId, cutFrame(m_cuts.last().offsetMs));
    m_journal.addCut(m_cuts.last(), monotonicNow());
}

void RecordingSession::setBitrate(int kbps)
{
    QStringList refused;
    // Every encoder is asked to change its rate, and those that refuse are named together in one
    // notice.
    for (const auto &[id, t] : m_tracks) {
        // A camera's own pictures keep the bit rate the camera gave them.
        if (t.keepsCameraPictures)
            continue;
        if (!t.track->encoder()->setBitrate(kbps))
            refused << cameraLabel(id);
    }
    if (m_program && !m_program->encoder()->setBitrate(kbps))
        refused << QStringLiteral("the program file");
    if (refused.isEmpty())
        return;
    const QString message = QStringLiteral("Bit rate %1 kbps not applied to %2: the encoder cannot change its rate "
                                           "while it records; the next take uses it")
                                .arg(kbps)
                                .arg(refused.join(QStringLiteral(", ")));
    qWarning().noquote() << "[ApplicationManager]" << message;
    emit recordingNotice(message);
}

// ---- stop

void RecordingSession::stopRecording()
{
    if (!m_isRecording)
        return;
    qDebug() << "[ApplicationManager] stopRecording() triggered.";
    // The end time is read first, so the length does not include the time the stop itself takes.
    const int64_t end = monotonicNow();
    // Every camera file holds the same number of frames, the take's length on
    // the grid; from now on no frame for a later slot is recorded (before
    // anything else runs, however long the signals below take).
    const int64_t frameCount =
        std::max<int64_t>(1, std::llround(double(end - m_startClock) / 1e9 * m_fps));
    for (auto &[id, t] : m_tracks)
        t.track->closeAt(frameCount);
    m_isRecording = false;
    m_timecodeTimer.stop();
    emit isRecordingChanged();
    if (m_c.setChannelRecording) {
        for (int id : kChannelIds)
            m_c.setChannelRecording(id, false);
    }
    const int64_t endMs = (end - m_startClock) / 1000000;
    m_framesWritten = frameCount;
    m_timecode = TakeNaming::timecode(endMs);
    emit timecodeChanged();

    // The frames of the take's last moments are still on their way from the
    // cameras: every track waits a little for them, then fills its file up to
    // the end.
    const auto deadline = std::chrono::steady_clock::now() + m_endFrameWait;
    for (auto &[id, t] : m_tracks) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A camera that has already stopped delivers nothing more, so it is not waited for.
        if (t.source->isRunning())
            t.track->waitForEnd(std::max(std::chrono::milliseconds(0), left));
    }
    for (auto &[id, t] : m_tracks) {
        // The track is finished before its sink is removed, so padding to the end happens while
        // the track is still registered.
        t.track->finish();
        t.source->removeFrameSink(t.track.get());
    }
    // The program finishes after every camera track, as its contract requires, with the same frame
    // count.
    if (m_program)
        m_program->finish(frameCount);

    // The audio first: the camera files get the master mix up to the end
    // before their encoders complete them.
    QString audioWriteError;
    if (m_c.stopAudio) {
        // The WAV files end where the camera files do, on the take's grid.
        const int64_t videoEnd = m_startClock + std::llround(double(frameCount) * 1e9 / m_fps);
        const TakeAudioFiles audio = m_c.stopAudio(videoEnd);
        for (auto it = audio.channelPaths.cbegin(); it != audio.channelPaths.cend(); ++it)
            m_audioFilePaths.insert(it.key(), it.value());
        audioWriteError = audio.writeError;
    }
    if (m_c.feedProgramAudio)
        m_c.feedProgramAudio({});
    // stop() encodes what is queued and flushes the encoder's delayed frames;
    // the encoders drain side by side, so the stop takes as long as the
    // slowest one rather than the sum of all.
    {
        std::vector<std::thread> stoppers;
        // Each thread copies the encoder's shared pointer, so it keeps the encoder alive until its
        // stop returns.
        for (const auto &[id, t] : m_tracks)
            stoppers.emplace_back([encoder = t.track->encoder()] { encoder->stop(); });
        if (m_program)
            stoppers.emplace_back([encoder = m_program->encoder()] { encoder->stop(); });
        for (std::thread &thread : stoppers)
            thread.join();
    }
    // Completing a file can fail too (the disk filled meanwhile).
    QStringList failures = writeFailures();
    // The audio error from the stop is added only if the collaborator's live error did not already
    // report it.
    if (!audioWriteError.isEmpty() && !failures.contains(audioWriteError))
        failures << audioWriteError;

    const int64_t now = monotonicNow();
    const double seconds = now > m_lastMetricsClock ? double(now - m_lastMetricsClock) / 1e9 : 0.0;
    // A last read of every track's counters before the tracks go away, with no loss logging.
    refreshTelemetry(seconds, false);
    if (m_program) {
        // The program's counters are kept, so programCounters still answers after m_program is
        // reset.
        m_programCounters = m_program->counters();
        qDebug().noquote() << "[ApplicationManager] Program file:" << m_programCounters.written << "frames,"
                           << m_programCounters.repeated << "repeated," << m_programCounters.dropped << "dropped,"
                           << m_programCounters.late << "late cuts";
    }
    m_tracks.clear();
    m_program.reset();
    m_diskWarning.clear();
    setRecordingWarning(QString());
    setDiskFigures(-1.0, -1);
    writePerfRow(m_timecode);
    emit performanceMetricsChanged();

    // The timelines last as long as the files: the take's frames on the grid.
    int64_t duration = endMs < 1 ? endMs : std::llround(double(frameCount) * 1000.0 / m_fps);
    if (duration < 1)
        duration = 1000;
    m_lastDurationMs = duration;
    qDebug() << "[ApplicationManager] RECORDING STOPPED";
    // The export runs before the journal is completed, so the journal marks the take complete only
    // once the timelines exist.
    if (m_c.exportTake)
        m_c.exportTake(exportInput(duration));
    // Only now are the files whole and the timelines written.
    m_journal.complete(frameCount);

    // Why the take ended by itself, or that a file of it could not be
    // written, for the operator (after the export: the timelines are written).
    if (!failures.isEmpty()) {
        // A take stopped by a write error says so; otherwise the failure only marks the take as
        // incomplete.
        const QString message =
            (m_stopForWriteError ? QStringLiteral("Recording stopped: cannot write %1; the files keep what was "
                                                  "written before")
                                 : QStringLiteral("The take is incomplete: cannot write %1"))
                .arg(failures.join(QStringLiteral("; ")));
        qWarning().noquote() << "[ApplicationManager]" << message;
        notify(message);
    } else if (!m_stopReason.isEmpty()) {
        notify(m_stopReason);
    }
    // Cleared, so a later take starts with no leftover stop reason.
    m_stopReason.clear();
    m_stopForWriteError = false;
}

// Opens the program file's encoder beside the camera files': the take's
// size, rate, codec and container, the master mix as its audio; null when it
// cannot open (the take records without it).
std::shared_ptr<IEncoder> RecordingSession::openProgram(const TakeParameters &params, const std::string &preset,
                                                        const QString &takeFolder)
{
    // The program file sits in the take folder as Program with the take container's extension.
    const QString path = QStringLiteral("%1/Program.%2")
                             .arg(takeFolder, QString::fromStdString(containerExtension(params.quality.container)));
    EncoderSettings settings = takeEncoderSettings(params.quality, path, m_width, m_height, m_rate, preset);
    // The program file carries audio only when a feed exists to supply it.
    settings.audioSampleRate = m_c.feedProgramAudio ? AudioFormat::kSampleRate : 0;
    // The program's encoder is requested from the factory with channel id 0.
    std::shared_ptr<IEncoder> encoder = m_c.makeEncoder ? m_c.makeEncoder(0) : std::make_shared<LibavEncoder>();
    if (!encoder || !encoder->open(settings)) {
        qWarning() << "[ApplicationManager] Failed to start the program file's encoder at" << path;
        return nullptr;
    }
    m_programFilePath = path;
    qDebug() << "[ApplicationManager] Started the program file's encoder at" << path;
    return encoder;
}

TakeJournalRecord RecordingSession::journalRecord(const QDateTime &startLocal, bool masterOpened) const
{
    TakeJournalRecord r;
    r.sessionName = m_sessionName;
    r.takeName = QFileInfo(m_takeFolder).fileName();
    r.startLocal = startLocal.toString(Qt::ISODateWithMs);
    r.startTimecode = m_startTimecode;
    r.startFrame = m_startFrame;
    r.rateNumerator = m_rate.numerator;
    r.rateDenominator = m_rate.denominator;
    r.width = m_width;
    r.height = m_height;
    for (auto it = m_videoFilePaths.cbegin(); it != m_videoFilePaths.cend(); ++it)
        r.cameraFiles.insert(it.key(), QFileInfo(it.value()).fileName());
    if (!m_videoFilePaths.isEmpty())
        r.container = QFileInfo(m_videoFilePaths.first()).suffix();
    if (!m_programFilePath.isEmpty())
        r.programFile = QFileInfo(m_programFilePath).fileName();
    if (masterOpened)
        r.masterWav = QFileInfo(m_masterWavPath).fileName();
    for (auto it = m_audioFilePaths.cbegin(); it != m_audioFilePaths.cend(); ++it)
        r.channelWavs.insert(it.key(), QFileInfo(it.value()).fileName());
    // The record gets the cut list as it stands when the take starts.
    r.cuts = m_cuts;
    return r;
}

TimelineExportInput RecordingSession::exportInput(int64_t durationMs) const
{
    TimelineExportInput in;
    in.sessionName = m_sessionName;
    in.recordingPath = m_recordingPath;
    in.takeFolder = m_takeFolder;
    in.videoFilePaths = m_videoFilePaths;
    in.programFilePath = m_programFilePath;
    in.videoFileSizes = m_videoFileSizes;
    in.audioFilePaths = m_audioFilePaths;
    in.masterWavPath = m_masterWavPath;
    in.cuts = m_cuts;
    in.startTimecode = m_startTimecode;
    // Timeline length and rate match the files on the take's grid.
    in.durationMs = durationMs;
    in.sequenceFps = m_fps;
    in.sequenceWidth = m_width;
    in.sequenceHeight = m_height;
    return in;
}

// ---- telemetry

int64_t RecordingSession::encoderBytes() const
{
    int64_t total = 0;
    // Bytes from every camera encoder and the program encoder; audio bytes are added separately by
    // the callers.
    for (const auto &[id, t] : m_tracks)
        total += t.track->encoder()->stats().bytesWritten;
    if (m_program)
        total += m_program->encoder()->stats().bytesWritten;
    return total;
}

// Reads every track's counters: the per-camera figures, the take's repeats
// and drops, and (during a take) the slowest camera's rate over `seconds`.
void RecordingSession::refreshTelemetry(double seconds, bool logLosses)
{
    QVariantList telemetry;
    int64_t lost = 0;
    double slowest = -1.0;
    for (auto &[id, t] : m_tracks) {
        const CameraTrackCounters c = t.track->counters();
        const EncoderStats encoded = t.track->encoder()->stats();
        // The camera's delivered frames since the last reading, divided by the interval length.
        const double fps = seconds > 0.0 ? double(c.delivered - t.last.delivered) / seconds : 0.0;
        if (seconds > 0.0 && (slowest < 0.0 || fps < slowest))
            slowest = fps;
        // The take's drop figure is cumulative: every camera's repeats plus drops since the start.
        lost += c.repeated + c.dropped;
        if (logLosses && seconds > 0.0) {
            const int64_t repeated = c.repeated - t.last.repeated;
            const int64_t dropped = c.dropped - t.last.dropped;
            // E.g. 2 s at 30 fps is 60 slots; the 1% limit is 0.6 frames, so a single repeat or
            // drop is already logged.
            const double slotCount = seconds * m_fps;
            if (double(repeated + dropped) > kLossWarningShare * slotCount)
                qWarning().noquote() << "[ApplicationManager]" << cameraLabel(id) << "repeated" << repeated
                                     << "and dropped" << dropped << "of" << qint64(std::llround(slotCount))
                                     << "frames in the last" << QString::number(seconds, 'f', 1) << "s";
        }
        telemetry.append(QVariantMap{{QStringLiteral("channel"), id},
                                     {QStringLiteral("fps"), fps},
                                     {QStringLiteral("delivered"), qint64(c.delivered)},
                                     {QStringLiteral("written"), qint64(c.written)},
                                     {QStringLiteral("repeated"), qint64(c.repeated)},
                                     {QStringLiteral("dropped"), qint64(c.dropped)},
                                     {QStringLiteral("queued"), qint64(c.queued)},
                                     {QStringLiteral("fallingBehind"), t.fallingBehind},
                                     {QStringLiteral("audioLost"), qint64(encoded.audioFramesLost)},
                                     {QStringLiteral("audioPadded"), qint64(encoded.audioFramesPadded)}});
        // Stores the current counters as the starting point for the next interval's differences.
        t.last = c;
    }
    m_cameraTelemetry = telemetry;
    m_droppedFrames = lost;
    // Without an interval the previous rate is kept.
    if (slowest >= 0.0)
        m_currentFps = slowest;
}

void RecordingSession::updatePerformanceMetrics()
{
    const int64_t now = monotonicNow();
    const double seconds = now > m_lastMetricsClock ? double(now - m_lastMetricsClock) / 1e9 : 0.0;
    m_lastMetricsClock = now;
    // Old values are kept so the change signal is emitted only when something shown actually
    // changed.
    const double oldFps = m_currentFps, oldSpeed = m_diskWriteSpeedMBs;
    const int64_t oldDropped = m_droppedFrames;
    const QVariantList oldTelemetry = m_cameraTelemetry;
    // The cameras are sampled during a take too, so the first interval after
    // the stop already has a baseline.
    const double cameraRate = measureCameraRate(seconds);
    if (m_isRecording) {
        const int64_t bytes = encoderBytes() + (m_c.audioBytesWritten ? m_c.audioBytesWritten() : 0);
        if (seconds > 0.0)
            m_diskWriteSpeedMBs = double(std::max<int64_t>(0, bytes - m_lastBytes)) / seconds / 1e6;
        m_lastBytes = bytes;
        // With no tracks the rate is shown as 0; otherwise refreshTelemetry replaces it with the
        // slowest camera's rate.
        m_currentFps = m_tracks.empty() ? 0.0 : m_currentFps;
        refreshTelemetry(seconds, true);
        const QString tc = TakeNaming::timecode(elapsedMs());
        qDebug().noquote() << "[ApplicationManager] REC" << tc << "FPS:" << QString::number(m_currentFps, 'f', 1)
                           << "DROPS:" << m_droppedFrames << "WRITE:" << QString::number(m_diskWriteSpeedMBs, 'f', 2)
                           << "MB/s";
        writePerfRow(tc);
    } else {
        // Between takes the rate shown is the slowest live camera's delivery rate.
        m_currentFps = cameraRate;
        m_diskWriteSpeedMBs = 0.0;
    }
    if (oldFps != m_currentFps || oldSpeed != m_diskWriteSpeedMBs || oldDropped != m_droppedFrames
        || oldTelemetry != m_cameraTelemetry)
        emit performanceMetricsChanged();
    if (m_c.sampleProcess) {
        m_c.sampleProcess(m_cpuUsage, m_ramUsage);
        emit metricsChanged();
    }
}

// The slowest delivered rate of the running cameras over the interval,
// counting only cameras that ran on their channel at both ends of it.
double RecordingSession::measureCameraRate(double seconds)
{
    double slowest = -1.0;
    for (int id : kChannelIds) {
        const std::shared_ptr<ISource> source = m_c.liveCamera ? m_c.liveCamera(id) : nullptr;
        if (!source) {
            m_cameraCounts.erase(id);
            continue;
        }
        const uint64_t frames = source->framesDelivered();
        const auto it = m_cameraCounts.find(id);
        // A rate counts only for the same source object whose counter did not go backwards, so a
        // replaced or restarted camera gives no bogus rate.
        if (it != m_cameraCounts.end() && it->second.source.lock() == source && frames >= it->second.frames
            && seconds > 0.0) {
            const double rate = double(frames - it->second.frames) / seconds;
            if (slowest < 0.0 || rate < slowest)
                slowest = rate;
        }
        // The current count becomes the starting point for this channel's next interval.
        m_cameraCounts[id] = CameraCount{source, frames};
    }
    return slowest < 0.0 ? 0.0 : slowest;
}

void RecordingSession::writePerfRow(const QString &timecode)
{
    if (m_perfLogPath.isEmpty())
        return;
    QFile file(m_perfLogPath);
    // The header is written only into a new or empty file.
    const bool fresh = !file.exists() || file.size() == 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    if (fresh) {
        QString header = QStringLiteral("time,timecode,fps,dropped_frames,write_mbs");
        for (int id : kChannelIds)
            header += QStringLiteral(",cam%1_fps,cam%1_delivered,cam%1_written,cam%1_repeated,cam%1_dropped,cam%1_queued")
                          .arg(id);
        file.write(header.toUtf8() + '\n');
    }
    QString row = QStringLiteral("%1,%2,%3,%4,%5")
                      .arg(localNow().toString(Qt::ISODateWithMs), timecode, QString::number(m_currentFps, 'f', 2))
                      .arg(m_droppedFrames)
                      .arg(QString::number(m_diskWriteSpeedMBs, 'f', 3));
    for (int id : kChannelIds) {
        QVariantMap camera;
        for (const QVariant &entry : m_cameraTelemetry) {
            if (entry.toMap().value(QStringLiteral("channel")).toInt() == id)
                camera = entry.toMap();
        }
        // A channel without telemetry still gets six empty fields, so the columns stay aligned
        // with the header.
        if (camera.isEmpty()) {
            row += QStringLiteral(",,,,,,");
            continue;
        }
        row += QStringLiteral(",%1,%2,%3,%4,%5,%6")
                   .arg(QString::number(camera.value(QStringLiteral("fps")).toDouble(), 'f', 2))
                   .arg(camera.value(QStringLiteral("delivered")).toLongLong())
                   .arg(camera.value(QStringLiteral("written")).toLongLong())
                   .arg(camera.value(QStringLiteral("repeated")).toLongLong())
                   .arg(camera.value(QStringLiteral("dropped")).toLongLong())
                   .arg(camera.value(QStringLiteral("queued")).toLongLong());
    }
    file.write(row.toUtf8() + '\n');
}
