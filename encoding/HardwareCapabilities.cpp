/*
 * Finds the machine's encoders, measures how fast they run and turns that into the encoder list,
 * presets and recommendation that takes and settings use. A probe thread detects adapters and
 * working encoders and posts a Detection, which publishDetection installs. Results name rows of
 * that list by index, so they are dropped whenever the option names change. A benchmark run posts
 * its results tagged with a run number; finishBenchmark accepts only the current run's and stores
 * them with BenchmarkStore under the machine and list. With automatic benchmarking a stored result
 * for the same machine and list is reused instead of measuring again.
 */
#include "encoding/HardwareCapabilities.h"

#include "encoding/BenchmarkStore.h"
#include "encoding/EncoderFeatures.h"
#include "encoding/hardware/sysfs/SysfsGpuDetector.h"

#include <QDebug>
#include <QSysInfo>
#include <QThread>
#include <QVariantMap>

#include <algorithm>

namespace {

constexpr const char *kFastestPreset = "ultrafast";
// Until a benchmark has run: 1080p60 in the settings window's lists.
constexpr EncoderBenchmark::Recommendation kDefaultRecommendation{2, 8, 60.0, 0};

} // namespace

// Any dependency left empty gets its default: the sysfs detector, EncoderCatalog::probe, and a
// measurement of 60 frames.
HardwareCapabilities::HardwareCapabilities(std::unique_ptr<IGpuDetector> detector, Probe probe, Measure measure,
                                           QObject *parent)
    : QObject(parent),
      m_detector(detector ? std::move(detector) : std::make_unique<SysfsGpuDetector>()),
      m_probe(probe ? std::move(probe) : Probe(&EncoderCatalog::probe)),
      m_measure(measure ? std::move(measure)
                        : Measure([](const EncoderOption &o, const std::string &p, std::stop_token interrupt) {
                              return EncoderBenchmark::measure(o, p, 60, interrupt);
                          }))
{
}

// The probe thread captures this and posts to m_detection, so it is joined before the members it
// uses are destroyed.
HardwareCapabilities::~HardwareCapabilities()
{
    // The measurement under way is interrupted; a result still queued for
    // this object is dropped with it.
    m_run.reset();
    if (m_probeWorker.joinable())
        m_probeWorker.join();
}

// The feature flags come from the encoder's name through encoderFeaturesFor, not from the probe.
QVariantList HardwareCapabilities::encoderCapabilities() const
{
    QVariantList list;
    for (const EncoderOption &o : m_options) {
        const EncoderFeatures features = encoderFeaturesFor(o.encoderName);
        QStringList profiles;
        for (const std::string &profile : features.profiles)
            profiles << QString::fromStdString(profile);
        list.append(QVariantMap{{QStringLiteral("name"), o.name},
                                {QStringLiteral("note"), o.note},
                                {QStringLiteral("encoderName"), QString::fromStdString(o.encoderName)},
                                {QStringLiteral("profiles"), profiles},
                                {QStringLiteral("lookahead"), features.lookahead},
                                {QStringLiteral("bFrames"), features.bFrames},
                                {QStringLiteral("liveBitrate"), features.liveBitrate}});
    }
    return list;
}

// An index outside the list gives the first option; with no options at all (list not known yet, or
// nothing passed the probe) it builds the libx264 entry that candidates() puts first.
EncoderOption HardwareCapabilities::option(int index) const
{
    if (index >= 0 && size_t(index) < m_options.size())
        return m_options[size_t(index)];
    if (!m_options.empty())
        return m_options.front();
    return {QStringLiteral("Software H.264"), QStringLiteral("CPU Encoding"), "libx264", false, {}, true};
}

QStringList HardwareCapabilities::optionNames() const
{
    QStringList names;
    for (const EncoderOption &o : m_options)
        names << o.name;
    return names;
}

// m_fixedPreset overrides stored results; otherwise an out-of-range index, e.g. 7 with three
// options, is looked up as row 0.
std::string HardwareCapabilities::speedPresetFor(int index, const std::vector<StreamLoad> &streams) const
{
    if (!m_fixedPreset.empty()) {
        qDebug().noquote() << "[ApplicationManager] The take records at the fixed preset"
                           << QString::fromStdString(m_fixedPreset);
        return m_fixedPreset;
    }
    // The same row option() falls back to, so the preset fits the encoder the take opens.
    const int row = index >= 0 && size_t(index) < m_options.size() ? index : 0;
    if (!EncoderBenchmark::hasResult(m_results, row)) {
        qDebug().noquote() << QStringLiteral("[ApplicationManager] No encoder benchmark result yet (%1): the take "
                                             "starts at the fastest preset %2")
                                  .arg(missingResultReason(), QLatin1String(kFastestPreset));
        return kFastestPreset;
    }
    return EncoderBenchmark::speedPresetFor(m_results, row, streams);
}

