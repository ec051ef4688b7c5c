#pragma once

#include "audio/BroadcastWav.h"
#include "capture/ISource.h"
#include "encoding/EncoderBenchmark.h"
#include "encoding/FrameRate.h"
#include "encoding/IEncoder.h"
#include "export/TimelineExporter.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The recording properties a take turns into encoder settings.
struct RecordingQuality
{
    QString rateControlMode = QStringLiteral("CBR");
    int targetBitrateKbps = 16000;
    int maxBitrateKbps = 24000;
    int cqpLevel = 20;
    int keyframeInterval = 2;
    int bFrames = 2;
    QString encoderProfile = QStringLiteral("High");
    bool lookahead = false;
    QString colorSpace = QStringLiteral("Rec.709");
    QString colorRange = QStringLiteral("Limited (16-235)");
    // The chosen row of the encoder list: FFmpeg encoder, codec and device.
    std::string encoderName = "libx264";
    bool useHevc = false;
    std::string hardwareDevice;
    // The camera files' container.
    RecordingContainer container = RecordingContainer::Mp4;
    // Every camera file also carries the take's master mix.
    bool audioInCameraFiles = true;
    // The take also records "Program.<ext>": the live channel's pictures,
    // cut where the cut list cuts, with the master mix.
    bool programRecording = false;
};

// What the application holds when a take starts.
struct TakeParameters
{
    QString recordingPath;
    QString activeSessionName;
    int activeSourceId = 1;
    RecordingQuality quality;
    // The rate of every camera file and of the timelines; none ("Auto"): the
    // fastest live camera's nominal rate, 30 fps when none tells its rate.
    std::optional<FrameRate> frameRate = FrameRate{30, 1};
    // The size of every camera file: each camera is fitted into it between
    // black bars.
    int width = 1920;
    int height = 1080;
    // Each channel's colour range from the source dialog ("Default" when absent).
    QMap<int, QString> cameraColorRanges;
    // Channels whose ISO box is off: their camera stays live but gets no file.
    QList<int> camerasWithoutFile;
    // Channels recorded as "Camera's own": their file keeps the camera's
    // compressed pictures as delivered (at the camera's size) instead of
    // encoding them again.
    QList<int> camerasRecordingOwnFormat;
};

// Audio files of a take, as the audio side opened or completed them.
struct TakeAudioFiles
{
    QString masterPath;
    bool masterOpened = false;
    QMap<int, QString> channelPaths; // channel id -> Channel_CC_Audio.wav
    QString writeError;              // at the stop: the first file that could not be written, "path: reason"
};

// Receives the take's master mix: interleaved stereo at 48 kHz, in order,
// frame 0 at the take's start instant.
using ProgramAudioSink = std::function<void(const float *stereo, int64_t frames)>;

// Everything outside the take that it reads or calls, each replaceable in a
// test. All are called on the GUI thread. Empty functions are skipped.
struct TakeCollaborators
{
    std::function<TakeParameters()> parameters;
    // The running camera of a channel (1..4), null when none runs there.
    std::function<std::shared_ptr<ISource>(int channelId)> liveCamera;
    // A new encoder for a channel, 0 for the program file (LibavEncoder when empty).
    std::function<std::shared_ptr<IEncoder>(int channelId)> makeEncoder;
    // Speed preset for software encoders given the live cameras, one entry
    // per camera with its size and rate; "veryfast" when empty.
    std::function<std::string(const std::vector<StreamLoad> &streams)> speedPreset;
    // Opens the master and per-channel WAV files in the take folder, which
    // start with the audio of startNs (the take's start on the monotonic
    // clock) and carry the labels (Broadcast WAV) / completes them up to endNs
    // and closes them.
    std::function<TakeAudioFiles(const QString &takeFolder, int64_t startNs, const BroadcastWavLabels &labels)> startAudio;
    std::function<TakeAudioFiles(int64_t endNs)> stopAudio;
    // Hands every block of the master file, as the file gets it (the silence
    // in place of audio that never came included), also to `sink`: set just
    // before startAudio, cleared (an empty sink) after stopAudio. Without it
    // the camera files get no audio stream.
    std::function<void(ProgramAudioSink sink)> feedProgramAudio;
    // Bytes written to the take's audio files so far (for the write speed).
    std::function<int64_t()> audioBytesWritten;
    // The WAV files a take started now would write (1 when empty: the master).
    std::function<int()> audioFileCount;
    // The first audio file of the running take that could not be written, as
    // "path: reason"; empty while all went well.
    std::function<QString()> audioWriteError;
    // Free bytes of the filesystem a folder is on, nothing when it cannot be
    // asked (the platform's own answer when empty).
    std::function<std::optional<int64_t>(const QString &folder)> freeBytes;
    std::function<void(int channelId, bool recording)> setChannelRecording;
    // Measures the process since the previous call: "CPU: N%" and "RAM: X MB"
    // (a figure the platform cannot give leaves its text as it was).
    std::function<void(QString &cpuText, QString &ramText)> sampleProcess;
    // The timeline export after the stop.
    std::function<void(const TimelineExportInput &)> exportTake;
    // Clocks: monotonic nanoseconds (the cameras' and the audio's clock:
    // steady_clock) and the local date and time.
    std::function<int64_t()> monotonicNs;
    std::function<QDateTime()> localNow;
};
