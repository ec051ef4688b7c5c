#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

// Reads the program audio of a recorded camera file back with ffprobe and
// ffmpeg, and finds how it lines up with the audio that was written.
namespace ProgramAudio {

inline QString probe(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), args);
    if (!p.waitForFinished(120000))
        return QStringLiteral("<timeout>");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed().section('\n', 0, 0).trimmed();
}

// "codec,sample_rate,channels" of the first audio stream; empty without one.
inline QString streamSummary(const QString &file)
{
    return probe({"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name,sample_rate,channels",
                  "-of", "csv=p=0", file});
}

// How long the first audio stream's packets last in seconds, the codec's
// priming included: from the first packet's time to the last one's end (what
// the container says, whatever a decoder then rings out).
inline double packetSpan(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                        "packet=pts_time,duration_time", "-of", "csv=p=0", file});
    if (!p.waitForFinished(120000))
        return -1.0;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    double first = 1e300, end = -1e300;
    for (const QString &line : lines) {
        const QStringList f = line.trimmed().split(',');
        if (f.size() >= 2) {
            first = std::min(first, f[0].toDouble());
            end = std::max(end, f[0].toDouble() + f[1].toDouble());
        }
    }
    return end - first;
}

// start_time of the first audio stream in seconds ("0.000000").
inline QString startTime(const QString &file)
{
    return probe({"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=start_time", "-of", "csv=p=0", file});
}

// The first audio stream decoded as interleaved stereo 16-bit samples at
// 48 kHz, every sample the file presents (priming removed), no resampling of
// the time line.
inline std::vector<int16_t> decode(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {"-v", "error", "-i", file, "-map", "0:a:0", "-f", "s16le", "-acodec", "pcm_s16le", "-ac", "2", "-ar", "48000", "-"});
    if (!p.waitForFinished(120000))
        return {};
    const QByteArray out = p.readAllStandardOutput();
    std::vector<int16_t> samples(size_t(out.size()) / 2);
    std::memcpy(samples.data(), out.constData(), samples.size() * 2);
    return samples;
}

// The audio as it plays against the video: the decoded samples placed by
// the audio stream's start relative to the video stream's start (an earlier
// start, such as AAC's priming in MPEG-TS, is cut off; a later one is
// preceded by silence), so index k plays k / 48000 s after the first slot.
inline std::vector<int16_t> decodeFromVideoStart(const QString &file)
{
    std::vector<int16_t> decoded = decode(file);
    const QString video = probe({"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=start_time", "-of",
                                 "csv=p=0", file});
    const int64_t shift = std::llround((startTime(file).toDouble() - video.toDouble()) * 48000.0);
    if (shift < 0)
        decoded.erase(decoded.begin(), decoded.begin() + std::min<std::ptrdiff_t>(-shift * 2, std::ptrdiff_t(decoded.size())));
    else if (shift > 0)
        decoded.insert(decoded.begin(), size_t(shift) * 2, int16_t(0));
    return decoded;
}

// The lag (in sample frames, within +-maxLag) at which the left channel of
// `decoded` best matches `reference` (both interleaved stereo): positive
// when the decoded audio comes late. Normalised cross-correlation over the
// frames both hold.
inline int bestLag(const std::vector<int16_t> &decoded, const std::vector<int16_t> &reference, int maxLag,
                   double *peak = nullptr)
{
    const int64_t a = int64_t(decoded.size() / 2);
    const int64_t b = int64_t(reference.size() / 2);
    double best = -2.0;
    int bestAt = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0.0, ea = 0.0, eb = 0.0;
        for (int64_t i = std::max<int64_t>(0, -lag); i < b && i + lag < a; ++i) {
            const double x = decoded[size_t(2 * (i + lag))];
            const double y = reference[size_t(2 * i)];
            sum += x * y;
            ea += x * x;
            eb += y * y;
        }
        const double r = ea > 0 && eb > 0 ? sum / std::sqrt(ea * eb) : 0.0;
        if (r > best) {
            best = r;
            bestAt = lag;
        }
    }
    if (peak)
        *peak = best;
    return bestAt;
}

} // namespace ProgramAudio
