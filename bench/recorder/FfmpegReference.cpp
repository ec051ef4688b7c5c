#include "FfmpegReference.h"

#include "capture/virtual/TestMarks.h"
#include "frames/TestPictures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace FfmpegReference {

namespace {

// Bytes the kernel can still hand out (MemAvailable), 0 when unknown.
int64_t availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : meminfo.readAll().split('\n')) {
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// The raw frames, one anonymous memory file per camera, which ffmpeg opens
// by its /proc path. They go when this goes, and with the process if it is
// killed, so an interrupted run leaves no gigabytes behind in memory.
struct RawFrameFiles
{
    std::vector<int> fds;
    ~RawFrameFiles()
    {
        for (int fd : fds)
            ::close(fd);
    }
    // A new empty file, -1 when none can be made.
    int create(int camera)
    {
        const std::string name = "korvex-bench-camera" + std::to_string(camera);
        const int fd = memfd_create(name.c_str(), MFD_CLOEXEC);
        if (fd >= 0)
            fds.push_back(fd);
        return fd;
    }
    static QString pathOf(int fd) { return QStringLiteral("/proc/%1/fd/%2").arg(getpid()).arg(fd); }
};

// Camera `camera`'s first `frames` frames as the virtual camera delivers them
// (the cycling picture, the marks strip with camera, frame number and a
// wall-clock time), RGBA, one after the other.
bool writeCameraFrames(int fd, const Setup &setup, int camera, QString *error)
{
    const size_t frameBytes = size_t(setup.width) * size_t(setup.height) * 4;
    const int cycle = TestPictures::cycleLength(setup.width, setup.height);
    const int64_t wallStartMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::vector<uint8_t> frame(frameBytes);
    bool ok = true;
    for (int slot = 0; ok && slot < setup.frames; ++slot) {
        const auto picture = TestPictures::picture(camera, setup.width, setup.height, slot % cycle);
        if (picture->size() == frameBytes)
            std::memcpy(frame.data(), picture->data(), frameBytes);
        TestMarks::draw(frame.data(), setup.width, setup.height,
                        TestMarks::Marks{camera, uint32_t(slot), wallStartMs + int64_t(slot) * 1000 / setup.fps});
        size_t done = 0;
        while (ok && done < frameBytes) {
            const ssize_t n = ::write(fd, frame.data() + done, frameBytes - done);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? size_t(n) : 0;
        }
    }
    if (!ok)
        *error = QStringLiteral("cannot write the frames of camera %1 to memory: %2")
                     .arg(camera)
                     .arg(QString::fromLocal8Bit(strerror(errno)));
    return ok;
}

struct Batch
{
    QString error;
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0; // every process's user and system time, as ffmpeg reports it
};

// Runs one ffmpeg per argument list at once and waits for all of them.
Batch runAtOnce(const std::vector<QStringList> &argumentLists)
{
    Batch batch;
    QElapsedTimer wall;
    wall.start();
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const QStringList &arguments : argumentLists) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("ffmpeg"), arguments);
        processes.push_back(std::move(process));
    }
    // ffmpeg -benchmark: "bench: utime=1.234s stime=0.056s rtime=2.345s"
    static const QRegularExpression bench(QStringLiteral("bench: utime=([0-9.]+)s stime=([0-9.]+)s"));
    for (auto &process : processes) {
        if (!process->waitForStarted(10000)) {
            batch.error = QStringLiteral("ffmpeg did not start: %1").arg(process->errorString());
            continue;
        }
        process->waitForFinished(-1);
        const QString output = QString::fromLocal8Bit(process->readAllStandardError());
        const QRegularExpressionMatch match = bench.match(output);
        if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0 || !match.hasMatch()) {
            batch.error = QStringLiteral("ffmpeg failed: %1").arg(output.right(400).trimmed());
            continue;
        }
        batch.cpuSeconds += match.captured(1).toDouble() + match.captured(2).toDouble();
    }
    batch.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    return batch;
}

