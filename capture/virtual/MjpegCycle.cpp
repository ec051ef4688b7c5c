#include "capture/virtual/MjpegCycle.h"

#include "capture/virtual/TestMarks.h"
#include "frames/TestPictures.h"

#include <map>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace VirtualMjpeg {

namespace {

// A webcam's JPEG quality: fine detail kept, sensor noise mostly too.
constexpr int kQuantizer = 4;

// One MJPEG encoder for a whole cycle. The test pictures are converted to
// YUV once each; every JPEG then only takes a copy of its picture's planes
// with the strip's rows converted afresh, and the encode itself.
class Encoder
{
public:
    Encoder(int width, int height)
        : m_width(width), m_height(height), m_stripRows(height / 10 > 0 ? height / 10 : 1),
          m_strip(std::size_t(width) * std::size_t(m_stripRows) * 4)
    {
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
        m_context = codec ? avcodec_alloc_context3(codec) : nullptr;
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (!m_context || !m_frame || !m_packet)
            return;
        m_context->width = width;
        m_context->height = height;
        m_context->pix_fmt = AV_PIX_FMT_YUVJ422P;
        m_context->color_range = AVCOL_RANGE_JPEG;
        m_context->time_base = AVRational{1, 30};
        m_context->flags |= AV_CODEC_FLAG_QSCALE;
        m_context->global_quality = FF_QP2LAMBDA * kQuantizer;
        m_context->thread_count = 1;
        if (avcodec_open2(m_context, codec, nullptr) < 0)
            return;
        m_ready = allocate(m_frame);
    }
    ~Encoder()
    {
        for (AVFrame *&base : m_bases)
            av_frame_free(&base);
        sws_freeContext(m_sws);
        sws_freeContext(m_stripSws);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
        avcodec_free_context(&m_context);
    }
    Encoder(const Encoder &) = delete;
    Encoder &operator=(const Encoder &) = delete;

    // Test picture `base` of camera `camera`, converted to YUV once.
    bool addBase(int camera, int base)
    {
        if (!m_ready)
            return false;
        const std::vector<uint8_t> rgba = TestPictures::rendered(camera, m_width, m_height, base);
        AVFrame *frame = av_frame_alloc();
        if (!frame || rgba.size() != std::size_t(m_width) * std::size_t(m_height) * 4 || !allocate(frame)) {
            av_frame_free(&frame);
            return false;
        }
        convertRows(rgba.data(), 0, m_height, frame);
        m_bases.push_back(frame);
        return true;
    }

