/*
 * Builds one file's program audio stream from interleaved float samples, as AAC or 16-bit PCM.
 * open adds the codec and stream before the file's header and allocates one frame that every
 * encode reuses. append and appendSilence grow a FIFO that encodeUpTo drains one whole codec frame
 * at a time, up to a limit in sample frames. finish runs once: it cuts or pads the audio to the
 * video's end, encodes what is left and flushes the codec; release frees the codec, and the
 * counters stay readable.
 */
#include "encoding/libav/LibavAudioTrack.h"

#include <QDebug>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace {
// Bit rate per channel: a stereo AAC stream asks for 192000 bit/s.
constexpr int64_t kBitsPerChannel = 96000;
}

LibavAudioTrack::~LibavAudioTrack()
{
    release();
}

void LibavAudioTrack::release()
{
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    // The stream belongs to the format context, so it is only forgotten here.
    m_stream = nullptr; // the file's, freed with it
}

bool LibavAudioTrack::open(AVFormatContext *format, int sampleRate, int channels, bool pcm, std::string &error)
{
    if (sampleRate <= 0 || channels < 1 || channels > 8) {
        // Each message ends in "for", "of" or "to" because the caller's fail appends the file's
        // path.
        error = "Invalid audio format for";
        return false;
    }
    const std::string name = pcm ? "pcm_s16le" : "aac";
    const AVCodec *encoder = avcodec_find_encoder_by_name(name.c_str());
    if (!encoder) {
        error = "Encoder " + name + " not available for";
        return false;
    }
    // A failure from here on leaves the allocations in place; release or the destructor frees
    // them.
    m_pcm = pcm;
    m_codec = avcodec_alloc_context3(encoder);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_codec || !m_frame || !m_packet) {
        error = "Out of memory opening the audio of";
        return false;
    }
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_codec->sample_fmt = pcm ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
    m_codec->sample_rate = sampleRate;
    av_channel_layout_default(&m_codec->ch_layout, channels);
    if (!pcm)
        m_codec->bit_rate = kBitsPerChannel * channels;
    m_codec->time_base = AVRational{1, sampleRate};
    // The flag must be set before avcodec_open2, which then puts the codec's setup in extradata
    // for the muxer.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m_codec, encoder, nullptr) < 0) {
        error = "Cannot open the " + name + " encoder for";
        return false;
    }
    // A codec that reports no fixed frame size (0) gets 1024 sample frames per encode.
    m_frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
    m_stream = avformat_new_stream(format, nullptr);
    if (!m_stream || avcodec_parameters_from_context(m_stream->codecpar, m_codec) < 0) {
        error = "Cannot add the audio stream to";
        return false;
    }
    m_stream->time_base = m_codec->time_base;
    m_frame->format = m_codec->sample_fmt;
    m_frame->sample_rate = sampleRate;
    // The buffer holds m_frameSize sample frames; encodeFrames later lowers nb_samples for a
    // shorter last frame.
    m_frame->nb_samples = m_frameSize;
    if (av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout) < 0 || av_frame_get_buffer(m_frame, 0) < 0) {
        error = "Cannot allocate audio frames for";
        return false;
    }
    return true;
}

void LibavAudioTrack::append(const float *samples, int64_t frames)
{
    if (frames <= 0 || m_finished)
        return;
    // Encoded samples are dropped once they fill half the vector: with 4096 floats and m_head at
    // 2048, the first 2048 are erased and m_head returns to 0.
    if (m_head > 0 && m_head >= m_fifo.size() / 2) {
        m_fifo.erase(m_fifo.begin(), m_fifo.begin() + std::ptrdiff_t(m_head));
        m_head = 0;
    }
    if (samples)
        m_fifo.insert(m_fifo.end(), samples, samples + frames * m_channels);
    else
        m_fifo.resize(m_fifo.size() + size_t(frames * m_channels), 0.0f);
    m_received += frames;
}

void LibavAudioTrack::appendSilence(int64_t frames)
{
    append(nullptr, frames);
}

