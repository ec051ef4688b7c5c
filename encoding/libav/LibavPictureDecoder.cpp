/*
 * Wraps one libavcodec decoder context with its packet and frame. decode opens the decoder lazily
 * for the picture's codec, and reopens it when the codec changes. It copies the bytes into the
 * packet, sends it and takes back at most one frame, which stays owned here until the next call.
 */
#include "encoding/libav/LibavPictureDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

LibavPictureDecoder::~LibavPictureDecoder()
{
    release();
}

void LibavPictureDecoder::release()
{
    // Each free call takes the pointer's address and nulls it, so release can run again (open
    // calls it before the destructor does) without a double free.
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_context);
}

bool LibavPictureDecoder::open(CompressedCodec codec)
{
    release();
    m_codec = codec;
    const AVCodec *decoder = avcodec_find_decoder(codec == CompressedCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MJPEG);
    if (!decoder)
        return false;
    m_context = avcodec_alloc_context3(decoder);
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    // Whatever was allocated here is freed by the next open or by the destructor.
    if (!m_context || !m_packet || !m_frame)
        return false;
    // One thread and no delay: each picture comes out as it goes in.
    m_context->thread_count = 1;
    m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(m_context, decoder, nullptr) < 0) {
        release();
        return false;
    }
    return true;
}

const AVFrame *LibavPictureDecoder::decode(const CompressedPicture &picture)
{
    // When reopening fails the context stays null, so each later call tries to open again and
    // returns null until one succeeds.
    if ((!m_context || picture.codec != m_codec) && !open(picture.codec))
        return nullptr;
    // An empty picture returns null without reaching the decoder.
    if (picture.bytes.empty() || av_new_packet(m_packet, int(picture.bytes.size())) < 0)
        return nullptr;
    std::memcpy(m_packet->data, picture.bytes.data(), picture.bytes.size());
    if (picture.keyFrame)
        m_packet->flags |= AV_PKT_FLAG_KEY;
    const int sent = avcodec_send_packet(m_context, m_packet);
    av_packet_unref(m_packet);
    if (sent < 0)
        return nullptr;
    av_frame_unref(m_frame);
    // Only one receive follows each packet: a frame the decoder is not yet ready to give back
    // counts as undecoded, and the result is null.
    return avcodec_receive_frame(m_context, m_frame) >= 0 ? m_frame : nullptr;
}
