/*
 * Persists benchmark results in QSettings under one group, keyed by the machine they were measured
 * on. load() returns results only when the stored CPU model, thread count, encoder list and
 * content equal the current machine's, and every entry reads cleanly. save() replaces the whole
 * group. Results are stored by encoder name and mapped back to indexes in the current encoder
 * list.
 */
#include "encoding/BenchmarkStore.h"

#include "platform/CpuModel.h"

#include <QDateTime>
#include <QDebug>
#include <QSettings>
#include <QThread>

namespace {

const QString kGroup = QStringLiteral("EncoderBenchmark");
const QString kCpuModel = QStringLiteral("cpuModel");
const QString kThreads = QStringLiteral("threads");
const QString kEncoders = QStringLiteral("encoders");
const QString kContent = QStringLiteral("content");
const QString kMeasuredAt = QStringLiteral("measuredAt");
const QString kResults = QStringLiteral("results");
const QString kEncoder = QStringLiteral("encoder");
const QString kPreset = QStringLiteral("preset");
const QString kFps = QStringLiteral("fps");
const QString kOrganization = QStringLiteral("Korvex");
const QString kApplication = QStringLiteral("Korvex");

} // namespace

BenchmarkMachine BenchmarkMachine::current(const std::vector<EncoderOption> &options)
{
    BenchmarkMachine machine;
    machine.cpuModel = CpuModel::current();
    // Part of the machine's identity: a different thread count makes stored results unusable.
    machine.threads = QThread::idealThreadCount();
    for (const EncoderOption &o : options)
        machine.encoders << o.name;
    return machine;
}

namespace BenchmarkStore {

std::optional<std::vector<EncoderBenchmark::Result>> load(const BenchmarkMachine &machine)
{
    QSettings settings(kOrganization, kApplication);
    settings.beginGroup(kGroup);
    BenchmarkMachine stored;
    stored.cpuModel = settings.value(kCpuModel).toString();
    stored.threads = settings.value(kThreads, 0).toInt();
    stored.encoders = settings.value(kEncoders).toStringList();
    // results stored before the content was recorded were measured on clean bars
    stored.content = settings.value(kContent, 1).toInt();
    // Any difference causes a new measurement, for example an encoder added to the list.
    if (!(stored == machine))
        return std::nullopt;
    std::vector<EncoderBenchmark::Result> results;
    const int count = settings.beginReadArray(kResults);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        // The stored name is looked up in the current list; the lists are equal here, so the index
        // matches the one saved.
        const int option = int(machine.encoders.indexOf(settings.value(kEncoder).toString()));
        bool numeric = false;
        const double fps = settings.value(kFps).toDouble(&numeric);
        // A damaged entry makes the whole result untrustworthy: measure again.
        if (option < 0 || !numeric || fps < 0.0)
            return std::nullopt;
        results.push_back({option, settings.value(kPreset).toString().toStdString(), fps});
    }
    settings.endArray();
    // A stored group without results counts as not measured.
    if (results.empty())
        return std::nullopt;
    return results;
}

void save(const BenchmarkMachine &machine, const std::vector<EncoderBenchmark::Result> &results)
{
    QSettings settings(kOrganization, kApplication);
    // Removing the group first leaves no entries from an earlier, longer results array.
    settings.remove(kGroup);
    settings.beginGroup(kGroup);
    settings.setValue(kCpuModel, machine.cpuModel);
    settings.setValue(kThreads, machine.threads);
    settings.setValue(kEncoders, machine.encoders);
    settings.setValue(kContent, machine.content);
    // Written for reference; load() does not read it.
    settings.setValue(kMeasuredAt, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    settings.beginWriteArray(kResults, int(results.size()));
    for (int i = 0; i < int(results.size()); ++i) {
        const EncoderBenchmark::Result &r = results[size_t(i)];
        settings.setArrayIndex(i);
        // Stored by name, not index, so load() maps it back through the encoder list.
        settings.setValue(kEncoder, machine.encoders.value(r.optionIndex));
        settings.setValue(kPreset, QString::fromStdString(r.preset));
        settings.setValue(kFps, r.fps);
    }
    settings.endArray();
    settings.endGroup();
    // Flushes to storage so status() reports any write error.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qWarning() << "[ApplicationManager] Cannot store the benchmark result in" << settings.fileName();
}

} // namespace BenchmarkStore
