/*
 * Writes an OpenTimelineIO document as a stream of JSON calls, with keys in the schema's order,
 * into a byte array the caller sized. OtioDocument works out the rate, the start timecode and the
 * take's length once. write() then emits the timeline, its stack, and the stack's tracks in order:
 * cameras, program, master, channels. Each clip names a file through an ExternalReference whose
 * available range starts at the take's start timecode, and clip source ranges are offset by that
 * same start frame. File names and URLs are cached per path, since many cuts name the same file.
 */
#include "export/OtioWriter.h"

#include "export/JsonStream.h"
#include "export/ProgramCuts.h"
#include "export/TimelineRate.h"
#include "export/TimelineStart.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

namespace {

// One key serves both as the clip's only media reference and as its active_media_reference_key, so
// the two always match.
const char kMediaKey[] = "DEFAULT_MEDIA";

class OtioDocument
{
public:
    OtioDocument(const TimelineDescription &d, QByteArray &out)
        : m_d(d)
        , m_rate(TimelineRate::fromFrameRate(d.frameRate))
        , m_start(TimelineStart::of(d))
        , m_rateValue(double(m_start.rate.numerator) / double(m_start.rate.denominator))
        , m_duration(m_rate.sequenceDuration(d.durationMs))
        , m_json(out)
    {
    }

    void write()
    {
        beginSchema("Timeline.1", m_d.sequenceName);
        m_json.key("global_start_time");
        // The global start time is the start timecode in frames, so timeline time 0 lines up with
        // the files' first frame.
        time(m_start.frame);
        m_json.key("tracks");
        beginSchema("Stack.1", QStringLiteral("tracks"));
        m_json.key("source_range").null();
        itemFields();
        m_json.key("children").beginArray();
        for (const TimelineVideoSource &source : m_d.videoSources)
            cameraTrack(source);
        programTrack();
        audioTrack(QStringLiteral("Master Audio"), m_d.masterAudioPath);
        for (const TimelineAudioSource &source : m_d.audioSources)
            audioTrack(QStringLiteral("Channel %1 Audio").arg(source.channelId), source.filePath);
        m_json.endArray();
        m_json.endObject(); // the stack
        m_json.endObject(); // the timeline
        m_json.finish();
    }

private:
    // A file's name and URL, worked out once per file: a long take has
    // thousands of cuts to the same few files.
    struct Media
    {
        QString name;
        QString url;
    };
    const Media &media(const QString &path)
    {
        // On the first lookup of a path it inserts the path's name and URL; later lookups return
        // the stored pair. The reference points into the hash and is only used before the next
        // insert.
        auto it = m_media.constFind(path);
        if (it == m_media.constEnd())
            it = m_media.insert(path, {QFileInfo(path).fileName(), Otio::targetUrl(path)});
        return it.value();
    }

    void beginSchema(const char *schema, const QString &name)
    {
        m_json.beginObject();
        // Every schema object begins with OTIO_SCHEMA, metadata and name in that order; callers
        // then add their own keys and close the object.
        m_json.key("OTIO_SCHEMA").string(QString::fromLatin1(schema));
        m_json.key("metadata").emptyObject();
        m_json.key("name").string(name);
    }

    void itemFields()
    {
        m_json.key("effects").emptyArray();
        m_json.key("markers").emptyArray();
        m_json.key("enabled").boolean(true);
    }

    void time(int64_t frames)
    {
        m_json.beginObject();
        m_json.key("OTIO_SCHEMA").string(QStringLiteral("RationalTime.1"));
        m_json.key("rate").real(m_rateValue);
        m_json.key("value").real(double(frames));
        m_json.endObject();
    }

    void range(int64_t start, int64_t duration)
    {
        m_json.beginObject();
        m_json.key("OTIO_SCHEMA").string(QStringLiteral("TimeRange.1"));
        m_json.key("duration");
        time(duration);
        m_json.key("start_time");
        time(start);
        m_json.endObject();
    }

