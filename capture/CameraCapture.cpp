/*
 * Implements the camera source. It lists V4L2 and virtual devices, opens a stream chosen by the
 * link, and connects that stream to a FrameStore. open() builds a VirtualCameraStream or a
 * V4l2Stream, hands it the flip state, the shared DecodeControl and the store, and keeps it only
 * if it starts. Readers go through the store, and getLatestFrame() also asks the decode control to
 * decode whole pictures for a while.
 */
#include "capture/CameraCapture.h"

#include "capture/Rgb24Conversion.h"
#include "capture/v4l2/V4l2Api.h"
#include "capture/v4l2/V4l2Inventory.h"
#include "capture/v4l2/V4l2Stream.h"
#include "capture/virtual/VirtualCameraStream.h"
#include "capture/virtual/VirtualCameras.h"

#include <QString>

namespace {

std::string narrow(const std::wstring &s)
{
    return QString::fromStdWString(s).toStdString();
}

} // namespace

std::vector<VideoDeviceInfo> CameraCapture::enumerateVideoDevices()
{
    std::vector<VideoDeviceInfo> devices = V4l2Inventory::listDevices(systemV4l2Api());
    for (VideoDeviceInfo &d : VirtualCameras::devices())
        devices.push_back(std::move(d));
    return devices;
}

std::vector<VideoFormatInfo> CameraCapture::enumerateVideoFormats(const std::wstring &link)
{
    const std::string path = narrow(link);
    // Virtual links are recognised by their path, so their formats never reach the V4L2 layer.
    if (VirtualCameras::isVirtualLink(path))
        return VirtualCameras::formats(path);
    return V4l2Inventory::listFormats(systemV4l2Api(), path);
}

CameraCapture::CameraCapture(V4l2Api *api)
    : m_api(api ? api : &systemV4l2Api())
{
}

CameraCapture::~CameraCapture()
{
    stop();
}

CaptureStart CameraCapture::open(const std::wstring &link, const VideoFormatInfo &format)
{
    // The old stream is stopped and released before a new one is given the same frame store.
    if (m_stream)
        stop();
    m_link = link;
    const std::string path = narrow(link);
    std::unique_ptr<ICaptureStream> stream;
    if (VirtualCameras::isVirtualLink(path))
        stream = std::make_unique<VirtualCameraStream>();
    else
        stream = std::make_unique<V4l2Stream>(*m_api);
    // The new stream gets the current flip state and the camera's own DecodeControl, so both carry
    // over across a reopen.
    stream->setFlipped(m_flipped.load());
    stream->setDecodeControl(&m_decode);
    CaptureStart start = stream->start(path, format, m_frames);
    // On failure m_stream stays null and m_running stays false, so the source is stopped and can
    // be opened again.
    if (!start)
        return start;
    // V4L2 delivers RGB24 top row first.
    m_topDown = true;
    m_stream = std::move(stream);
    // m_running is set last, after the stream is stored, so onFrame() drops frames until open()
    // has finished.
    m_running = true;
    return start;
}

void CameraCapture::stop()
{
    // Clearing the flag first makes onFrame() drop frames that arrive while the stream shuts down.
    m_running.exchange(false);
    if (m_stream) {
        m_stream->stop();
        m_stream.reset();
    }
}

bool CameraCapture::isRunning() const
{
    // All three conditions must hold, because a stream can stop delivering on its own while
    // m_running is still true.
    return m_running.load() && m_stream && m_stream->alive();
}

void CameraCapture::onFrame(const uint8_t *data, int length)
{
    if (!m_running.load())
        return;
    // Size and flags are read once per frame, so a toggleFlip() during the conversion cannot
    // change them halfway through.
    const int w = m_frames.width(), h = m_frames.height();
    const bool topDown = m_topDown, flipped = m_flipped.load();
    m_frames.write([&](uint8_t *rgba) { return Rgb24Conversion::toRgba(data, length, w, h, topDown, flipped, rgba); });
}

void CameraCapture::updateTexture()
{
    // No texture on this platform: the newest frame only counts as taken.
    m_frames.clearNewFrame();
}

void CameraCapture::getLatestFrame(std::vector<uint8_t> &out)
{
    // Two seconds of frames: a reader that keeps reading keeps them whole;
    // one that stopped lets the camera go back to what the views need.
    const double fps = nominalFrameRate();
    // At 30 fps, for example, the next 60 frames are decoded whole, and without a known rate the
    // hold is 60 frames. Each call restarts the count, so a reader that keeps reading never lets
    // it run out.
    m_decode.holdFullPicture(uint32_t(fps > 0.0 ? 2.0 * fps : 60.0));
    m_frames.read(out);
}

void CameraCapture::toggleFlip()
{
    const bool flipped = !m_flipped.load();
    // The new state is stored before it is passed on, so a stream opened later also starts with
    // it.
    m_flipped.store(flipped);
    if (m_stream)
        m_stream->setFlipped(flipped);
}
