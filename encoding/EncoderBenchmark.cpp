#include "encoding/EncoderBenchmark.h"

#include "encoding/GlobalFramerates.h"
#include "encoding/libav/LibavEncoder.h"
#include "frames/TestPictures.h"

#include <QDebug>
#include <QStringList>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <thread>

namespace EncoderBenchmark {

namespace {

constexpr double kHeadroom = 1.2;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPicturesOfCamera = 1;

// Presets from the best-looking to the fastest; "" is a hardware encoder's
// one measurement.
const char *const kPresets[] = {"veryfast", "superfast", "ultrafast", ""};
constexpr const char *kFastestPreset = "ultrafast";
// Frames a measurement keeps queued: enough that the encoder never waits,
// few enough that an interrupted measurement is out within moments.
constexpr int64_t kQueuedFrames = 3;

struct Mode { int width, height; };
constexpr Mode kResolutions[] = {{3840, 2160}, {2560, 1440}, {1920, 1080}, {1280, 720}, {640, 480}};
// The rates a recommendation may name, from the highest down.
constexpr double kFramerates[] = {60.0, 59.94, 50.0, 30.0, 29.97, 25.0, 24.0, 23.976};

} // namespace

double measure(const EncoderOption &option, const std::string &preset, int frames, std::stop_token interrupt)
{
    // An explicit template: the default one reads the application name,
    // which the GUI thread may be setting while this worker runs.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/korvex-benchmark-XXXXXX"));
    if (!dir.isValid() || frames <= 0)
        return 0.0;
    // What a camera gives the encoder: the test cameras' pictures, moving over
    // the whole frame with sensor-like noise on every pixel. A clean synthetic
    // pattern encodes up to twice as fast and made takes start with presets
    // the machine could not keep up with. The clip's pictures are shared by
    // every frame that shows them, as a take shares the camera's buffers.
    std::vector<VideoFrame> clip;
    for (int i = 0; i < TestPictures::cycleLength(kWidth, kHeight); ++i)
        clip.push_back(VideoFrame::fromPixels(TestPictures::rendered(kPicturesOfCamera, kWidth, kHeight, i), kWidth,
                                              kHeight, 0));
    EncoderSettings s;
    s.outputPath = dir.filePath(QStringLiteral("benchmark.mp4")).toStdWString();
    s.width = kWidth;
    s.height = kHeight;
    s.targetBitrateKbps = 16000;
    s.maxBitrateKbps = 24000;
    s.encoderName = option.encoderName;
    s.useHevc = option.hevc;
    s.hardwareDevice = option.device;
    s.speedPreset = preset;
    LibavEncoder encoder;
    encoder.setQuiet(true);
    encoder.setFinalizeAtStop(false); // a throwaway file: its index is not worth the time
    if (!encoder.open(s))
        return 0.0;
    const auto start = std::chrono::steady_clock::now();
    const int64_t queued = std::min<int64_t>(kQueuedFrames, encoder.queueCapacity() - 1);
    for (int i = 0; i < frames; ++i) {
        // A short queue: nothing is dropped, and an interruption waits for
        // a few frames only.
        while (encoder.stats().framesQueued - encoder.stats().framesEncoded >= queued && !interrupt.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (interrupt.stop_requested())
            break;
        VideoFrame f = clip[size_t(i) % clip.size()];
        f.frameIndex = i;
        encoder.pushFrame(std::move(f));
    }
    // An interrupted clip is thrown away: waiting for the codec's held-back
    // pictures would keep a take or the program's exit waiting.
    if (interrupt.stop_requested()) {
        encoder.abandon();
        return 0.0;
    }
    encoder.stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (encoder.stats().framesEncoded != frames || seconds <= 0.0)
        return 0.0;
    return frames / seconds;
}

int settingsFramerateIndex(double fps)
{
    return GlobalFramerates::indexOf(fps);
}

Recommendation recommend(const std::vector<Result> &results, int channels)
{
    Recommendation r;
    double best = 0.0;
    for (const Result &m : results) {
        if (m.fps > best) {
            best = m.fps;
            r.encoderIndex = m.optionIndex;
        }
    }
    for (int res = 0; res < 5; ++res) {
        const double scale = double(kWidth * kHeight) / (double(kResolutions[res].width) * kResolutions[res].height);
        for (int rate = 0; rate < 8; ++rate) {
            if (best * scale >= channels * kFramerates[rate] * kHeadroom) {
                r.resolutionIndex = res;
                r.framerate = kFramerates[rate];
                r.framerateIndex = settingsFramerateIndex(r.framerate);
                return r;
            }
        }
    }
    return r;
}

double neededFps(const std::vector<StreamLoad> &streams)
{
    double sum = 0.0;
    for (const StreamLoad &s : streams) {
        const bool sized = s.width > 0 && s.height > 0;
        const double pixels = sized ? double(s.width) * s.height : double(kWidth) * kHeight;
        sum += (s.fps > 0.0 ? s.fps : 30.0) * pixels / (double(kWidth) * kHeight);
    }
    return sum * kHeadroom;
}

QString describe(const std::vector<StreamLoad> &streams)
{
    // Equal streams are counted together, in the order they first appear.
    std::vector<std::pair<StreamLoad, int>> groups;
    for (const StreamLoad &s : streams) {
        auto same = std::find_if(groups.begin(), groups.end(), [&](const auto &g) {
            return g.first.width == s.width && g.first.height == s.height && g.first.fps == s.fps;
        });
        if (same != groups.end())
            ++same->second;
        else
            groups.push_back({s, 1});
    }
    QStringList parts;
    for (const auto &[s, count] : groups)
        parts << QStringLiteral("%1 x %2x%3 at %4 fps").arg(count).arg(s.width).arg(s.height).arg(s.fps);
    return parts.isEmpty() ? QStringLiteral("no cameras") : parts.join(QStringLiteral(" + "));
}

bool hasResult(const std::vector<Result> &results, int optionIndex)
{
    return std::any_of(results.begin(), results.end(), [&](const Result &m) { return m.optionIndex == optionIndex; });
}

std::string speedPresetFor(const std::vector<Result> &results, int optionIndex, const std::vector<StreamLoad> &streams)
{
    if (!hasResult(results, optionIndex)) {
        qDebug().noquote() << "[ApplicationManager] No encoder benchmark result yet: the take starts at the fastest preset"
                           << kFastestPreset;
        return kFastestPreset;
    }
    const double needed = neededFps(streams);
    double fastest = 0.0;
    for (const char *preset : kPresets) {
        for (const Result &m : results) {
            if (m.optionIndex != optionIndex || m.preset != preset)
                continue;
            if (m.fps >= needed)
                return preset;
            fastest = std::max(fastest, m.fps);
        }
    }
    qWarning().noquote() << QStringLiteral("[ApplicationManager] This machine cannot keep up with the take's cameras: "
                                           "%1 need %2 fps at 1080p with 20 % headroom, the encoder's fastest measured "
                                           "speed is %3 fps; recording at the fastest preset %4")
                                .arg(describe(streams))
                                .arg(needed, 0, 'f', 1)
                                .arg(fastest, 0, 'f', 1)
                                .arg(QLatin1String(kFastestPreset));
    return kFastestPreset;
}

QString summary(const std::vector<Result> &results, const std::vector<EncoderOption> &options)
{
    QStringList parts;
    for (const Result &m : results) {
        const QString name = m.optionIndex >= 0 && size_t(m.optionIndex) < options.size()
            ? options[size_t(m.optionIndex)].name
            : QStringLiteral("?");
        const QString preset = m.preset.empty() ? QString() : QLatin1Char(' ') + QString::fromStdString(m.preset);
        parts << (m.fps > 0.0 ? QStringLiteral("%1%2: %3 fps").arg(name, preset).arg(m.fps, 0, 'f', 1)
                              : QStringLiteral("%1%2: failed").arg(name, preset));
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace EncoderBenchmark
