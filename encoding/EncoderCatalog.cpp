/*
 * Builds the list of encoders the program can offer and keeps only those that really encode.
 * candidates() derives the list from the detected adapters: two software entries first, then
 * hardware pairs gated by adapter vendor, plus one VAAPI pair per adapter that has a render node.
 * available() runs a probe function over each candidate in that order and keeps those that pass.
 * probe() is the default test: it encodes a tiny clip into a temporary directory and checks what
 * came out.
 */
#include "encoding/EncoderCatalog.h"

#include "encoding/libav/LibavEncoder.h"

#include <QDir>
#include <QTemporaryDir>

namespace EncoderCatalog {

// The order is fixed, and each pair is H.264 before HEVC, so the same adapters always give the
// same list; results that name options by index rely on that.
std::vector<EncoderOption> candidates(const std::vector<GpuAdapter> &adapters)
{
    const QString cpu = QStringLiteral("CPU Encoding");
    const QString gpu = QStringLiteral("Hardware Accelerated");
    std::vector<EncoderOption> list{
        {QStringLiteral("Software H.264"), cpu, "libx264", false, {}, true},
        {QStringLiteral("Software HEVC"), cpu, "libx265", true, {}, true},
    };
    // One adapter of a vendor is enough for that vendor's pair; render nodes are counted so VAAPI
    // names get a suffix only when more than one could be meant.
    bool nvidia = false, intel = false;
    int renderNodes = 0;
    for (const GpuAdapter &a : adapters) {
        nvidia |= a.vendorId == PciVendor::Nvidia;
        intel |= a.vendorId == PciVendor::Intel;
        renderNodes += a.renderNode.isEmpty() ? 0 : 1;
    }
    if (nvidia) {
        list.push_back({QStringLiteral("NVENC H.264"), gpu, "h264_nvenc", false, {}, false});
        list.push_back({QStringLiteral("NVENC HEVC"), gpu, "hevc_nvenc", true, {}, false});
    }
    for (const GpuAdapter &a : adapters) {
        if (a.renderNode.isEmpty())
            continue;
        // section('/', -1) keeps the last path component: with two nodes, "/dev/dri/renderD128"
        // gives "VAAPI H.264 (renderD128)"; with one node the name stays plain.
        const QString where = renderNodes > 1 ? QStringLiteral(" (%1)").arg(a.renderNode.section('/', -1)) : QString();
        list.push_back({QStringLiteral("VAAPI H.264") + where, gpu, "h264_vaapi", false, a.renderNode.toStdString(), false});
        list.push_back({QStringLiteral("VAAPI HEVC") + where, gpu, "hevc_vaapi", true, a.renderNode.toStdString(), false});
    }
    if (intel) {
        list.push_back({QStringLiteral("QSV H.264"), gpu, "h264_qsv", false, {}, false});
        list.push_back({QStringLiteral("QSV HEVC"), gpu, "hevc_qsv", true, {}, false});
    }
    return list;
}

bool probe(const EncoderOption &option)
{
    // An explicit template: the default one reads the application name,
    // which the GUI thread may be setting while this worker runs.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/korvex-probe-XXXXXX"));
    if (!dir.isValid())
        return false;
    EncoderSettings s;
    s.outputPath = dir.filePath(QStringLiteral("probe.mp4")).toStdWString();
    // 256x256 keeps the probe short; the three frames are flat fills of byte 0, 40 and 80.
    s.width = 256;
    s.height = 256;
    s.encoderName = option.encoderName;
    s.useHevc = option.hevc;
    s.hardwareDevice = option.device;
    s.speedPreset = "ultrafast";
    LibavEncoder encoder;
    encoder.setQuiet(true);
    if (!encoder.open(s))
        return false;
    constexpr int kFrames = 3;
    for (int i = 0; i < kFrames; ++i) {
        encoder.pushFrame(VideoFrame::fromPixels(std::vector<uint8_t>(size_t(256) * 256 * 4, uint8_t(i * 40)), 256,
                                                 256, i));
    }
    encoder.stop();
    // Opening alone proves little: an encoder that opens but drops frames or writes nothing fails
    // here.
    return encoder.stats().framesEncoded == kFrames && encoder.stats().bytesWritten > 0;
}

// Runs the probe once per candidate, in candidate order; the result is empty when none passes.
std::vector<EncoderOption> available(const std::vector<GpuAdapter> &adapters,
                                     const std::function<bool(const EncoderOption &)> &probeFn)
{
    std::vector<EncoderOption> list;
    for (const EncoderOption &option : candidates(adapters)) {
        if (probeFn(option))
            list.push_back(option);
    }
    return list;
}

} // namespace EncoderCatalog
