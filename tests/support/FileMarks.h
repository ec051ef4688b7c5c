#pragma once

#include "capture/virtual/TestMarks.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Reads the virtual test cameras' marks back out of a recorded video file:
// every frame decoded by ffmpeg in presentation order, without any frame-rate
// conversion, and the strip of its top tenth decoded.
namespace FileMarks {

struct Frame
{
    bool readable = false;
    TestMarks::Marks marks;
};

// The file's frames in presentation order; empty when ffmpeg cannot read it.
inline std::vector<Frame> read(const QString &file, int width, int height)
{
    const int stripRows = height / 10 > 0 ? height / 10 : 1;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-i", file, "-map", "0:v:0", "-vsync", "passthrough", "-vf",
                  QStringLiteral("crop=%1:%2:0:0").arg(width).arg(stripRows), "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    std::vector<Frame> frames;
    QByteArray pending;
    const qsizetype frameBytes = qsizetype(width) * stripRows;
    auto take = [&] {
        pending += ffmpeg.readAllStandardOutput();
        qsizetype used = 0;
        for (; pending.size() - used >= frameBytes; used += frameBytes) {
            Frame f;
            // The rows below the strip are not needed: decoding looks only inside it.
            f.readable = TestMarks::decodeLuma(reinterpret_cast<const uint8_t *>(pending.constData() + used), width,
                                               height, width, f.marks);
            frames.push_back(f);
        }
        pending.remove(0, used);
    };
    if (!ffmpeg.waitForStarted(10000))
        return {};
    while (ffmpeg.state() != QProcess::NotRunning) {
        ffmpeg.waitForReadyRead(1000);
        take();
    }
    take();
    return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0 ? frames : std::vector<Frame>{};
}

// What a file's frame counters say about one camera's frames.
struct Summary
{
    int frames = 0;     // frames in the file
    int unreadable = 0; // frames whose strip did not decode
    int otherCamera = 0; // frames of another camera
    int repeated = 0;   // frames showing the same camera frame as the one before (the first slots included)
    int missing = 0;    // camera frames between the first and the last that are not in the file
    int backwards = 0;  // frames older than the one before
    uint32_t first = 0, last = 0;
};

// cycleLength: the counters repeat after this many frames (a virtual MJPEG
// camera's pictures, VirtualMjpeg::kCycleFrames), so a step is taken modulo
// it and nothing counts as backwards; 0 for counters that never repeat.
inline Summary summarize(const std::vector<Frame> &frames, int camera, uint32_t cycleLength = 0)
{
    Summary s;
    s.frames = int(frames.size());
    bool started = false;
    uint32_t previous = 0;
    for (const Frame &f : frames) {
        if (!f.readable) {
            ++s.unreadable;
            continue;
        }
        if (f.marks.camera != camera) {
            ++s.otherCamera;
            continue;
        }
        const uint32_t n = f.marks.frame;
        if (!started) {
            s.first = n;
            started = true;
        } else if (n == previous) {
            ++s.repeated;
        } else if (cycleLength > 0) {
            s.missing += int((n + cycleLength - previous) % cycleLength - 1);
        } else if (n < previous) {
            ++s.backwards;
        } else {
            s.missing += int(n - previous - 1);
        }
        previous = n;
        s.last = n;
    }
    return s;
}

} // namespace FileMarks