// The reasons are checked from most to least specific: a run that exists, then a benchmark asked
// for or an automatic one still waiting for the list, then none at all.
QString HardwareCapabilities::missingResultReason() const
{
    if (m_run)
        return m_takeRunning ? QStringLiteral("the benchmark is paused until the take ends")
                             : QStringLiteral("the benchmark is running");
    if (m_benchmarking || (m_automatic && (!m_listKnown || m_probing)))
        return QStringLiteral("the benchmark will run once the encoder list is known");
    return QStringLiteral("no benchmark has run on this machine");
}

// ---------------------------------------------------------------- probe

void HardwareCapabilities::refreshEncoderCapabilities()
{
    // A refresh during a probe starts no second thread; publishDetection probes once more after
    // the current result, so several refreshes fold into one extra probe.
    if (m_probing) {
        m_probeAgain = true;
        return;
    }
    startProbe();
}

void HardwareCapabilities::startProbe()
{
    if (m_probeWorker.joinable())
        m_probeWorker.join(); // the previous probe has already handed over its result
    m_probing = true;
    m_detection.expect();
    // The detector is passed as a raw pointer and the probe function as a copy; m_detector
    // outlives the thread because the destructor joins it.
    m_probeWorker = std::thread([this, detector = m_detector.get(), probe = m_probe] {
        Detection detection;
        detection.adapters = detector->adapters();
        detection.options = EncoderCatalog::available(detection.adapters, probe);
        m_detection.post(std::move(detection));
    });
}

void HardwareCapabilities::publishDetection(Detection detection)
{
    QStringList names;
    for (const GpuAdapter &a : detection.adapters)
        names << a.description;
    m_gpuInfo = names.isEmpty() ? QStringLiteral("No GPU detected") : names.join(QStringLiteral(" | "));
    m_cpuInfo = QStringLiteral("%1 | %2 threads").arg(QSysInfo::currentCpuArchitecture()).arg(QThread::idealThreadCount());
    const QStringList before = optionNames();
    m_options = std::move(detection.options);
    m_listKnown = true;
    const bool hardware = std::any_of(m_options.begin(), m_options.end(), [](const EncoderOption &o) { return !o.software; });
    m_summary = hardware ? QStringLiteral("[AVAILABLE] Hardware encoding supported")
                         : QStringLiteral("[UNAVAILABLE] Hardware encoding not found");
    // Results name rows by index: those of another list mean nothing here.
    const bool forgot = before != optionNames() && !m_results.empty();
    if (before != optionNames())
        forgetResults();
    m_probing = false;
    emit hardwareInfoChanged();
    emit encoderCapabilitiesChanged();
    if (forgot)
        emit benchmarkStateChanged();

    // A benchmark of the earlier list starts over on this one.
    if (m_run && m_runOptions != optionNames())
        startBenchmark();
    // A pending re-probe goes first, since a benchmark of a list about to change would be thrown
    // away; the requested or automatic benchmark waits for the next publish.
    if (m_probeAgain) {
        m_probeAgain = false;
        startProbe();
    } else if (m_benchmarkAfterProbe) {
        m_benchmarkAfterProbe = false;
        startBenchmark();
    } else if (m_automatic) {
        keepBenchmarkCurrent();
    }
}

// ---------------------------------------------------------------- benchmark

void HardwareCapabilities::setMeasure(Measure measure)
{
    // Swapping the measurement mid-run would mix two kinds of result; a null one is ignored.
    if (!m_benchmarking && measure)
        m_measure = std::move(measure);
}

void HardwareCapabilities::setAutomaticBenchmark(bool on)
{
    m_automatic = on;
    // With the list unknown or a probe under way, publishDetection calls keepBenchmarkCurrent once
    // the list is in.
    if (on && m_listKnown && !m_probing)
        keepBenchmarkCurrent();
}

void HardwareCapabilities::keepBenchmarkCurrent()
{
    if (m_benchmarking)
        return; // the benchmark under way (or asked for) measures this list
    // The key holds the processor, thread count, option names and content version; a change in any
    // of them makes load return nothing, and a new run starts.
    if (std::optional<std::vector<EncoderBenchmark::Result>> stored =
            BenchmarkStore::load(BenchmarkMachine::current(m_options))) {
        useResults(std::move(*stored));
        qDebug().noquote() << "[ApplicationManager] Benchmark result of this machine from the settings:"
                           << m_benchmarkSummary;
        emit benchmarkStateChanged();
        return;
    }
    qDebug() << "[ApplicationManager] No benchmark result for this machine and encoder list: the benchmark runs in "
                "the background";
    startBenchmark();
    emit benchmarkStateChanged();
}

