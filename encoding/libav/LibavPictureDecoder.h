#pragma once

#include "frames/CompressedPicture.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// Decodes a camera's compressed pictures (whole JPEG images, H.264 access
// units in Annex B form) one at a time, for an encoder that needs their
// pixels. Without delay: a picture in, its decoded picture out (H.264 from a
// camera has no reordered pictures).
//
// Threads: one thread at a time (the encoder's worker); no lock.
class LibavPictureDecoder
{
public:
    LibavPictureDecoder() = default;
    ~LibavPictureDecoder();
    LibavPictureDecoder(const LibavPictureDecoder &) = delete;
    LibavPictureDecoder &operator=(const LibavPictureDecoder &) = delete;

    // The decoded picture, valid until the next call; null when it does not
    // decode (damaged, an H.264 picture before its first key frame).
    const AVFrame *decode(const CompressedPicture &picture);

private:
    bool open(CompressedCodec codec);
    void release();

    CompressedCodec m_codec = CompressedCodec::Mjpeg;
    AVCodecContext *m_context = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_frame = nullptr;
};
