#include "export/OtioWriter.h"

#include "export/OrderedJson.h"
#include "export/ProgramCuts.h"
#include "export/TimelineRate.h"
#include "export/TimelineStart.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

const char kMediaKey[] = "DEFAULT_MEDIA";

class OtioDocument
{
public:
    explicit OtioDocument(const TimelineDescription &d)
        : m_d(d)
        , m_rate(TimelineRate::fromFrameRate(d.frameRate))
        , m_start(TimelineStart::of(d))
        , m_rateValue(double(m_start.rate.numerator) / double(m_start.rate.denominator))
        , m_duration(m_rate.sequenceDuration(d.durationMs))
    {
    }

    OrderedJson timeline() const
    {
        OrderedJson stack = schema("Stack.1", QStringLiteral("tracks"));
        stack.add("source_range", OrderedJson::null());
        addItemFields(stack);
        OrderedJson children = OrderedJson::array();
        for (const TimelineVideoSource &source : m_d.videoSources)
            children.append(cameraTrack(source));
        children.append(programTrack());
        children.append(audioTrack(QStringLiteral("Master Audio"), m_d.masterAudioPath));
        for (const TimelineAudioSource &source : m_d.audioSources)
            children.append(audioTrack(QStringLiteral("Channel %1 Audio").arg(source.channelId), source.filePath));
        stack.add("children", std::move(children));

        OrderedJson timeline = schema("Timeline.1", m_d.sequenceName);
        timeline.add("global_start_time", time(m_start.frame));
        timeline.add("tracks", std::move(stack));
        return timeline;
    }

private:
    static OrderedJson schema(const char *name, const QString &objectName)
    {
        OrderedJson o = OrderedJson::object();
        o.add("OTIO_SCHEMA", OrderedJson::string(QString::fromLatin1(name)));
        o.add("metadata", OrderedJson::object());
        o.add("name", OrderedJson::string(objectName));
        return o;
    }

    static void addItemFields(OrderedJson &item)
    {
        item.add("effects", OrderedJson::array());
        item.add("markers", OrderedJson::array());
        item.add("enabled", OrderedJson::boolean(true));
    }

    OrderedJson time(int64_t frames) const
    {
        OrderedJson t = OrderedJson::object();
        t.add("OTIO_SCHEMA", OrderedJson::string(QStringLiteral("RationalTime.1")));
        t.add("rate", OrderedJson::real(m_rateValue));
        t.add("value", OrderedJson::real(double(frames)));
        return t;
    }

    OrderedJson range(int64_t start, int64_t duration) const
    {
        OrderedJson r = OrderedJson::object();
        r.add("OTIO_SCHEMA", OrderedJson::string(QStringLiteral("TimeRange.1")));
        r.add("duration", time(duration));
        r.add("start_time", time(start));
        return r;
    }

    OrderedJson track(const QString &name, const char *kind) const
    {
        OrderedJson t = schema("Track.1", name);
        t.add("source_range", OrderedJson::null());
        addItemFields(t);
        t.add("kind", OrderedJson::string(QString::fromLatin1(kind)));
        return t;
    }

    // A clip of a file that starts at the take's start timecode and lasts
    // the take; `from` and `length` are frames from the take's start.
    OrderedJson clip(const QString &name, const QString &path, int64_t from, int64_t length) const
    {
        OrderedJson reference = schema("ExternalReference.1", QFileInfo(path).fileName());
        reference.add("available_range", range(m_start.frame, m_duration));
        reference.add("target_url", OrderedJson::string(Otio::targetUrl(path)));

        OrderedJson references = OrderedJson::object();
        references.add(kMediaKey, std::move(reference));

        OrderedJson c = schema("Clip.2", name);
        c.add("source_range", range(m_start.frame + from, length));
        addItemFields(c);
        c.add("media_references", std::move(references));
        c.add("active_media_reference_key", OrderedJson::string(QString::fromLatin1(kMediaKey)));
        return c;
    }

    OrderedJson gap(int64_t length) const
    {
        OrderedJson g = schema("Gap.1", QString());
        g.add("source_range", range(0, length));
        addItemFields(g);
        return g;
    }

    OrderedJson cameraTrack(const TimelineVideoSource &source) const
    {
        OrderedJson t = track(QStringLiteral("Camera %1").arg(source.channelId), "Video");
        OrderedJson children = OrderedJson::array();
        children.append(clip(QFileInfo(source.filePath).fileName(), source.filePath, 0, m_duration));
        t.add("children", std::move(children));
        return t;
    }

    // The live cuts, each at its place in the take: a cut to a camera
    // without a file leaves a gap rather than moving the later cuts.
    OrderedJson programTrack() const
    {
        OrderedJson t = track(QStringLiteral("Program"), "Video");
        OrderedJson children = OrderedJson::array();
        int64_t position = 0;
        for (const ProgramSegment &segment : programSegments(m_d, m_rate)) {
            if (segment.videoSource < 0)
                continue;
            if (segment.startFrame > position)
                children.append(gap(segment.startFrame - position));
            const TimelineVideoSource &source = m_d.videoSources[segment.videoSource];
            const QString name = QStringLiteral("Cut %1 - %2").arg(segment.cutNumber).arg(QFileInfo(source.filePath).fileName());
            children.append(clip(name, source.filePath, segment.startFrame, segment.endFrame - segment.startFrame));
            position = segment.endFrame;
        }
        t.add("children", std::move(children));
        return t;
    }

    OrderedJson audioTrack(const QString &name, const QString &path) const
    {
        OrderedJson t = track(name, "Audio");
        OrderedJson children = OrderedJson::array();
        if (!path.isEmpty())
            children.append(clip(QFileInfo(path).fileName(), path, 0, m_duration));
        t.add("children", std::move(children));
        return t;
    }

    const TimelineDescription &m_d;
    const TimelineRate m_rate;
    const TimelineStart m_start;
    const double m_rateValue;
    const int64_t m_duration;
};

} // namespace

namespace Otio {

QString targetUrl(const QString &path)
{
    if (path.isEmpty())
        return QString();
    const QString absolute = QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
    return QString::fromLatin1(QUrl::fromLocalFile(absolute).toEncoded());
}

QByteArray render(const TimelineDescription &description)
{
    return OtioDocument(description).timeline().dump();
}

} // namespace Otio
