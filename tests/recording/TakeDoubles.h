#pragma once

#include "capture/FrameStore.h"
#include "capture/ISource.h"
#include "capture/virtual/TestMarks.h"
#include "encoding/IEncoder.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

#include <cstring>
#include <mutex>
#include <vector>

// A camera keeping its frames in a real frame store, as the cameras do: each
// deliver() is one camera frame captured at the given monotonic time, filled
// with one byte value, handed to the take's tracks on the calling thread.
class ScriptedCamera : public ISource
{
public:
    ScriptedCamera(int w, int h) { m_frames.reset(w, h); }
    void deliver(int64_t captureNs, uint8_t value)
    {
        m_frames.write(
            [&](uint8_t *rgba) {
                std::memset(rgba, value, size_t(m_frames.width()) * size_t(m_frames.height()) * 4);
                return true;
            },
            captureNs);
    }
    // The same with the test cameras' strip (camera number and frame counter)
    // on a grey picture, for tests that read the file back.
    void deliverMarked(int64_t captureNs, int camera, uint32_t frame)
    {
        m_frames.write(
            [&](uint8_t *rgba) {
                std::memset(rgba, 128, size_t(m_frames.width()) * size_t(m_frames.height()) * 4);
                TestMarks::draw(rgba, m_frames.width(), m_frames.height(), TestMarks::Marks{camera, frame, 0});
                return true;
            },
            captureNs);
    }
    unsigned int textureId() override { return 0; }
    int width() override { return m_frames.width(); }
    int height() override { return m_frames.height(); }
    void updateTexture() override {}
    void getLatestFrame(std::vector<uint8_t> &out) override
    {
        ++copies;
        m_frames.read(out);
    }
    std::shared_ptr<const SharedFrame> shareLatestFrame() override { return m_frames.share(); }
    bool addFrameSink(std::shared_ptr<IFrameSink> sink) override
    {
        m_frames.addSink(std::move(sink));
        return true;
    }
    void removeFrameSink(const IFrameSink *sink) override { m_frames.removeSink(sink); }
    std::string name() override { return "Scripted"; }
    void setName(std::string) override {}
    bool isRunning() const override { return running; }
    uint64_t framesDelivered() const override { return m_frames.framesWritten() + extraDelivered; }
    double nominalFrameRate() const override { return nominalFps; }
    int copies = 0;
    bool running = true;
    uint64_t extraDelivered = 0; // added to what the camera says it delivered
    double nominalFps = 0.0;     // the rate the camera says it runs at

private:
    FrameStore m_frames;
};

// An encoder that keeps what it was given and tells what its file would hold
// by the encoders' rule: slots without a picture repeat the one before (the
// first picture also fills the slots before it), a picture for a slot already
// written is dropped.
class RecordingEncoder : public IEncoder
{
public:
    explicit RecordingEncoder(bool opens = true) : m_opens(opens) {}
    bool open(const EncoderSettings &s) override
    {
        settings = s;
        return m_opens;
    }
    void pushFrame(VideoFrame frame) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (refusePictures && !frame.repeatOnly) {
            ++droppedInEncoder;
            return;
        }
        indices.push_back(frame.frameIndex);
        repeatOnly.push_back(frame.repeatOnly);
        bytes += int64_t(frame.size());
        // what the picture was when it arrived, not the picture (held, it
        // would keep the camera's buffers from going back to the camera)
        pictures.push_back(frame.data());
        serials.push_back(frame.image ? frame.image->serial : 0);
        firstBytes.push_back(frame.size() ? frame.data()[0] : 0);
    }
    void pushAudio(const float *samples, int64_t frames) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (samples && frames > 0)
            audioFrames += frames;
    }
    void stop() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++stops;
        audioFramesAtStop = audioFrames;
        if (!failureAtStop.empty() && failure.empty())
            failure = failureAtStop;
    }
    std::string writeError() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return failure;
    }
    void fail(const std::string &why)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        failure = why;
    }
    bool setStartTimecode(const std::string &timecode) override
    {
        startTimecodes.push_back(timecode);
        return acceptsTimecode;
    }
    bool setBitrate(int kbps) override
    {
        bitrates.push_back(kbps);
        return acceptsBitrate;
    }
    EncoderStats stats() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        EncoderStats s;
        const File f = fileLocked();
        s.framesQueued = int64_t(std::count(repeatOnly.begin(), repeatOnly.end(), false));
        s.framesEncoded = int64_t(f.values.size());
        s.framesRepeated = f.repeated;
        s.framesDropped = f.dropped + droppedInEncoder;
        s.bytesWritten = bytes;
        s.queueDepth = queueDepth;
        return s;
    }
    struct File
    {
        std::vector<uint8_t> values; // the first byte of each slot's picture
        int64_t repeated = 0;
        int64_t dropped = 0;
    };
    File file() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return fileLocked();
    }

    EncoderSettings settings;
    std::vector<int64_t> indices;
    std::vector<bool> repeatOnly;
    std::vector<const uint8_t *> pictures;
    std::vector<uint64_t> serials;
    std::vector<uint8_t> firstBytes;
    std::vector<int> bitrates;
    std::vector<std::string> startTimecodes;
    bool acceptsTimecode = true;
    int64_t bytes = 0;
    int64_t droppedInEncoder = 0;
    // Pictures pushed while set are refused and counted as dropped, as by a
    // full queue; repeats are always taken.
    bool refusePictures = false;
    int64_t queueDepth = 0;
    int stops = 0;
    int64_t audioFrames = 0;       // program audio pushed so far
    int64_t audioFramesAtStop = -1; // what had come when stop was called
    bool acceptsBitrate = true; // what setBitrate answers
    // What writeError answers (guarded: the take asks while frames arrive),
    // and what it answers from stop() on (a file that cannot be completed).
    std::string failure;
    std::string failureAtStop;

private:
    File fileLocked() const
    {
        File f;
        for (size_t i = 0; i < indices.size(); ++i) {
            const int64_t index = indices[i];
            if (repeatOnly[i]) {
                while (!f.values.empty() && int64_t(f.values.size()) <= index) {
                    f.values.push_back(f.values.back());
                    ++f.repeated;
                }
                continue;
            }
            if (index < int64_t(f.values.size())) {
                ++f.dropped;
                continue;
            }
            const uint8_t value = firstBytes[i];
            const uint8_t fill = f.values.empty() ? value : f.values.back();
            while (int64_t(f.values.size()) < index) {
                f.values.push_back(fill);
                ++f.repeated;
            }
            f.values.push_back(value);
        }
        return f;
    }

    bool m_opens;
    mutable std::mutex m_mutex;
};

// Every message Qt logs while alive, as its bare text.
class LogCapture
{
public:
    LogCapture()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (s_self) {
            std::lock_guard lock(s_self->m_mutex);
            s_self->m_lines << text;
        }
    }
    inline static LogCapture *s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};
