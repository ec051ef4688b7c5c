/*
 * Maps a take's recording properties to one encoder's settings for the given path, size and rate.
 * Callers such as planTakeCameraFile then override what differs per file, like the container or
 * the rate of kept pictures.
 */
#include "app/recording/TakeEncoderSettings.h"

#include "audio/AudioFormat.h"

EncoderSettings takeEncoderSettings(const RecordingQuality &quality, const QString &outputPath, int takeWidth,
                                    int takeHeight, FrameRate takeRate, const std::string &speedPreset)
{
    EncoderSettings s;
    s.outputPath = outputPath.toStdWString();
    s.width = takeWidth;
    s.height = takeHeight;
    s.fps = takeRate.framesPerSecond();
    s.targetBitrateKbps = quality.targetBitrateKbps;
    s.maxBitrateKbps = quality.maxBitrateKbps;
    // "VBR" gives 1 and "CQP" gives 2; any other mode, "CBR" included, gives 0.
    s.rateControl = quality.rateControlMode == QLatin1String("VBR") ? 1
        : quality.rateControlMode == QLatin1String("CQP")          ? 2
                                                                    : 0;
    s.cqpLevel = quality.cqpLevel;
    s.keyframeIntervalSec = quality.keyframeInterval;
    s.bFrames = quality.bFrames;
    s.profile = quality.encoderProfile.toStdString();
    s.lookahead = quality.lookahead;
    s.colorSpace = quality.colorSpace.toStdWString();
    s.colorRange = quality.colorRange.toStdWString();
    s.useHevc = quality.useHevc;
    s.encoderName = quality.encoderName;
    s.hardwareDevice = quality.hardwareDevice;
    s.speedPreset = speedPreset;
    s.container = quality.container;
    // The master mix's format, as its WAV file has it.
    s.audioSampleRate = quality.audioInCameraFiles ? AudioFormat::kSampleRate : 0;
    s.audioChannels = 2;
    // The file carries the take's start timecode, known once every camera's
    // file is open.
    s.startTimecodeFollows = true;
    return s;
}
