/*
 * Builds an MLT XML project as one string, written top to bottom in the order MLT reads it: the
 * profile, then producers for the black background, the camera files, the master and the channel
 * WAVs, then the bin and track playlists, and last the tractor that stacks the tracks. The
 * constructor fixes the timeline rate, the start timecode and the length in frames, and every
 * producer, entry and tractor uses that length. Three parallel lists collect each track's id, hide
 * attribute and whether it is heard, so the tractor can be written after all playlists exist.
 */
#include "export/MltWriter.h"

#include "export/ProgramCuts.h"
#include "export/TimelineRate.h"
#include "export/TimelineStart.h"
#include "export/TimelineXmlWriter.h"

#include <QDir>
#include <QFileInfo>

#include <numeric>

namespace {

QByteArray text(const QString &value)
{
    // Values inside attributes and elements go through the timeline XML escaping first, so names
    // with quotes or ampersands stay well-formed.
    return TimelineXml::escaped(value).toUtf8();
}

QByteArray number(int64_t value)
{
    return QByteArray::number(static_cast<qint64>(value));
}

QString absolutePath(const QString &path)
{
    // MLT resources get absolute paths with forward slashes, so the project opens whatever the
    // working directory is.
    return QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath());
}

class MltDocument
{
public:
    explicit MltDocument(const TimelineDescription &d)
        : m_d(d)
        , m_rate(TimelineRate::fromFrameRate(d.frameRate))
        , m_start(TimelineStart::of(d))
        , m_length(m_rate.sequenceDuration(d.durationMs))
    {
    }

    QByteArray write()
    {
        m_out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
        m_out += "<mlt LC_NUMERIC=\"C\" version=\"7.0.0\" title=\"" + text(m_d.sequenceName) + "\" producer=\"main_bin\">\n";
        profile();

        // Producers: the background, every camera file, the master and the channels' WAVs.
        m_out += "  <producer id=\"black\" in=\"0\" out=\"" + number(m_length - 1) + "\">\n";
        property("length", number(m_length));
        property("eof", "pause");
        property("resource", "0");
        property("aspect_ratio", "1");
        property("mlt_service", "color");
        property("mlt_image_format", "rgba");
        property("set.test_audio", "0");
        m_out += "  </producer>\n";
        for (const TimelineVideoSource &source : m_d.videoSources)
            mediaProducer(cameraId(source.channelId), source.filePath, true);
        if (!m_d.masterAudioPath.isEmpty())
            mediaProducer("master", m_d.masterAudioPath, false);
        for (const TimelineAudioSource &source : m_d.audioSources)
            mediaProducer("channel" + number(source.channelId), source.filePath, false);

        // The bin Shotcut shows: every file of the take.
        m_out += "  <playlist id=\"main_bin\">\n";
        property("xml_retain", "1", 2);
        for (const TimelineVideoSource &source : m_d.videoSources)
            entry(cameraId(source.channelId), 0, m_length);
        if (!m_d.masterAudioPath.isEmpty())
            entry("master", 0, m_length);
        for (const TimelineAudioSource &source : m_d.audioSources)
            entry("channel" + number(source.channelId), 0, m_length);
        m_out += "  </playlist>\n";

        m_out += "  <playlist id=\"background\">\n";
        entry("black", 0, m_length);
        m_out += "  </playlist>\n";

        // Track 0 is always the background. The mix transitions further down refer to tracks by
        // their index in these lists, so all three lists must grow together, one item per playlist
        // written.
        QList<QByteArray> tracks{"background"};
        QList<QByteArray> hides{QByteArray()};
        QList<bool> audible{false};
        for (const TimelineVideoSource &source : m_d.videoSources) {
            const QByteArray id = "camera_track" + number(source.channelId);
            trackPlaylist(id, QStringLiteral("Camera %1").arg(source.channelId), true);
            // Each camera's whole file spans the take, since every file starts at the take's
            // start.
            entry(cameraId(source.channelId), 0, m_length);
            m_out += "  </playlist>\n";
            tracks << id;
            hides << "both";
            audible << false;
        }
        trackPlaylist("program", QStringLiteral("Program"), true);
        programEntries();
        m_out += "  </playlist>\n";
        tracks << "program";
        // The program track shows its picture but hides its sound; the camera files' own audio is
        // not used.
        hides << "audio";
        audible << false;
        if (!m_d.masterAudioPath.isEmpty()) {
            trackPlaylist("master_track", QStringLiteral("Master Audio"), false);
            entry("master", 0, m_length);
            m_out += "  </playlist>\n";
            tracks << "master_track";
            // The master track is the only one marked audible; it gives sound but no picture.
            hides << "video";
            audible << true;
        }
        for (const TimelineAudioSource &source : m_d.audioSources) {
            const QByteArray id = "channel_track" + number(source.channelId);
            trackPlaylist(id, QStringLiteral("Channel %1 Audio").arg(source.channelId), false);
            entry("channel" + number(source.channelId), 0, m_length);
            m_out += "  </playlist>\n";
            tracks << id;
            hides << "both"; // muted: the master mix already holds them
            audible << false;
        }

        m_out += "  <tractor id=\"tractor0\" title=\"" + text(m_d.sequenceName) + "\" in=\"0\" out=\""
                 + number(m_length - 1) + "\">\n";
        property("shotcut", "1", 2);
        for (int i = 0; i < tracks.size(); ++i) {
            m_out += "    <track producer=\"" + tracks[i] + '"';
            if (!hides[i].isEmpty())
                m_out += " hide=\"" + hides[i] + '"';
            m_out += "/>\n";
        }
        // The audible tracks are mixed onto the background's (silent) audio.
        for (int i = 0; i < tracks.size(); ++i) {
            if (!audible[i])
                continue;
            // Only audible tracks get a transition. With two cameras the tracks are background 0,
            // cameras 1 and 2, program 3 and master 4, so one transition mixes b_track 4 into
            // a_track 0.
            m_out += "    <transition id=\"mix" + number(i) + "\">\n";
            property("a_track", "0", 6);
            property("b_track", number(i), 6);
            property("mlt_service", "mix", 6);
            property("always_active", "1", 6);
            property("sum", "1", 6);
            m_out += "    </transition>\n";
        }
        m_out += "  </tractor>\n";
        m_out += "</mlt>\n";
        return m_out;
    }

private:
    static QByteArray cameraId(int channelId) { return "camera" + number(channelId); }

