#pragma once

#include "encoding/EncoderCatalog.h"

#include <QString>

#include <stop_token>
#include <string>
#include <vector>

// One live camera of a take: its frame size and the rate it delivers.
struct StreamLoad
{
    int width = 0;
    int height = 0;
    double fps = 30.0;
};

// Measured encoding speed and what follows from it.
namespace EncoderBenchmark {

// One measurement: frames per second of a 1080p clip through an option.
struct Result
{
    int optionIndex = -1;
    std::string preset; // software presets; "" for hardware
    double fps = 0.0;   // 0 when the encoder failed
};

// What measure() encodes; results measured on other content do not hold.
// 2: the test cameras' noisy moving pictures (1: clean synthetic bars).
constexpr int kContentVersion = 2;

// Encodes `frames` 1920x1080 frames like a camera's (moving bars with
// sensor-like noise, the test cameras' pictures) as fast as the encoder takes them and returns frames per second of wall time,
// 0 when the encoder does not open or loses frames. Once `interrupt` is
// requested it stops feeding frames and returns 0 after the few frames in
// flight are out.
double measure(const EncoderOption &option, const std::string &preset, int frames = 60,
               std::stop_token interrupt = {});

// What the settings window's recommendation shows. The indices are those of
// the settings window's lists, which the benchmark card applies to its
// combos as they are.
struct Recommendation
{
    int resolutionIndex = 4; // 0 = 2160p ... 4 = 480p
    int framerateIndex = 0;  // "Global Framerate" list: 0 = 23.976 ... 4 = 30 ... 8 = 60
    double framerate = 23.976;
    int encoderIndex = 0;
};

// Index of a rate in the settings window's "Global Framerate" list, -1 when
// it is not listed.
int settingsFramerateIndex(double fps);

// The highest resolution, then the highest frame rate, at which `channels`
// streams fit into the fastest measured encoder's throughput with 20 % to spare.
Recommendation recommend(const std::vector<Result> &results, int channels = 4);

// 1080p frames per second the streams need with 20 % to spare: the sum of
// fps * width * height / (1920 * 1080), times 1.2. A stream without a size
// counts as 1920x1080, one without a rate as 30 fps.
double neededFps(const std::vector<StreamLoad> &streams);

// "2 x 1920x1080 at 30 fps + 1 x 1280x720 at 60 fps" for the log.
QString describe(const std::vector<StreamLoad> &streams);

// Whether anything was measured for the option.
bool hasResult(const std::vector<Result> &results, int optionIndex);

// The slowest (best-looking) preset measured for the option that keeps up
// with the streams (neededFps); "ultrafast" with a warning naming the load
// when none does, and "ultrafast" with a log line when nothing was measured
// for the option. A hardware encoder's one measurement has the preset "",
// which it returns when it keeps up.
std::string speedPresetFor(const std::vector<Result> &results, int optionIndex, const std::vector<StreamLoad> &streams);

// "Software H.264 veryfast: 71.3 fps | ..." for benchmarkSummary.
QString summary(const std::vector<Result> &results, const std::vector<EncoderOption> &options);

} // namespace EncoderBenchmark