    // The JPEG of base picture `base` with the strip of marks; null when it
    // cannot be encoded.
    std::shared_ptr<const CompressedPicture> encode(std::size_t base, const TestMarks::Marks &marks, int64_t index)
    {
        if (!m_ready || base >= m_bases.size() || av_frame_make_writable(m_frame) < 0)
            return nullptr;
        av_frame_copy(m_frame, m_bases[base]);
        // The strip is the top rows only: drawn over a strip-high picture and converted alone.
        TestMarks::draw(m_strip.data(), m_width, m_height, marks);
        convertRows(m_strip.data(), 0, m_stripRows, m_frame);
        m_frame->pts = index;
        m_frame->quality = FF_QP2LAMBDA * kQuantizer;
        if (avcodec_send_frame(m_context, m_frame) < 0 || avcodec_receive_packet(m_context, m_packet) < 0)
            return nullptr;
        auto picture = std::make_shared<CompressedPicture>();
        picture->codec = CompressedCodec::Mjpeg;
        picture->bytes.assign(m_packet->data, m_packet->data + m_packet->size);
        picture->width = m_width;
        picture->height = m_height;
        picture->keyFrame = true;
        av_packet_unref(m_packet);
        return picture;
    }

private:
    bool allocate(AVFrame *frame) const
    {
        frame->format = AV_PIX_FMT_YUVJ422P;
        frame->width = m_width;
        frame->height = m_height;
        frame->color_range = AVCOL_RANGE_JPEG;
        return av_frame_get_buffer(frame, 0) >= 0;
    }
    // RGBA rows [first, first + count) of a picture into the same rows of
    // frame (4:2:2 has no vertical subsampling, so any rows convert alone),
    // full range as JPEG has it.
    void convertRows(const uint8_t *rgba, int first, int count, AVFrame *frame)
    {
        // One context for the whole picture, one for the strip.
        SwsContext *&context = count == m_height ? m_sws : m_stripSws;
        if (!context) {
            // the plain 4:2:2 format, told the range: what the JPEG format's planes hold
            context = sws_getContext(m_width, count, AV_PIX_FMT_RGBA, m_width, count, AV_PIX_FMT_YUV422P,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
            int *invTable = nullptr, *table = nullptr;
            int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
            if (context
                && sws_getColorspaceDetails(context, &invTable, &srcRange, &table, &dstRange, &brightness, &contrast,
                                            &saturation)
                       >= 0)
                sws_setColorspaceDetails(context, invTable, srcRange, table, 1, brightness, contrast, saturation);
        }
        if (!context)
            return;
        const uint8_t *source[4] = {rgba + std::size_t(first) * std::size_t(m_width) * 4, nullptr, nullptr, nullptr};
        const int sourceStrides[4] = {m_width * 4, 0, 0, 0};
        uint8_t *target[4] = {frame->data[0] + std::size_t(first) * std::size_t(frame->linesize[0]),
                              frame->data[1] + std::size_t(first) * std::size_t(frame->linesize[1]),
                              frame->data[2] + std::size_t(first) * std::size_t(frame->linesize[2]), nullptr};
        sws_scale(context, source, sourceStrides, 0, count, target, frame->linesize);
    }

    const int m_width;
    const int m_height;
    const int m_stripRows;
    std::vector<uint8_t> m_strip; // the strip's rows, RGBA
    AVCodecContext *m_context = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    SwsContext *m_sws = nullptr;
    SwsContext *m_stripSws = nullptr;
    std::vector<AVFrame *> m_bases;
    bool m_ready = false;
};

std::shared_ptr<const Cycle> encodeCycle(int camera, int width, int height, const std::function<bool()> &cancelled)
{
    Encoder encoder(width, height);
    const int bases = TestPictures::cycleLength(width, height);
    for (int b = 0; b < bases; ++b) {
        if ((cancelled && cancelled()) || !encoder.addBase(camera, b))
            return nullptr;
    }
    auto pictures = std::make_shared<Cycle>();
    pictures->reserve(kCycleFrames);
    for (int i = 0; i < kCycleFrames; ++i) {
        if (cancelled && cancelled())
            return nullptr;
        std::shared_ptr<const CompressedPicture> jpeg =
            encoder.encode(std::size_t(i % bases), TestMarks::Marks{camera, uint32_t(i), 0}, i);
        if (!jpeg)
            return nullptr;
        pictures->push_back(std::move(jpeg));
    }
    return pictures;
}

} // namespace

std::shared_ptr<const Cycle> cycle(int camera, int width, int height, const std::function<bool()> &cancelled)
{
    if (width < 16 || height < 16)
        return nullptr;
    struct Kept
    {
        int width = 0;
        int height = 0;
        std::shared_ptr<const Cycle> pictures;
    };
    // Made once and never destroyed, as TestPictures' cache: a camera thread
    // may still hold it while the process runs its exit handlers.
    struct Cache
    {
        std::mutex lock;
        std::map<int, Kept> cameras;
    };
    static Cache &shared = *new Cache;
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        const Kept &kept = shared.cameras[camera];
        if (kept.width == width && kept.height == height && kept.pictures)
            return kept.pictures;
    }
    std::shared_ptr<const Cycle> pictures = encodeCycle(camera, width, height, cancelled);
    if (!pictures)
        return nullptr;
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.cameras[camera] = Kept{width, height, pictures};
    return pictures;
}

} // namespace VirtualMjpeg
