#pragma once

#include "encoding/RecordingContainer.h"
#include "frames/SharedFrame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One frame handed to an encoder: R, G, B, A bytes, top row first, rows of
// width * 4 bytes without gaps; frameIndex is the take's output slot and sets
// the presentation time (frameIndex / fps seconds). The picture is shared, not
// copied: during a take it is the camera's own buffer, which nobody writes
// while a frame holds it, so queued frames cost no copy and no memory of their
// own. A frame with repeatOnly set carries no picture: the slots up to and
// including frameIndex repeat the previous picture (a stalled camera, the end
// of a take).
struct VideoFrame
{
    std::shared_ptr<const SharedFrame> image;
    int64_t frameIndex = 0;
    bool repeatOnly = false;

    int width() const { return image ? image->width : 0; }
    int height() const { return image ? image->height : 0; }
    const uint8_t *data() const { return image ? image->pixels.data() : nullptr; }
    std::size_t size() const { return image ? image->pixels.size() : 0; }

    // A frame owning a picture of its own (probes, benchmarks, tests).
    static VideoFrame fromPixels(std::vector<uint8_t> pixels, int width, int height, int64_t frameIndex)
    {
        auto picture = std::make_shared<SharedFrame>();
        picture->pixels = std::move(pixels);
        picture->width = width;
        picture->height = height;
        return VideoFrame{std::move(picture), frameIndex};
    }
};

// Everything an encoder needs to open one video file.
struct EncoderSettings
{
    std::wstring outputPath;
    int width = 1920;
    int height = 1080;
    double fps = 30.0;
    int targetBitrateKbps = 10000;
    int maxBitrateKbps = 12000;
    int rateControl = 0; // 0 = CBR, 1 = VBR, 2 = CQP
    int cqpLevel = 20;
    int keyframeIntervalSec = 2;
    int bFrames = 2;
    std::wstring colorSpace = L"Rec.709";
    std::wstring colorRange = L"Limited (16-235)";
    bool useHevc = false;
    // Which implementation encodes: an FFmpeg encoder name ("libx264",
    // "h264_vaapi", ...); empty picks the software encoder of the codec.
    std::string encoderName;
    // Device node for encoders that need one (VAAPI render node).
    std::string hardwareDevice;
    // Speed preset of software encoders ("veryfast" when empty).
    std::string speedPreset;
    // "Baseline", "Main" or "High" (HEVC: "Main"); empty or one the encoder
    // does not offer leaves the encoder's own choice.
    std::string profile;
    // Lets the rate control look ahead about a second of frames (encoders
    // that can); off, it decides frame by frame.
    bool lookahead = false;
    // The file's container; outputPath carries its extension.
    RecordingContainer container = RecordingContainer::Mp4;
    // A take's file: open leaves the container's header to
    // setStartTimecode, which the take calls once its start is known.
    bool startTimecodeFollows = false;
    // The program audio the file carries beside its video (pushAudio): its
    // sample rate and channel count; 0 Hz: the file has no audio stream.
    int audioSampleRate = 0;
    int audioChannels = 2;
};

// What happened to the frames of one encoder so far.
struct EncoderStats
{
    int64_t framesQueued = 0;   // pictures accepted by pushFrame
    int64_t framesEncoded = 0;  // frames written, repeats included
    int64_t framesDropped = 0;  // pictures not written: queue overflow, conversion or encode errors, left at stop
    int64_t bytesWritten = 0;   // bytes of the output file so far
    int64_t framesRepeated = 0; // frames written that repeat the previous picture (slots without a picture of their own)
    int64_t queueDepth = 0;     // pictures waiting to be encoded now
    // Program audio, in sample frames (one sample of every channel).
    int64_t audioFramesWritten = 0; // in the file, the silence below included
    int64_t audioFramesLost = 0;    // arrived but not written (queue full, encode errors): silent in the file
    int64_t audioFramesPadded = 0;  // never arrived before the end of the video: silent in the file
};

// A video encoder writing one file. open, pushFrame, stop and setBitrate are
// called from one thread at a time (the GUI thread; a take may stop its
// encoders side by side on helper threads while it waits); pushAudio comes
// from the audio tick (the GUI thread) and may overlap pushFrame, never stop
// or destruction; implementations
// may encode on a worker thread of their own. stats may be called from any
// thread. Destruction finishes the file.
class IEncoder
{
public:
    virtual ~IEncoder() = default;
    // Creates the file and starts encoding; false (and a log line) on failure.
    virtual bool open(const EncoderSettings &settings) = 0;
    // Queues the frame; never blocks. Pictures that do not fit are dropped and
    // counted. Slot indices must grow: a picture for a slot already written is
    // dropped, and slots skipped between two pictures (or before the first one,
    // so every file starts at 0) repeat the picture before them, so the file
    // keeps a constant frame rate.
    virtual void pushFrame(VideoFrame frame) = 0;
    // Before the first frame: the timecode of the file's first frame
    // ("HH:MM:SS:FF", "HH:MM:SS;FF" drop-frame), written into the file where
    // the container has a place for it. False when the file cannot take it
    // (not open, frames already written, the header cannot be written). An
    // encoder that writes no timecode accepts it and ignores it.
    virtual bool setStartTimecode(const std::string &timecode)
    {
        (void)timecode;
        return true;
    }
    // The program audio of a file opened with an audio stream: interleaved
    // float samples in the settings' audio format, in order, frame 0 of the
    // first call playing with slot 0. Never blocks; audio that cannot be
    // queued is counted lost and its place kept as silence, so what follows
    // stays in sync. At stop the audio is cut or padded with silence to end
    // with the video. Encoders without audio ignore it.
    virtual void pushAudio(const float *samples, int64_t frames)
    {
        (void)samples;
        (void)frames;
    }
    // Encodes what is queued, flushes the encoder and completes the file.
    virtual void stop() = 0;
    // Changes the average bit rate of the running encoder; false when it is
    // refused: the encoder cannot change its rate while it records, its rate
    // control has no bit rate (constant QP), or it is not running.
    virtual bool setBitrate(int kbps) = 0;
    virtual EncoderStats stats() const = 0;
    // Why writing the file failed (the disk is full, an I/O error), from the
    // first failed write on; empty while every write succeeded. Any thread.
    virtual std::string writeError() const { return {}; }
};
