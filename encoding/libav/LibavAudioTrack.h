#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

// The program audio stream of one camera file from interleaved float
// samples: AAC (FFmpeg's native encoder, 96 kbit/s per channel) or 16-bit
// PCM. Sample frame 0 of what arrives plays with the file's first video
// slot: AAC's priming delay is carried by the packets' timestamps, which the
// muxers turn into an edit list (MP4, MOV) or an earlier start of the audio
// (MPEG-TS). Matroska has no place for it that leaves the video at 0, so it
// gets PCM, which has no delay.
//
// Threads: open runs on the thread that opens the camera file, before its
// header is written; every other call except the counters runs on the
// encoder's worker thread. The counters are atomics, readable from any
// thread. No lock.
class LibavAudioTrack
{
public:
    // Receives each packet of the stream, timed in the stream's time base;
    // false when it could not be written.
    using PacketWriter = std::function<bool(AVPacket *packet)>;

    LibavAudioTrack() = default;
    ~LibavAudioTrack();
    LibavAudioTrack(const LibavAudioTrack &) = delete;
    LibavAudioTrack &operator=(const LibavAudioTrack &) = delete;

    // Adds the stream to the file (before its header): AAC, or with `pcm`
    // 16-bit PCM. False with the reason.
    bool open(AVFormatContext *format, int sampleRate, int channels, bool pcm, std::string &error);

    // Audio that arrived, in order; silence keeps the place of audio lost on its way.
    void append(const float *samples, int64_t frames);
    void appendSilence(int64_t frames);
    // Sample frames arrived so far (the silence included).
    int64_t received() const { return m_received; }

    // Encodes the whole codec frames that end at or before `limit` (sample
    // frames from the start).
    void encodeUpTo(int64_t limit, const PacketWriter &write);
    // The end of the stream at `end` frames: audio beyond it is cut, what
    // never came is padded with silence (counted), the rest encoded and the
    // codec flushed. Once.
    void finish(int64_t end, const PacketWriter &write);

    int sampleRate() const { return m_sampleRate; }
    int64_t framesWritten() const { return m_written.load(); }
    int64_t framesLost() const { return m_lost.load(); }
    int64_t framesPadded() const { return m_padded.load(); }
    // Audio lost before it reached the track (the encoder's full queue).
    void countLost(int64_t frames) { m_lost.fetch_add(frames); }

    // Frees the codec; the counters stay.
    void release();

private:
    int64_t pending() const { return int64_t(m_fifo.size() - m_head) / m_channels; }
    bool encodeFrames(int count, const PacketWriter &write);
    bool drainPackets(const PacketWriter &write);

    AVCodecContext *m_codec = nullptr;
    AVStream *m_stream = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    int m_sampleRate = 0;
    int m_channels = 0;
    int m_frameSize = 1024;
    bool m_pcm = false;
    bool m_finished = false;

    // Interleaved samples not yet encoded: m_fifo from m_head on.
    std::vector<float> m_fifo;
    size_t m_head = 0;
    int64_t m_received = 0;
    int64_t m_encoded = 0; // sample frames handed to the codec: the next frame's pts

    std::atomic<int64_t> m_written{0};
    std::atomic<int64_t> m_lost{0};
    std::atomic<int64_t> m_padded{0};
};
