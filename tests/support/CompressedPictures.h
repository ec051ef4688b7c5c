/*
 * Each picture is made in the same steps: render the camera's test picture, stamp the strip,
 * convert it from RGBA to the encoder's pixel format with swscale, send it to the encoder, and
 * collect whatever packets are ready. The encoder is flushed after the last picture. If the
 * encoder cannot be found or opened, the result is an empty list.
 */
#pragma once

#include "capture/virtual/TestMarks.h"
#include "frames/CompressedPicture.h"
#include "frames/TestPictures.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// Compressed pictures as a camera delivers them, made in the test itself:
// the virtual cameras' pictures with their machine-readable strip (camera
// number, frame counter = the picture's index), encoded by libavcodec's MJPEG
// encoder (one JPEG each) or by libx264 (one Annex B access unit each, no
// B-frames, the parameter sets in front of every key frame, a key frame every
// keyInterval pictures).
namespace CompressedPictures {

using Pictures = std::vector<std::shared_ptr<const CompressedPicture>>;

inline Pictures make(CompressedCodec codec, int camera, int width, int height, int count, int keyInterval = 10)
{
    Pictures out;
    const bool mjpeg = codec == CompressedCodec::Mjpeg;
    const AVCodec *encoder = mjpeg ? avcodec_find_encoder(AV_CODEC_ID_MJPEG) : avcodec_find_encoder_by_name("libx264");
    // When the encoder is not found (for example, libx264 absent from this libavcodec), the caller
    // gets zero pictures rather than an error.
    if (!encoder)
        return out;
    AVCodecContext *ctx = avcodec_alloc_context3(encoder);
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = AVRational{1, 30};
    ctx->framerate = AVRational{30, 1};
    // The MJPEG encoder takes full-range YUVJ420P and x264 takes YUV420P. The swscale context
    // below converts to whichever of the two is set here.
    ctx->pix_fmt = mjpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    ctx->thread_count = 1;
    if (mjpeg) {
        // With QSCALE, each JPEG is coded at a fixed quantizer of 3 (scaled to lambda) rather than
        // at a target bitrate.
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * 3;
    } else {
        // With keyInterval 10, key frames fall on pictures 0, 10, 20 and so on. Setting scenecut=0
        // below stops x264 from inserting extra key frames in between.
        ctx->gop_size = keyInterval;
        ctx->max_b_frames = 0;
        av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
        av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        av_opt_set(ctx->priv_data, "x264-params", "scenecut=0:log-level=error", 0);
    }
    if (avcodec_open2(ctx, encoder, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return out;
    }
    SwsContext *sws = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, ctx->pix_fmt, SWS_BILINEAR,
                                     nullptr, nullptr, nullptr);
    AVFrame *frame = av_frame_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 32);
    AVPacket *packet = av_packet_alloc();
    // Drains every packet the encoder has ready. Each packet becomes one picture, keyed by the
    // packet's flag. With no B-frames, packets leave in the order the frames were sent.
    auto receive = [&] {
        while (avcodec_receive_packet(ctx, packet) >= 0) {
            auto picture = std::make_shared<CompressedPicture>();
            picture->codec = codec;
            picture->bytes.assign(packet->data, packet->data + packet->size);
            picture->width = width;
            picture->height = height;
            picture->keyFrame = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            out.push_back(std::move(picture));
            av_packet_unref(packet);
        }
    };
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> rgba = TestPictures::rendered(camera, width, height, i);
        // The third mark is a value that grows by one per picture, alongside the frame counter i.
        TestMarks::draw(rgba.data(), width, height, TestMarks::Marks{camera, uint32_t(i), 1'700'000'000'000 + i});
        // The encoder may still hold the previous frame's buffer, so this gives the frame a fresh
        // buffer before the scaler overwrites it.
        av_frame_make_writable(frame);
        const uint8_t *src[4] = {rgba.data(), nullptr, nullptr, nullptr};
        const int stride[4] = {width * 4, 0, 0, 0};
        sws_scale(sws, src, stride, 0, height, frame->data, frame->linesize);
        frame->pts = i;
        avcodec_send_frame(ctx, frame);
        receive();
    }
    // Sending a null frame flushes the encoder, and the final receive collects any packets it was
    // still holding.
    avcodec_send_frame(ctx, nullptr);
    receive();
    av_packet_free(&packet);
    av_frame_free(&frame);
    sws_freeContext(sws);
    avcodec_free_context(&ctx);
    return out;
}

} // namespace CompressedPictures
