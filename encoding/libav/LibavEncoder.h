#pragma once

#include "encoding/IEncoder.h"

#include <memory>

// IEncoder on FFmpeg's libraries: libswscale converts RGBA to YUV with the
// matrix and range of the settings (once per camera frame: a repeated slot
// re-encodes the converted picture; a frame that carries only the camera's
// compressed picture is decoded first, LibavPictureDecoder), libavcodec encodes (libx264, libx265 or a
// hardware encoder by name), libavformat writes the settings' container with
// every packet written through as it is muxed, so a process that dies
// mid-take leaves a file that decodes up to about its last second or two:
// MP4 and MOV as a moov without samples (written with the first fragment, so
// its edit list starts the file at 0 despite the B-frame delay) followed by
// self-contained moof/mdat fragments, one per key frame; Matroska with clusters of at most a second;
// MPEG-TS as it is. At stop MP4 and MOV get their random-access index (mfra)
// and are then turned into regular files in place
// (Mp4::finalizeFragmentedFile), on the worker thread. With an audio format
// in the settings the file also carries the program audio as AAC
// (LibavAudioTrack), encoded as far as the video has come, the newest second
// at the latest, so the interleaved file stays in step; at stop the audio is
// cut or padded with silence to end with the last slot.
//
// Threads: open, setStartTimecode, setBitrate, stats and destruction run on
// the thread that owns the encoder (the GUI thread during a take). pushFrame runs on the
// camera's capture thread (the take's CameraTrack is one of the camera's
// frame sinks), from after open until the track has finished and left the
// camera. stop runs on a helper thread of its own, one per encoder, so the
// encoders of a take drain side by side; the owning thread starts it after
// the last pushFrame and joins it, so stop never overlaps open, pushFrame,
// setBitrate or destruction. pushAudio runs on the audio tick's thread (the
// GUI thread), between open and stop, and may overlap pushFrame. open starts
// one worker thread that owns the codec, scaler, picture decoder, muxer and the program audio
// track (LibavAudioTrack); it takes frames and audio blocks from the queues
// and encodes them outside the lock. The queue mutex guards only the two
// queues, stopRequested and the drain deadline; the header mutex guards the container header until
// it is written (by setStartTimecode, or by the worker before its first
// packet when no timecode came); counters and the requested bit rate are
// atomics. The error mutex guards the text of the first write error (set by
// the worker, or by the owning thread writing the header; read by any
// thread). No other lock is taken while any of these mutexes is held.
class LibavEncoder final : public IEncoder
{
public:
    LibavEncoder();
    ~LibavEncoder() override;

    LibavEncoder(const LibavEncoder &) = delete;
    LibavEncoder &operator=(const LibavEncoder &) = delete;

    bool open(const EncoderSettings &settings) override;
    void pushFrame(VideoFrame frame) override;
    // AAC in every container; see IEncoder. Queues at most ten seconds.
    void pushAudio(const float *samples, int64_t frames) override;
    void stop() override;
    // Ends at once for a file nobody keeps (a benchmark clip): the frames
    // still queued and the pictures the codec holds back are dropped, the
    // container is not completed. Called like stop, instead of it.
    void abandon();
    // Writes the container's header with the timecode on the video stream
    // (see IEncoder); on the owning thread, before the first pushFrame.
    bool setStartTimecode(const std::string &timecode) override;
    bool setBitrate(int kbps) override;
    EncoderStats stats() const override;
    std::string writeError() const override;

    // A probe expects failures: open then reports them without a warning.
    void setQuiet(bool quiet);
    // With false the file stays fragmented at stop (the default makes it regular).
    void setFinalizeAtStop(bool finalize);

    // Frames the queue holds at most (one second at the output rate).
    int queueCapacity() const;
    // The FFmpeg encoder that open chose ("libx264", ...), empty before open.
    std::string encoderName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