QStringList rawInput(const Setup &setup, const QString &path)
{
    return {"-hide_banner", "-nostats", "-loglevel", "info", "-benchmark", "-f", "rawvideo", "-pix_fmt", "rgba",
            "-video_size", QStringLiteral("%1x%2").arg(setup.width).arg(setup.height), "-framerate",
            QString::number(setup.fps), "-i", path};
}

// A take's settings: the camera's full-range RGB to limited-range BT.709
// 4:2:0 (bilinear), libx264 at the preset, CBR with a one-second buffer, the
// key frame interval, B-frames and the camera files' fragmented MP4.
QStringList encodeTo(const Setup &setup, const QString &output)
{
    const QString rate = QStringLiteral("%1k").arg(setup.bitrateKbps);
    return {"-vf", "scale=flags=bilinear:out_range=tv:out_color_matrix=bt709,format=yuv420p", "-c:v", "libx264",
            "-preset", QString::fromStdString(setup.preset), "-b:v", rate, "-minrate", rate, "-maxrate", rate,
            "-bufsize", rate, "-g", QString::number(setup.gopFrames), "-bf", QString::number(setup.bFrames),
            "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv",
            "-movflags", "frag_keyframe+empty_moov+delay_moov+default_base_moof", "-flush_packets", "1", "-y", output};
}

} // namespace

Figures measure(const Setup &setup)
{
    Figures figures;
    const int64_t frameBytes = int64_t(setup.width) * setup.height * 4;
    const int64_t bytes = frameBytes * setup.frames * setup.cameras;
    const int64_t spare = int64_t(1) << 30;
    if (bytes + spare > availableMemory()) {
        figures.error = QStringLiteral("not enough memory for %1 GB of raw frames (%2 GB available)")
                            .arg(double(bytes) / 1e9, 0, 'f', 1)
                            .arg(double(availableMemory()) / 1e9, 0, 'f', 1);
        return figures;
    }

    RawFrameFiles raw;
    QStringList paths;
    for (int camera = 1; camera <= setup.cameras; ++camera) {
        const int fd = raw.create(camera);
        if (fd < 0) {
            figures.error = QStringLiteral("cannot create a memory file: %1").arg(QString::fromLocal8Bit(strerror(errno)));
            return figures;
        }
        if (!writeCameraFrames(fd, setup, camera, &figures.error))
            return figures;
        paths << RawFrameFiles::pathOf(fd);
    }

    // Reading the frames alone: what ffmpeg spends before it encodes (the
    // recorder's cameras hand it their frames, which is not counted there either).
    std::vector<QStringList> reads, encodes;
    QStringList outputs;
    for (int camera = 1; camera <= setup.cameras; ++camera) {
        const QString &path = paths[camera - 1];
        reads.push_back(rawInput(setup, path) + QStringList{"-f", "null", "-"});
        outputs << QDir(setup.outputFolder).filePath(QStringLiteral("ffmpeg_%1.mp4").arg(camera));
        encodes.push_back(rawInput(setup, path) + encodeTo(setup, outputs.back()));
    }
    const Batch read = runAtOnce(reads);
    const Batch encode = read.error.isEmpty() ? runAtOnce(encodes) : Batch{};
    for (const QString &output : outputs)
        QFile::remove(output);
    if (!read.error.isEmpty() || !encode.error.isEmpty()) {
        figures.error = read.error.isEmpty() ? encode.error : read.error;
        return figures;
    }
    const double frames = double(setup.frames) * setup.cameras;
    figures.wallSeconds = encode.wallSeconds;
    figures.speed = encode.wallSeconds > 0.0 ? double(setup.frames) / setup.fps / encode.wallSeconds : 0.0;
    figures.readCpuSecondsPerFrame = read.cpuSeconds / frames;
    figures.cpuSecondsPerFrame = (encode.cpuSeconds - read.cpuSeconds) / frames;
    return figures;
}

} // namespace FfmpegReference
