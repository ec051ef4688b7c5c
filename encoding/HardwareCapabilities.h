#pragma once

#include "encoding/BenchmarkRun.h"
#include "encoding/EncoderBenchmark.h"
#include "encoding/EncoderCatalog.h"
#include "encoding/hardware/GpuAdapter.h"
#include "platform/WorkerResult.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The encoding side of the application: the graphics adapters and processor,
// the list of encoders that really work here (each probed by a short encode),
// and the measured benchmark with the recommendation and the speed presets it
// gives. The application manager owns it; QML reaches it as AppManager.encoders.
//
// The benchmark result is kept in the settings store with the machine and
// encoder list it was measured on (BenchmarkStore). With the automatic
// benchmark on, every published encoder list takes the stored result when it
// matches and otherwise starts a benchmark in the background by itself. A
// running take pauses the benchmark (setTakeRunning); it goes on after the
// take. The operator cannot start one during a take (it would take the
// processor from the take's encoders) and can stop one at any time.
//
// Threads: everything is called on the GUI thread. refreshEncoderCapabilities
// starts a probe thread (adapters, then a short encode with every candidate),
// and a benchmark runs on its own BenchmarkRun thread that only encodes test
// clips; each works on copies and hands its result back through a
// WorkerResult, which the GUI thread collects on its own timer, so every
// member is read and written on the GUI thread alone. The probe thread
// calls the detector and the probe function, the benchmark thread the
// measure function, nothing else. The destructor stops the benchmark (the
// measurement under way is interrupted) and waits for both threads.
class HardwareCapabilities : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList encoderCapabilities READ encoderCapabilities NOTIFY encoderCapabilitiesChanged)
    Q_PROPERTY(QString hardwareGpuInfo READ hardwareGpuInfo NOTIFY hardwareInfoChanged)
    Q_PROPERTY(QString hardwareCpuInfo READ hardwareCpuInfo NOTIFY hardwareInfoChanged)
    Q_PROPERTY(QString hardwareSummary READ hardwareSummary NOTIFY hardwareInfoChanged)
    Q_PROPERTY(bool isBenchmarking READ isBenchmarking NOTIFY benchmarkStateChanged)
    Q_PROPERTY(QString benchmarkSummary READ benchmarkSummary NOTIFY benchmarkStateChanged)
    Q_PROPERTY(bool canRunBenchmark READ canRunBenchmark NOTIFY benchmarkStateChanged)
    Q_PROPERTY(QString benchmarkUnavailableReason READ benchmarkUnavailableReason NOTIFY benchmarkStateChanged)
    Q_PROPERTY(int recommendedResolutionIndex READ recommendedResolutionIndex NOTIFY benchmarkStateChanged)
    Q_PROPERTY(int recommendedFramerateIndex READ recommendedFramerateIndex NOTIFY benchmarkStateChanged)
    Q_PROPERTY(int recommendedEncoderIndex READ recommendedEncoderIndex NOTIFY benchmarkStateChanged)
    Q_PROPERTY(int recommendedQualityIndex READ recommendedQualityIndex NOTIFY benchmarkStateChanged)

