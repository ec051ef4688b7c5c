#pragma once

#include "capture/DecodeControl.h"
#include "capture/FrameStore.h"
#include "capture/ICaptureStream.h"
#include "capture/ISource.h"
#include "capture/VideoDeviceInfo.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class V4l2Api;

// One camera: opens a device (V4L2 node or virtual test camera), keeps its
// newest frame in the RGBA frame layout and hands copies to readers.
// Threads: open/stop/toggleFlip on the GUI thread. The platform stream's own
// capture thread converts frames into the FrameStore under its frame lock;
// readers (preview, MJPEG stream) take that lock only inside getLatestFrame
// and shareLatestFrame; frame sinks (a take's tracks, the preview scaler) run
// on the capture thread (see FrameStore). The running flag is atomic and read without a lock.
// Lives in a std::shared_ptr; readers hold a copy for the duration of a read.
class CameraCapture : public ISource
{
public:
    // Devices in listing order: V4L2 capture nodes, then the virtual test cameras.
    static std::vector<VideoDeviceInfo> enumerateVideoDevices();
    // The device's formats, de-duplicated and sorted; empty when no device matches.
    static std::vector<VideoFormatInfo> enumerateVideoFormats(const std::wstring &link);

    // api: the V4L2 layer to use (the system's when null).
    explicit CameraCapture(V4l2Api *api = nullptr);
    ~CameraCapture() override;
    CameraCapture(const CameraCapture &) = delete;
    CameraCapture &operator=(const CameraCapture &) = delete;

    // Stops a running stream, then opens link in format (capabilityIndex,
    // width and height are used). When the device cannot be opened, leaves
    // the source stopped and reusable and says why.
    CaptureStart open(const std::wstring &link, const VideoFormatInfo &format);
    // Safe to call repeatedly and on a never-opened source.
    void stop();
    // False before open, after stop, and once the device stopped delivering.
    bool isRunning() const override;
    uint64_t framesDelivered() const override { return m_frames.framesWritten(); }
    double nominalFrameRate() const override { return m_stream ? m_stream->frameRate() : 0.0; }
    std::wstring link() const { return m_link; }

    // A camera that delivers compressed pictures (MJPEG, H.264) decodes each
    // on its capture thread at most once. While the full picture is not
    // needed (its channel keeps the camera's own pictures and no take
    // encodes them) it decodes them only as large as the largest view shows
    // them (setShownSize) and not at all while none can be seen. Default:
    // needed, so every picture is decoded whole. Any thread.
    void setFullPictureNeeded(bool needed) { m_decode.setFullPictureNeeded(needed); }
    bool fullPictureNeeded() const { return m_decode.fullPictureNeeded(); }
    // Compressed pictures decoded, and frames delivered undecoded because
    // nobody could see them, since construction (across reopening).
    uint64_t picturesDecoded() const { return m_decode.picturesDecoded(); }
    uint64_t picturesSkipped() const { return m_decode.picturesSkipped(); }

    // One RGB24 (B, G, R, bottom-up) frame of the opened size. Dropped when
    // not running or shorter than width x height x 3 bytes.
    void onFrame(const uint8_t *data, int length);

    // ISource
    unsigned int textureId() override { return 0; }
    int width() override { return m_frames.width(); }
    int height() override { return m_frames.height(); }
    void updateTexture() override;
    // Whole frames for a reader that wants them (the remote picture stream):
    // a compressed camera decodes its next pictures whole for it.
    void getLatestFrame(std::vector<uint8_t> &out) override;
    std::shared_ptr<const SharedFrame> shareLatestFrame() override { return m_frames.share(); }
    bool addFrameSink(std::shared_ptr<IFrameSink> sink) override
    {
        m_frames.addSink(std::move(sink));
        return true;
    }
    void removeFrameSink(const IFrameSink *sink) override { m_frames.removeSink(sink); }
    std::string name() override { return m_name; }
    void setName(std::string name) override { m_name = std::move(name); }
    void setShownSize(int width, int height) override { m_decode.setShownSize(width, height); }
    void toggleFlip() override;
    void showSettingsDialog() override {}

private:
    V4l2Api *m_api;
    std::unique_ptr<ICaptureStream> m_stream;
    FrameStore m_frames;
    DecodeControl m_decode; // every stream uses it; the destructor stops the stream first
    std::wstring m_link;
    std::string m_name = "Camera";
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_flipped{false};
    bool m_topDown = false;
};
