#pragma once

#include "encoding/IEncoder.h"
#include "frames/CompressedPicture.h"

#include <memory>
#include <string>

// IEncoder for a camera that compresses its pictures itself: the compressed
// picture each frame carries (SharedFrame::compressed) goes into the file as
// the camera made it, never decoded or encoded again, at the camera's size
// (the settings' width and height are the pictures' size, not a size to fit
// them into). Frames come as to LibavEncoder: frameIndex is the take's slot,
// presented at frameIndex / fps, the first picture also fills the slots before
// it so the file starts at 0.
//
// MJPEG goes into MOV or Matroska (and MP4 where keepsCodecIn allows it), a
// slot without a picture of its own is the previous picture's packet again,
// so the file keeps a constant frame rate. H.264 goes into MP4, MOV or
// Matroska with the parameter sets of the first key frame as the stream's
// extradata (the extract_extradata bitstream filter); pictures before that
// key frame cannot be decoded and are dropped (counted in framesDropped and
// picturesAwaitingKeyFrame). So are the pictures after a lost one (the
// frames' serial numbers jump, or the queue had no room) up to the next key
// frame: they refer to what is missing and would decode damaged, so the file
// keeps the last good picture meanwhile. A second copy of an inter-coded
// H.264 picture would not decode to the same picture, so a slot without a
// picture of its own lengthens the previous picture instead: its sample
// lasts until the next picture's slot. The counters are the same either way: every slot
// counts as written, the ones without a picture of their own as repeats. Each
// H.264 picture is therefore written when the next one (or the end) comes.
//
// The file is written as LibavEncoder writes it, so a killed take leaves the
// same kind of file and Mp4::recoverCutOffFile takes it back: MP4 and MOV as
// fragments (MJPEG about a second each, H.264 at every key frame and at least
// every second), Matroska with clusters of at most a second; at stop MP4 and
// MOV are made regular in place. The start timecode and the program audio
// (LibavAudioTrack) are written as LibavEncoder writes them. The container's
// header needs the stream's parameters: MJPEG's are known at open, so
// setStartTimecode writes it; H.264 waits for the parameter sets, so the
// worker writes it (with the timecode setStartTimecode kept) before the first
// picture.
//
// Threads as LibavEncoder: open, setStartTimecode, setBitrate, stats and
// destruction on the owning thread (the GUI thread during a take); pushFrame
// on the camera's capture thread; pushAudio on the audio tick's thread (the
// GUI thread), overlapping pushFrame; stop (or abandon) on a helper thread
// after the last pushFrame, never overlapping the others. open starts one
// worker thread that owns the muxer, the bitstream filter, the held packet and
// the audio track. The queue mutex guards the two queues, stopRequested,
// abandonRequested and the drain deadline; the header mutex guards the
// timecode, headerWritten and headerFailed (and the muxer until the header is
// written); the error mutex guards the first write error's text. Counters are
// atomics. No other lock is taken while any of these mutexes is held.
class LibavPassthroughWriter final : public IEncoder
{
public:
    explicit LibavPassthroughWriter(CompressedCodec codec);
    ~LibavPassthroughWriter() override;

    LibavPassthroughWriter(const LibavPassthroughWriter &) = delete;
    LibavPassthroughWriter &operator=(const LibavPassthroughWriter &) = delete;

    // Whether a file of `container` can keep pictures of `codec`; false
    // with the reason for the operator.
    static bool keepsCodecIn(CompressedCodec codec, RecordingContainer container, std::string *why = nullptr);

    // The settings' output path, container, size (the camera's pictures),
    // fps and audio format are used; the encoding fields are not.
    bool open(const EncoderSettings &settings) override;
    void pushFrame(VideoFrame frame) override;
    void pushAudio(const float *samples, int64_t frames) override;
    void stop() override;
    // Ends at once, leaving the file as it stands (as a killed process
    // would): the frames still queued are dropped, the container is not
    // completed. Called like stop, instead of it.
    void abandon();
    bool setStartTimecode(const std::string &timecode) override;
    // The camera chose the bit rate: always false.
    bool setBitrate(int kbps) override;
    EncoderStats stats() const override;
    std::string writeError() const override;

    // With false the file stays fragmented at stop (the default makes it regular).
    void setFinalizeAtStop(bool finalize);
    // Frames the queue holds at most (one second at the output rate).
    int queueCapacity() const;
    CompressedCodec codec() const;
    // H.264 pictures dropped while waiting for a key frame: before the
    // first one with parameter sets, and after a lost picture (also in
    // framesDropped). Any thread.
    int64_t picturesAwaitingKeyFrame() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
