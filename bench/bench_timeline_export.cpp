// Export time of a long take: two hours, 5000 cuts over four cameras, four
// channel audio files. One JSON object per line on stdout.

#include "export/TimelineExporter.h"
#include "export/TimelineXmlWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

// Each of the constants feeds both the generated take and the "common" fields of every output
// line.
constexpr int kCuts = 5000;
constexpr int kCameras = 4;
// Two hours is 7,200,000 ms.
constexpr int64_t kDurationMs = 2 * 60 * 60 * 1000;
constexpr int kRuns = 15;

TimelineExportInput longTake(const QString &root)
{
    const QString take = root + QStringLiteral("/Long Session/Take_01");
    TimelineExportInput input;
    input.sessionName = QStringLiteral("Long Session");
    input.recordingPath = root;
    input.masterWavPath = take + QStringLiteral("/Master_Audio_Output.wav");
    for (int id = 1; id <= kCameras; ++id) {
        // The id is padded to two digits, so camera 3 gives Camera_03.mp4 and
        // Channel_03_Audio.wav.
        input.videoFilePaths.insert(id, take + QStringLiteral("/Camera_%1.mp4").arg(id, 2, 10, QLatin1Char('0')));
        input.audioFilePaths.insert(id, take + QStringLiteral("/Channel_%1_Audio.wav").arg(id, 2, 10, QLatin1Char('0')));
        // Channel n is linked to camera n.
        input.channelCameraLinks.insert(id, id);
    }
    // Cuts spread over the take with uneven gaps; the active camera never
    // repeats, as the recorder only notes real changes.
    uint32_t seed = 12345;
    int64_t t = 0;
    int source = 1;
    for (int i = 0; i < kCuts; ++i) {
        input.cuts.append({source, t});
        // A fixed-seed linear congruential step, so every run and every build gets the same cuts.
        seed = seed * 1664525u + 1013904223u;
        // The offset (seed>>30)%3 lies in 0..2, so the camera moves on by 1 to 3 and wraps within
        // 1..4. For example, source 4 with offset 0 gives 1+(4+0)%4 = 1, and source 2 with offset
        // 1 gives 4.
        source = 1 + (source + static_cast<int>(seed >> 30) % (kCameras - 1)) % kCameras;
        // Cuts fall every 1440 ms plus 0..499 ms of jitter. The last one, made at i = 4998, is at
        // most 4999*1440+499 = 7,199,059 ms, still inside the take.
        t = static_cast<int64_t>(i + 1) * kDurationMs / kCuts + (seed >> 20) % 500;
    }
    input.durationMs = kDurationMs;
    input.startTimecode = QStringLiteral("10:00:00:00");
    return input;
}

struct Stats
{
    double medianMs = 0;
    double minMs = 0;
    double maxMs = 0;
};

Stats stats(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    // With kRuns = 15, the median is element 7 of the sorted samples.
    return {samples[samples.size() / 2], samples.front(), samples.back()};
}

void print(const QJsonObject &object)
{
    // Compact output keeps each object on one line, and the flush hands each line over as soon as
    // it is printed.
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// CPU time of this thread: the machine is shared, so wall time alone says
// more about the neighbours than about the export.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Drops every Qt log message, so the exporter's logging neither costs time in the measurement nor
// mixes with the output.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    const TimelineExportInput input = longTake(root.path());
    // Only the take's folder is created. The paths in the input are never written here.
    QDir().mkpath(root.path() + QStringLiteral("/Long Session/Take_01"));
    qInstallMessageHandler(quiet);

    std::vector<double> render, exported, renderCpu, exportedCpu;
    qint64 bytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        double cpu = threadCpuMs();
        // Rendering the described timeline into an in-memory document, with no files written, is
        // timed apart from the full export.
        const QByteArray document = renderTimelineXml(TimelineExporter::describe(input));
        render.push_back(timer.nsecsElapsed() / 1e6);
        renderCpu.push_back(threadCpuMs() - cpu);
        bytes = document.size();

        // The exporter is built before the timer starts, so its construction is not timed.
        TimelineExporter exporter(root.path() + QStringLiteral("/data"));
        timer.restart();
        cpu = threadCpuMs();
        const TimelineExportResult result = exporter.exportTake(input);
        exported.push_back(timer.nsecsElapsed() / 1e6);
        exportedCpu.push_back(threadCpuMs() - cpu);
        // The first run whose manifest is not written ends the bench with exit code 1 and prints
        // no figures.
        if (!result.manifestWritten) {
            std::fprintf(stderr, "export failed\n");
            return 1;
        }
    }

    const QJsonObject common{{"cuts", kCuts}, {"cameras", kCameras}, {"duration_ms", qint64(kDurationMs)}, {"runs", kRuns}};
    const Stats r = stats(render);
    QJsonObject renderLine = common;
    renderLine.insert("bench", "timeline_render");
    renderLine.insert("median_ms", r.medianMs);
    renderLine.insert("min_ms", r.minMs);
    renderLine.insert("max_ms", r.maxMs);
    renderLine.insert("cpu_median_ms", stats(renderCpu).medianMs);
    // The document size comes from the last run. The input is the same every run.
    renderLine.insert("document_bytes", bytes);
    print(renderLine);

    const Stats e = stats(exported);
    QJsonObject exportLine = common;
    exportLine.insert("bench", "timeline_export");
    exportLine.insert("median_ms", e.medianMs);
    exportLine.insert("min_ms", e.minMs);
    exportLine.insert("max_ms", e.maxMs);
    exportLine.insert("cpu_median_ms", stats(exportedCpu).medianMs);
    exportLine.insert("target_ms", 100);
    // Premiere and DaVinci xmeml, EDL, OpenTimelineIO, MLT project, manifest.
    exportLine.insert("files", 6);
    print(exportLine);
    return 0;
}
