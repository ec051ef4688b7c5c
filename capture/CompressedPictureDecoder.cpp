#include "capture/CompressedPictureDecoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Full-range JPEG formats are named separately in older FFmpeg; swscale wants
// the plain format plus the range flag.
AVPixelFormat plainFormat(AVPixelFormat f, bool &fullRange)
{
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    default: return f;
    }
}

} // namespace

CompressedPictureDecoder::CompressedPictureDecoder(CompressedCodec codec)
    : m_codec(codec)
{
}

CompressedPictureDecoder::~CompressedPictureDecoder()
{
    close();
    if (m_sws)
        sws_freeContext(m_sws);
}

void CompressedPictureDecoder::close()
{
    avcodec_free_context(&m_context);
    av_frame_free(&m_frame);
    av_frame_free(&m_received);
    av_packet_free(&m_packet);
    m_reduction = -1;
    m_hasPicture = false;
    m_needKeyFrame = true;
}

bool CompressedPictureDecoder::open(int reduction)
{
    close();
    const bool mjpeg = m_codec == CompressedCodec::Mjpeg;
    const AVCodec *codec = avcodec_find_decoder(mjpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_H264);
    if (!codec)
        return false;
    m_context = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_received = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_context || !m_frame || !m_received || !m_packet) {
        close();
        return false;
    }
    // One thread, no frame delay: the picture of this frame comes out now.
    m_context->thread_count = 1;
    m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (mjpeg)
        m_context->lowres = reduction;
    if (avcodec_open2(m_context, codec, nullptr) < 0) {
        close();
        return false;
    }
    m_reduction = mjpeg ? reduction : 0;
    return true;
}

CompressedPictureDecoder::Result CompressedPictureDecoder::decode(const uint8_t *data, std::size_t length,
                                                                  bool keyFrame, int reduction)
{
    if (!data || length == 0)
        return Result::Failed;
    const bool mjpeg = m_codec == CompressedCodec::Mjpeg;
    // MJPEG pictures stand alone: the decoder opens afresh for another
    // reduction. An H.264 decoder keeps its references and scales instead.
    if (!m_context || (mjpeg && reduction != m_reduction)) {
        if (!open(mjpeg ? reduction : 0))
            return Result::Failed;
    }
    if (!mjpeg && m_needKeyFrame && !keyFrame)
        return Result::Pending;
    m_needKeyFrame = false;
    av_frame_unref(m_frame);
    m_hasPicture = false;
    m_packet->data = const_cast<uint8_t *>(data);
    m_packet->size = int(length);
    const int sent = avcodec_send_packet(m_context, m_packet);
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (sent < 0 && sent != AVERROR(EAGAIN))
        return mjpeg ? Result::Failed : Result::Pending;
    // The newest picture the decoder has ready is the one shown.
    while (avcodec_receive_frame(m_context, m_received) >= 0) {
        av_frame_unref(m_frame);
        av_frame_move_ref(m_frame, m_received);
        m_hasPicture = true;
    }
    if (m_hasPicture)
        return Result::Decoded;
    return mjpeg ? Result::Failed : Result::Pending;
}

void CompressedPictureDecoder::skip()
{
    m_hasPicture = false;
    if (m_codec == CompressedCodec::H264)
        m_needKeyFrame = true;
}

int CompressedPictureDecoder::decodedWidth() const
{
    return m_hasPicture ? m_frame->width : 0;
}

int CompressedPictureDecoder::decodedHeight() const
{
    return m_hasPicture ? m_frame->height : 0;
}

bool CompressedPictureDecoder::toRgba(uint8_t *dst, int width, int height)
{
    if (!m_hasPicture || !dst || width < 1 || height < 1 || m_frame->width < 1 || m_frame->height < 1)
        return false;
    bool fullRange = m_frame->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat in = plainFormat(static_cast<AVPixelFormat>(m_frame->format), fullRange);
    m_sws = sws_getCachedContext(m_sws, m_frame->width, m_frame->height, in, width, height, AV_PIX_FMT_RGBA,
                                 SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_sws)
        return false;
    // The input range is told to a context once, not per picture (it rebuilds its tables).
    const int range = fullRange ? 1 : 0;
    if (m_sws != m_rangeContext || range != m_range) {
        int *invTable = nullptr, *table = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(m_sws, &invTable, &srcRange, &table, &dstRange, &brightness, &contrast,
                                     &saturation)
            >= 0)
            sws_setColorspaceDetails(m_sws, invTable, range, table, dstRange, brightness, contrast, saturation);
        m_rangeContext = m_sws;
        m_range = range;
    }
    // swscale writes whole blocks of pixels: past the end of a row whose
    // width is no multiple of the block (seen at 24 and 12 pixels), so such
    // a picture is made in a padded buffer of our own and copied out.
    constexpr int kBlockPixels = 32;
    const bool padded = width % kBlockPixels != 0;
    const int stride = padded ? (width / kBlockPixels + 1) * kBlockPixels * 4 : width * 4;
    if (padded)
        m_padded.resize(std::size_t(stride) * std::size_t(height + 1));
    uint8_t *planes[4] = {padded ? m_padded.data() : dst, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    if (sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, m_frame->height, planes, strides) != height)
        return false;
    if (padded) {
        for (int y = 0; y < height; ++y)
            std::memcpy(dst + std::size_t(y) * std::size_t(width) * 4, m_padded.data() + std::size_t(y) * std::size_t(stride),
                        std::size_t(width) * 4);
    }
    return true;
}
