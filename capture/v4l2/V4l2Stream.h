#pragma once

#include "capture/CompressedPictureDecoder.h"
#include "capture/ICaptureStream.h"
#include "capture/v4l2/PixelConverter.h"
#include "capture/v4l2/V4l2Api.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// Memory-mapped streaming from one V4L2 capture node, with six buffers
// queued with the driver (at least as many as it grants), each frame stamped
// with the driver's monotonic capture time.
// Threads: start()/stop() on the GUI thread; the capture thread (started by
// start, joined by stop) dequeues buffers, converts each frame into the
// FrameStore under its frame lock and queues the buffer again. m_stopRequested,
// m_alive and m_flipped are atomics shared between the two, and so is the
// DecodeControl (atomics only); nothing else is (m_decoder and the buffers
// are set up by start() before the thread runs and used by it alone).
// A device that fails or disappears ends the capture thread and alive() turns false.
// MJPEG and H.264 devices: each buffer's bytes (bytesused of them) are kept
// as the frame's compressed picture, an H.264 one marked a key frame from the
// buffer's flag or its IDR slice, and decoded as the DecodeControl plans
// (CompressedDelivery); the decoder is the capture thread's alone.
class V4l2Stream final : public ICaptureStream
{
public:
    explicit V4l2Stream(V4l2Api &api);
    ~V4l2Stream() override;

    CaptureStart start(const std::string &link, const VideoFormatInfo &format, FrameStore &store) override;
    void stop() override;
    bool alive() const override { return m_alive.load(); }
    void setFlipped(bool flipped) override { m_flipped.store(flipped); }
    double frameRate() const override { return m_fps; }
    void setDecodeControl(DecodeControl *control) override { m_decodeControl = control; }

private:
    struct Buffer
    {
        void *address = nullptr;
        std::size_t length = 0;
    };

    void run(FrameStore *store);
    void closeDevice();

    V4l2Api &m_api;
    int m_fd = -1;
    uint32_t m_fourcc = 0;
    int m_bytesPerLine = 0;
    double m_fps = 0.0; // what the device reports after the rate was asked for
    std::vector<Buffer> m_buffers;
    PixelConverter m_converter;
    // set by start() for an MJPEG or H.264 device, used by the capture thread only
    std::unique_ptr<CompressedPictureDecoder> m_decoder;
    CompressedCodec m_codec = CompressedCodec::Mjpeg;
    DecodeControl *m_decodeControl = nullptr; // set before start()
    std::thread m_thread;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_alive{false};
    std::atomic<bool> m_flipped{false};
};
