// Cost of the audio path: one mixer tick with four stereo channel inputs and
// the master input at 48 kHz, with sources at exactly 48 kHz (read frame for
// frame) and with sources whose clocks run 100 ppm fast (every frame
// interpolated), and the share of one core the whole path (capture, mix,
// five WAV files) takes. Time is simulated, so the figures are the mixer's
// own cost. One JSON object per line.

#include "audio/AudioMixer.h"
#include "audio/AudioTiming.h"
#include "audio/WavWriter.h"
#include "audio/sdl/AudioCapture.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {
constexpr int kTickFrames = 1200; // 25 ms at 48 kHz
constexpr int64_t kTickNs = 25'000'000;
constexpr int64_t kStartNs = 1'000'000'000'000;

// A capture fed the way SDL's audio thread feeds it, without a device, with
// the arrival time the simulation gives.
class BenchCapture : public AudioCapture
{
public:
    bool isOpen() override { return true; }
    int channelCount() override { return 2; }
    void feed(const float *samples, int n, int64_t arrivalNs) { appendSamples(samples, n, arrivalNs); }
};

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Rig
{
    AudioMixer mixer;
    std::vector<std::unique_ptr<BenchCapture>> inputs;
    std::vector<float> tone;
    double rate;
    int64_t nowNs = kStartNs;
    int64_t delivered = 0; // frames each input handed over so far

    explicit Rig(double sourceRate)
        : rate(sourceRate)
    {
        mixer.startClock(kStartNs);
        for (int i = 0; i < 5; ++i)
            inputs.push_back(std::make_unique<BenchCapture>());
        for (int id = 1; id <= 4; ++id) {
            mixer.setChannelInput(id, inputs[size_t(id - 1)].get());
            mixer.setChannelFader(id, 0.9f);
        }
        mixer.addMasterInput(inputs[4].get());
        tone.resize(size_t(kTickFrames) * 4);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = 0.4f * std::sin(float(i / 2) * 0.13f);
    }

    // 25 ms pass: every input hands over what its clock captured meanwhile.
    void advanceOneTick()
    {
        nowNs += kTickNs;
        const int64_t due = int64_t(double(nowNs - kStartNs) * rate / 1e9);
        const int frames = int(due - delivered);
        for (auto &input : inputs)
            input->feed(tone.data(), frames * 2, nowNs);
        delivered = due;
    }
};

struct TickFigures
{
    double medianUs = 0.0;
    double p99Us = 0.0;
    int64_t frames = 0;
};

TickFigures timeTicks(double sourceRate)
{
    Rig rig(sourceRate);
    AudioMixer::ChannelBlocks blocks;
    std::vector<float> master;
    std::vector<double> micros;
    const int warmup = 800, runs = 4000; // the warm-up covers the drift measurement's first fit
    TickFigures figures;
    for (int i = 0; i < warmup + runs; ++i) {
        rig.advanceOneTick();
        const auto t0 = std::chrono::steady_clock::now();
        const AudioMixer::MixSpan span = rig.mixer.mix(rig.nowNs, blocks, master);
        const auto t1 = std::chrono::steady_clock::now();
        if (i >= warmup) {
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            figures.frames += span.frames;
        }
    }
    std::sort(micros.begin(), micros.end());
    figures.medianUs = micros[micros.size() / 2];
    figures.p99Us = micros[micros.size() * 99 / 100];
    figures.frames /= runs;
    return figures;
}
} // namespace

int main()
{
    // 1. One mixer tick, sources at exactly 48 kHz and 100 ppm fast.
    for (const double rate : {48000.0, 48004.8}) {
        const TickFigures f = timeTicks(rate);
        std::printf("{\"bench\":\"audio_mixer_tick\",\"channel_inputs\":4,\"master_inputs\":1,\"source_rate\":%.1f,"
                    "\"frames\":%lld,\"median_us\":%.1f,\"p99_us\":%.1f,\"ticks\":%d}\n",
                    rate, static_cast<long long>(f.frames), f.medianUs, f.p99Us, 4000);
    }

    // 2. The whole path while a take writes the master and four channel files.
    {
        QTemporaryDir dir;
        Rig rig(48004.8);
        std::vector<std::unique_ptr<WavWriter>> writers;
        for (int i = 0; i < 5; ++i) {
            writers.push_back(std::make_unique<WavWriter>());
            const std::string path = dir.filePath(QStringLiteral("f%1.wav").arg(i)).toStdString();
            if (!writers.back()->open(path, 48000, 2)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
        AudioMixer::ChannelBlocks blocks;
        std::vector<float> master;
        const int ticks = 40 * 60; // one minute of audio
        const double cpu0 = cpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        for (int i = 0; i < ticks; ++i) {
            rig.advanceOneTick();
            rig.mixer.mix(rig.nowNs, blocks, master);
            writers[0]->writeSamples(master);
            for (int id = 1; id <= 4; ++id)
                writers[size_t(id)]->writeSamples(blocks[id]);
        }
        for (auto &w : writers)
            w->close();
        const double cpu = cpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double audioSeconds = ticks * 0.025;
        std::printf("{\"bench\":\"audio_path_core_share\",\"wav_files\":5,\"source_rate\":48004.8,\"audio_seconds\":%.0f,"
                    "\"cpu_seconds\":%.3f,\"wall_seconds\":%.3f,\"core_share_percent\":%.2f}\n",
                    audioSeconds, cpu, wall, 100.0 * cpu / audioSeconds);
    }
    return 0;
}