bool LibavAudioTrack::drainPackets(const PacketWriter &write)
{
    int err = 0;
    bool ok = true;
    while ((err = avcodec_receive_packet(m_codec, m_packet)) >= 0) {
        av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
        m_packet->stream_index = m_stream->index;
        if (!write(m_packet))
            ok = false;
        av_packet_unref(m_packet);
    }
    // EAGAIN (the codec wants more input) and EOF (flushed) end the loop normally; any other
    // error, or a failed write, gives false.
    return ok && (err == AVERROR(EAGAIN) || err == AVERROR_EOF);
}

// One codec frame of `count` sample frames (a whole frame, or the smaller
// last one) from the head of the FIFO.
bool LibavAudioTrack::encodeFrames(int count, const PacketWriter &write)
{
    // The samples are skipped but m_encoded still advances, so later frames keep their timestamps.
    if (av_frame_make_writable(m_frame) < 0) {
        m_lost.fetch_add(count);
        m_head += size_t(count) * size_t(m_channels);
        m_encoded += count;
        return false;
    }
    m_frame->nb_samples = count;
    const float *in = m_fifo.data() + m_head;
    if (m_pcm) {
        // The rule of the take's WAV files (x * 32767, limited, truncated
        // toward zero, NaN at the top), so both hold the same samples.
        auto *out = reinterpret_cast<int16_t *>(m_frame->data[0]);
        for (size_t i = 0; i < size_t(count) * size_t(m_channels); ++i) {
            // For example 0.5 gives 16383.5, stored as 16383; -1.2 is limited to -32768; NaN fails
            // the first test and becomes 32767.
            float v = in[i] * 32767.0f;
            if (!(v < 32767.0f))
                v = 32767.0f;
            if (v < -32768.0f)
                v = -32768.0f;
            out[i] = static_cast<int16_t>(v);
        }
    } else {
        // The planar float format wants one plane per channel: sample i of channel c sits at in[i
        // * channels + c].
        for (int c = 0; c < m_channels; ++c) {
            auto *plane = reinterpret_cast<float *>(m_frame->extended_data[c]);
            for (int i = 0; i < count; ++i)
                plane[i] = in[size_t(i) * size_t(m_channels) + size_t(c)];
        }
    }
    m_head += size_t(count) * size_t(m_channels);
    // The time base is 1/sampleRate, so the pts counts sample frames: frames 0, 1024, 2048 and so
    // on.
    m_frame->pts = m_encoded;
    m_encoded += count;
    if (avcodec_send_frame(m_codec, m_frame) < 0) {
        m_lost.fetch_add(count);
        return false;
    }
    m_written.fetch_add(count);
    return drainPackets(write);
}

void LibavAudioTrack::encodeUpTo(int64_t limit, const PacketWriter &write)
{
    if (!m_codec || m_finished)
        return;
    // With frame size 1024, m_encoded 3072 and a limit of 5000, one frame is encoded (ending at
    // 4096) and the next, ending at 5120, waits.
    while (pending() >= m_frameSize && m_encoded + m_frameSize <= limit)
        encodeFrames(m_frameSize, write);
}

void LibavAudioTrack::finish(int64_t end, const PacketWriter &write)
{
    if (!m_codec || m_finished)
        return;
    if (m_received < end) {
        m_padded.fetch_add(end - m_received);
        appendSilence(end - m_received);
    } else if (m_received > end) {
        // The mix ran on past the video's end before the take stopped: the
        // master file is cut there too.
        const int64_t cut = std::min(m_received - end, pending());
        m_fifo.resize(m_fifo.size() - size_t(cut * m_channels));
        m_received -= cut;
        if (m_received > end)
            qWarning() << "[LibavEncoder] The audio stream runs" << (m_received - end) << "sample frames past the video";
    }
    // Set before the last frames so that later appends are ignored; the loop ends with a shorter
    // frame when fewer than m_frameSize remain.
    m_finished = true;
    while (pending() > 0)
        encodeFrames(int(std::min<int64_t>(pending(), m_frameSize)), write);
    if (avcodec_send_frame(m_codec, nullptr) >= 0)
        drainPackets(write);
}
