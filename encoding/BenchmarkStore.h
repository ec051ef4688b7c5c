#pragma once

#include "encoding/EncoderBenchmark.h"
#include "encoding/EncoderCatalog.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// What a benchmark result was measured on: the processor, the threads the
// program may use, the encoder list (by name, in the list's order) and what
// the benchmark encodes. A result only holds for all of them the same.
struct BenchmarkMachine
{
    QString cpuModel;
    int threads = 0;
    QStringList encoders;
    int content = EncoderBenchmark::kContentVersion;

    // This machine with the given encoder list.
    static BenchmarkMachine current(const std::vector<EncoderOption> &options);
    bool operator==(const BenchmarkMachine &other) const = default;
};

// The last benchmark result in the per-user settings store (organization
// "Korvex", application "Korvex", group "EncoderBenchmark"), with the
// machine it was measured on. GUI thread only, like every settings access.
namespace BenchmarkStore {

// The stored results when they were measured on `machine`; nothing when no
// result is stored or it belongs to another machine or encoder list.
std::optional<std::vector<EncoderBenchmark::Result>> load(const BenchmarkMachine &machine);

// Replaces the stored result.
void save(const BenchmarkMachine &machine, const std::vector<EncoderBenchmark::Result> &results);

} // namespace BenchmarkStore
