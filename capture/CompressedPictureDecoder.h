#pragma once

#include "frames/CompressedPicture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Decodes a compressed camera's pictures (MJPEG, H.264) with libavcodec and
// turns them into the RGBA frame layout with libswscale. MJPEG decodes at a
// reduced size directly (libavcodec's low-resolution decoding, 1/2 to 1/8);
// H.264 has no such decoding, so it is decoded whole and scaled down.
// An H.264 picture depends on the ones before it: after a picture was skipped
// (nobody could see it) decoding resumes with the next key frame.
// Not thread-safe: one decoder per capture thread.
class CompressedPictureDecoder
{
public:
    enum class Result
    {
        Decoded, // a picture is ready for toRgba()
        Pending, // nothing to show yet (H.264 waiting for a key frame or for more input)
        Failed,  // the picture does not decode
    };

    explicit CompressedPictureDecoder(CompressedCodec codec);
    ~CompressedPictureDecoder();
    CompressedPictureDecoder(const CompressedPictureDecoder &) = delete;
    CompressedPictureDecoder &operator=(const CompressedPictureDecoder &) = delete;

    // Decodes one picture; reduction 0..3 (1/2^reduction of its size).
    Result decode(const uint8_t *data, std::size_t length, bool keyFrame, int reduction);
    // A picture went by undecoded.
    void skip();

    // The size the newest picture was decoded at (before any scaling); 0 x 0 when there is none.
    int decodedWidth() const;
    int decodedHeight() const;

    // The decoded picture scaled to width x height into dst (width x height x
    // 4 bytes, RGBA). False when there is none or it cannot be converted.
    bool toRgba(uint8_t *dst, int width, int height);

private:
    bool open(int reduction);
    void close();

    const CompressedCodec m_codec;
    AVCodecContext *m_context = nullptr;
    AVFrame *m_frame = nullptr;    // the newest decoded picture
    AVFrame *m_received = nullptr; // what the decoder hands out, before it becomes m_frame
    AVPacket *m_packet = nullptr;
    SwsContext *m_sws = nullptr;
    const SwsContext *m_rangeContext = nullptr; // the context m_range was set on
    int m_range = -1;
    std::vector<uint8_t> m_padded; // pictures of widths swscale would write past
    int m_reduction = -1; // the reduction m_context was opened with
    bool m_hasPicture = false;
    bool m_needKeyFrame = true;
};