    void profile()
    {
        // A missing size falls back to 1920x1080.
        const int64_t w = m_d.width > 0 ? m_d.width : 1920;
        const int64_t h = m_d.height > 0 ? m_d.height : 1080;
        // The display aspect is the size reduced by its greatest common divisor: 1920x1080 with
        // gcd 120 gives 16:9.
        const int64_t g = std::gcd(w, h);
        m_out += "  <profile description=\"" + number(w) + "x" + number(h) + " " + text(m_start.text)
                 + "\" width=\"" + number(w) + "\" height=\"" + number(h)
                 + "\" progressive=\"1\" sample_aspect_num=\"1\" sample_aspect_den=\"1\" display_aspect_num=\""
                 + number(w / g) + "\" display_aspect_den=\"" + number(h / g) + "\" frame_rate_num=\""
                 + number(m_start.rate.numerator) + "\" frame_rate_den=\"" + number(m_start.rate.denominator)
                 + "\" colorspace=\"709\"/>\n";
    }

    void property(const char *name, const QByteArray &value, int indent = 4)
    {
        // Nesting depth is passed in as blanks: 4 for producer and playlist properties, 2 for the
        // bin's and the tractor's, and 6 inside a transition.
        m_out.append(indent, ' ');
        m_out += "<property name=\"";
        m_out += name;
        m_out += "\">" + value + "</property>\n";
    }

    void mediaProducer(const QByteArray &id, const QString &path, bool video)
    {
        m_out += "  <producer id=\"" + id + "\" in=\"0\" out=\"" + number(m_length - 1) + "\">\n";
        property("length", number(m_length));
        property("eof", "pause");
        property("resource", text(absolutePath(path)));
        property("mlt_service", "avformat");
        property("seekable", "1");
        property("shotcut:caption", text(QFileInfo(path).fileName()));
        // The take's start timecode, for the editors that show it.
        property("korvex:start_timecode", text(m_start.text));
        // Audio-only producers set video_index to -1, so no video stream is taken from them.
        if (!video)
            property("video_index", "-1");
        m_out += "  </producer>\n";
    }

    void trackPlaylist(const QByteArray &id, const QString &name, bool video)
    {
        m_out += "  <playlist id=\"" + id + "\">\n";
        // Marks the playlist as a video or an audio track and gives it a name.
        property(video ? "shotcut:video" : "shotcut:audio", "1");
        property("shotcut:name", text(name));
    }

    // [from, to) in frames of the file; MLT's out point is the last frame.
    void entry(const QByteArray &producer, int64_t from, int64_t to)
    {
        m_out += "    <entry producer=\"" + producer + "\" in=\"" + number(from) + "\" out=\"" + number(to - 1) + "\"/>\n";
    }

    // The cuts at their place in the take: a cut to a camera without a file
    // is a blank.
    void programEntries()
    {
        int64_t position = 0;
        // Frames of a segment are frames of the take, and because each file starts at the take's
        // start they are also the file's in and out points. position is the end of the last entry
        // written, so the blank fills up to the next entry. For example, segments [0,50) on camera
        // 1, [50,80) on a camera without a file and [80,120) on camera 2 give an entry 0..49, a
        // blank of 30, then an entry 80..119.
        for (const ProgramSegment &segment : programSegments(m_d, m_rate)) {
            if (segment.videoSource < 0)
                continue;
            if (segment.startFrame > position)
                m_out += "    <blank length=\"" + number(segment.startFrame - position) + "\"/>\n";
            entry(cameraId(segment.channelId), segment.startFrame, segment.endFrame);
            position = segment.endFrame;
        }
    }

    const TimelineDescription &m_d;
    const TimelineRate m_rate;
    const TimelineStart m_start;
    const int64_t m_length;
    QByteArray m_out;
};

} // namespace

namespace Mlt {

QByteArray render(const TimelineDescription &description)
{
    // Each call builds a fresh document, so nothing carries over from one render to the next.
    return MltDocument(description).write();
}

} // namespace Mlt