public:
    using Probe = std::function<bool(const EncoderOption &)>;
    using Measure = BenchmarkRun::Measure;

    // detector: where adapters come from (the kernel's DRM folder when null);
    // probe and measure: replaceable in tests.
    explicit HardwareCapabilities(std::unique_ptr<IGpuDetector> detector = nullptr, Probe probe = {},
                                  Measure measure = {}, QObject *parent = nullptr);
    ~HardwareCapabilities() override;

    QVariantList encoderCapabilities() const;
    QString hardwareGpuInfo() const { return m_gpuInfo; }
    QString hardwareCpuInfo() const { return m_cpuInfo; }
    QString hardwareSummary() const { return m_summary; }
    // True from the request until the result is in, a pause included.
    bool isBenchmarking() const { return m_benchmarking; }
    QString benchmarkSummary() const { return m_benchmarkSummary; }
    // Whether runHardwareBenchmark would start one now, and why not when it
    // would not (empty when it would).
    bool canRunBenchmark() const { return benchmarkUnavailableReason().isEmpty(); }
    QString benchmarkUnavailableReason() const;
    int recommendedResolutionIndex() const { return m_recommendation.resolutionIndex; }
    int recommendedFramerateIndex() const { return m_recommendation.framerateIndex; }
    // The rate recommendedFramerateIndex names.
    double recommendedFramerate() const { return m_recommendation.framerate; }
    int recommendedEncoderIndex() const { return m_recommendation.encoderIndex; }
    int recommendedQualityIndex() const { return 2; }

    // The row of the list, row 0 (software H.264) for an index out of range.
    EncoderOption option(int index) const;
    const std::vector<EncoderOption> &options() const { return m_options; }
    // The benchmark figures the presets come from (stored or measured).
    const std::vector<EncoderBenchmark::Result> &benchmarkResults() const { return m_results; }
    // Speed preset for a take with the row (row 0 for an index out of range)
    // and these live cameras: the slowest that keeps up with 20 % headroom,
    // the fastest with a log line saying why when no result exists yet.
    std::string speedPresetFor(int index, const std::vector<StreamLoad> &streams) const;
    // Every take records at this software preset instead of the benchmark's
    // choice (the recorder benchmark measures at a preset it names this way);
    // empty hands the choice back to the benchmark.
    void setFixedSpeedPreset(std::string preset) { m_fixedPreset = std::move(preset); }
    const std::string &fixedSpeedPreset() const { return m_fixedPreset; }

    // Starts detecting and probing on the probe thread and returns at once;
    // the texts and the list are published together when it is done
    // (hardwareInfoChanged, encoderCapabilitiesChanged). A call while a probe
    // runs probes once more after it.
    Q_INVOKABLE void refreshEncoderCapabilities();
    bool isProbing() const { return m_probing; }
    // Replaces what measures one option's speed (tests); not while a benchmark runs.
    void setMeasure(Measure measure);
    // Starts the measurement on its own thread; false while one runs and
    // during a take (refused with a log line). Asked during a probe, it
    // starts once the list is known. The result replaces the stored one.
    Q_INVOKABLE bool runHardwareBenchmark();

    // Off at construction. On: the known encoder list (and each one published
    // later) takes the stored result for this machine and list, or starts the
    // benchmark when there is none. The program turns it on at start-up; test
    // programs that build the manager leave it off and spend no time on
    // real encodes.
    void setAutomaticBenchmark(bool on);
    bool automaticBenchmark() const { return m_automatic; }
    // A take started (true) or ended (false): the benchmark pauses for it.
    void setTakeRunning(bool running);
    // True once a paused benchmark's thread has stopped measuring.
    bool isBenchmarkPaused() const;

public slots:
    // Abandons a running benchmark (the operator's cancel, and at quit): the
    // measurement under way is interrupted, nothing is stored.
    void stopBenchmark();

signals:
    void encoderCapabilitiesChanged();
    void hardwareInfoChanged();
    void benchmarkStateChanged();

private:
    struct Detection
    {
        std::vector<GpuAdapter> adapters;
        std::vector<EncoderOption> options;
    };
    void startProbe();
    // The workers' results, on the GUI thread.
    void publishDetection(Detection detection);
    void finishBenchmark(uint64_t number, std::vector<EncoderBenchmark::Result> results);
    void startBenchmark();
    // The stored result for the list, or a benchmark when there is none.
    void keepBenchmarkCurrent();
    void useResults(std::vector<EncoderBenchmark::Result> results);
    void forgetResults();
    QStringList optionNames() const;
    QString runningSummary() const;
    QString missingResultReason() const;

    std::unique_ptr<IGpuDetector> m_detector;
    Probe m_probe;
    Measure m_measure;
    std::vector<EncoderOption> m_options;
    bool m_listKnown = false;
    QString m_gpuInfo = QStringLiteral("Detecting GPU...");
    QString m_cpuInfo = QStringLiteral("Detecting CPU...");
    QString m_summary = QStringLiteral("Scanning hardware acceleration...");
    bool m_benchmarking = false;
    QString m_benchmarkSummary;
    // Until a benchmark has run: 1080p60 in the settings window's lists.
    EncoderBenchmark::Recommendation m_recommendation{2, 8, 60.0, 0};
    std::vector<EncoderBenchmark::Result> m_results;
    std::string m_fixedPreset;
    bool m_automatic = false;
    bool m_takeRunning = false;
    bool m_benchmarkAfterProbe = false;
    // The benchmark in progress, the encoder list it measures and its number;
    // a run that is let go has ended before its result, if any, is dropped
    // (m_measured.cancel()), and the number is checked once more on delivery.
    std::unique_ptr<BenchmarkRun> m_run;
    QStringList m_runOptions;
    uint64_t m_runNumber = 0;
    WorkerResult<std::pair<uint64_t, std::vector<EncoderBenchmark::Result>>> m_measured{
        [this](std::pair<uint64_t, std::vector<EncoderBenchmark::Result>> measured) {
            finishBenchmark(measured.first, std::move(measured.second));
        }};
    std::thread m_probeWorker;
    WorkerResult<Detection> m_detection{[this](Detection detection) { publishDetection(std::move(detection)); }};
    bool m_probing = false;
    bool m_probeAgain = false;
};