QString HardwareCapabilities::benchmarkUnavailableReason() const
{
    if (m_takeRunning)
        return QStringLiteral("Not available during a take: the benchmark would take the processor from the "
                              "take's encoders");
    if (m_benchmarking)
        return QStringLiteral("A benchmark is already running");
    return {};
}

bool HardwareCapabilities::runHardwareBenchmark()
{
    // Returns false when refused, true when a run started or waits for the probe.
    if (m_benchmarking)
        return false;
    if (m_takeRunning) {
        qDebug() << "[ApplicationManager] Benchmark refused: a take is running";
        return false;
    }
    m_benchmarking = true;
    m_benchmarkSummary = runningSummary();
    emit benchmarkStateChanged();
    // m_benchmarking is already true here, so keepBenchmarkCurrent will not start a second run
    // meanwhile.
    if (m_probing)
        m_benchmarkAfterProbe = true; // measured on the list the probe is finding
    else
        startBenchmark();
    return true;
}

QString HardwareCapabilities::runningSummary() const
{
    return m_takeRunning ? QStringLiteral("Benchmark waits for the take to end") : QStringLiteral("Benchmark running...");
}

void HardwareCapabilities::startBenchmark()
{
    m_run.reset(); // a run of an earlier list: interrupted, its thread has ended
    m_measured.cancel(); // the result it may have posted measured another list
    m_benchmarking = true;
    m_benchmarkSummary = runningSummary();
    m_runOptions = optionNames();
    // Example: run 3 is interrupted and run 4 starts; a late post from run 3 carries number 3 and
    // finishBenchmark drops it.
    const uint64_t number = ++m_runNumber;
    m_measured.expect();
    m_run = std::make_unique<BenchmarkRun>(
        BenchmarkRun::jobsFor(m_options), m_measure,
        [this, number](std::vector<EncoderBenchmark::Result> results) {
            m_measured.post({number, std::move(results)});
        },
        m_takeRunning);
}

void HardwareCapabilities::finishBenchmark(uint64_t number, std::vector<EncoderBenchmark::Result> results)
{
    // A null m_run means stopBenchmark or a newer start has dropped this run.
    if (!m_run || number != m_runNumber)
        return;
    m_run.reset(); // its thread has handed over its result and ends
    m_benchmarking = false;
    useResults(std::move(results));
    // Only a complete run is stored; stopBenchmark stores nothing.
    BenchmarkStore::save(BenchmarkMachine::current(m_options), m_results);
    qDebug().noquote() << "[ApplicationManager] Benchmark:" << m_benchmarkSummary;
    emit benchmarkStateChanged();
}

void HardwareCapabilities::stopBenchmark()
{
    if (!m_benchmarking)
        return;
    m_run.reset();
    m_measured.cancel();
    m_benchmarkAfterProbe = false;
    m_benchmarking = false;
    m_benchmarkSummary = QStringLiteral("Benchmark stopped before it finished");
    qDebug() << "[ApplicationManager] Benchmark stopped before it finished; nothing is stored";
    emit benchmarkStateChanged();
}

void HardwareCapabilities::setTakeRunning(bool running)
{
    if (m_takeRunning == running)
        return;
    m_takeRunning = running;
    // Without a benchmark there is nothing to pause, but benchmarkUnavailableReason has changed.
    if (!m_benchmarking) {
        emit benchmarkStateChanged(); // whether one may start has changed
        return;
    }
    // m_benchmarking can be true without a run while it waits for a probe; then only the summary
    // text changes.
    if (m_run) {
        if (running) {
            m_run->pause();
            qDebug() << "[ApplicationManager] Benchmark paused for the take";
        } else {
            m_run->resume();
            qDebug() << "[ApplicationManager] Benchmark goes on after the take";
        }
    }
    m_benchmarkSummary = runningSummary();
    emit benchmarkStateChanged();
}

bool HardwareCapabilities::isBenchmarkPaused() const
{
    // Paused means the run reports itself parked, not merely that a pause was asked for.
    return m_run && m_run->isParked();
}

void HardwareCapabilities::useResults(std::vector<EncoderBenchmark::Result> results)
{
    m_results = std::move(results);
    m_recommendation = EncoderBenchmark::recommend(m_results);
    // The summary names rows through m_options, so the options must already be those the results
    // were measured on.
    m_benchmarkSummary = EncoderBenchmark::summary(m_results, m_options);
}

void HardwareCapabilities::forgetResults()
{
    m_results.clear();
    m_recommendation = kDefaultRecommendation;
    // A running benchmark keeps its own status text.
    if (!m_benchmarking)
        m_benchmarkSummary.clear();
}