    // Opens a track; its children follow, then endTrack().
    void beginTrack(const QString &name, const char *kind)
    {
        beginSchema("Track.1", name);
        m_json.key("source_range").null();
        itemFields();
        m_json.key("kind").string(QString::fromLatin1(kind));
        m_json.key("children").beginArray();
    }
    void endTrack()
    {
        m_json.endArray();
        m_json.endObject();
    }

    // A clip of a file that starts at the take's start timecode and lasts
    // the take; `from` and `length` are frames from the take's start.
    void clip(const QString &name, const QString &path, int64_t from, int64_t length)
    {
        const Media &file = media(path);
        beginSchema("Clip.2", name);
        m_json.key("source_range");
        // Source times are in the file's own timecode: a cut starting 100 frames into a take whose
        // start timecode is frame 90000 has a source start of 90100.
        range(m_start.frame + from, length);
        itemFields();
        m_json.key("media_references").beginObject();
        m_json.key(kMediaKey);
        beginSchema("ExternalReference.1", file.name);
        m_json.key("available_range");
        // The whole file is available: from the start timecode for the take's length.
        range(m_start.frame, m_duration);
        m_json.key("target_url").string(file.url);
        // Closes the external reference, then the media_references object; the clip itself is
        // closed after its active key.
        m_json.endObject();
        m_json.endObject();
        m_json.key("active_media_reference_key").string(QString::fromLatin1(kMediaKey));
        m_json.endObject();
    }

    void gap(int64_t length)
    {
        beginSchema("Gap.1", QString());
        m_json.key("source_range");
        // A gap has no media, so its range starts at 0 and only its duration counts.
        range(0, length);
        itemFields();
        m_json.endObject();
    }

    void cameraTrack(const TimelineVideoSource &source)
    {
        beginTrack(QStringLiteral("Camera %1").arg(source.channelId), "Video");
        clip(media(source.filePath).name, source.filePath, 0, m_duration);
        endTrack();
    }

    // The live cuts, each at its place in the take: a cut to a camera
    // without a file leaves a gap rather than moving the later cuts.
    void programTrack()
    {
        beginTrack(QStringLiteral("Program"), "Video");
        // position is the end of the last clip written; a gap fills up to the next clip, so each
        // cut keeps its place in the take.
        int64_t position = 0;
        for (const ProgramSegment &segment : programSegments(m_d, m_rate)) {
            if (segment.videoSource < 0)
                continue;
            if (segment.startFrame > position)
                gap(segment.startFrame - position);
            // The segment's index always names a camera with a file here, since cuts without one
            // were skipped above.
            const TimelineVideoSource &source = m_d.videoSources[segment.videoSource];
            const QString name = QStringLiteral("Cut %1 - ").arg(segment.cutNumber) + media(source.filePath).name;
            clip(name, source.filePath, segment.startFrame, segment.endFrame - segment.startFrame);
            position = segment.endFrame;
        }
        endTrack();
    }

    void audioTrack(const QString &name, const QString &path)
    {
        beginTrack(name, "Audio");
        // With no file, for example no master mix, the track is still written but has no children.
        if (!path.isEmpty())
            clip(media(path).name, path, 0, m_duration);
        endTrack();
    }

    const TimelineDescription &m_d;
    const TimelineRate m_rate;
    const TimelineStart m_start;
    const double m_rateValue;
    const int64_t m_duration;
    JsonStream m_json;
    QHash<QString, Media> m_media;
};

} // namespace

namespace Otio {

QString targetUrl(const QString &path)
{
    // An empty path gives an empty URL rather than a URL for the working directory.
    if (path.isEmpty())
        return QString();
    const QString absolute = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    // toEncoded percent-encodes characters that URLs do not allow, so the result is ASCII and
    // Latin-1 conversion keeps it unchanged.
    return QString::fromLatin1(QUrl::fromLocalFile(absolute).toEncoded());
}

QByteArray render(const TimelineDescription &description)
{
    QByteArray out;
    // Reserves a rough size up front, growing with the cut count, so a long take's buffer is not
    // grown over and over.
    out.reserve(64 * 1024 + description.cuts.size() * 2200);
    OtioDocument(description, out).write();
    return out;
}

} // namespace Otio
