/*
 * Renders a take's program cuts as CMX3600 edit decision lists and writes them to disk. render
 * turns every program segment that has a video source into a video event whose reel is named after
 * its camera channel. It splits these events into parts of at most kMaxEvents, keeping room for
 * one master-audio event per part when there is a master mix, and renders each part through
 * EdlDocument. filePaths gives one name per part, and write saves the documents in that order,
 * stopping at the first failed write.
 */
#include "export/EdlWriter.h"

#include "export/ProgramCuts.h"
#include "export/TimelineRate.h"
#include "export/TimelineStart.h"
#include "export/TimelineXmlWriter.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace {

// Reel of the master mix's audio event.
const QString kMasterReel = QStringLiteral("MASTER");

// Frames count from the take's start; EdlDocument adds the timeline's start frame when it formats
// them.
struct EdlEvent
{
    QString reel;
    const char *track = "V";
    int64_t startFrame = 0; // from the take's start
    int64_t endFrame = 0;
    QString clipName;
};

// CMX3600 texts are plain ASCII; anything else becomes "_".
QByteArray ascii(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out += (u >= 0x20 && u < 0x7F) ? char(u) : '_';
    }
    return out;
}

class EdlDocument
{
public:
    explicit EdlDocument(const TimelineStart &start) : m_start(start) {}

    // Each event uses its in and out points as both source and record times. Events are numbered
    // from 001 in list order, the reel is padded or cut to 8 characters and the track is padded to
    // 5.
    QByteArray render(const QString &title, const QList<EdlEvent> &events) const
    {
        QByteArray out = "TITLE: " + ascii(title) + '\n';
        out += m_start.rate.dropFrame() ? "FCM: DROP FRAME\n" : "FCM: NON-DROP FRAME\n";
        int number = 1;
        for (const EdlEvent &e : events) {
            out += '\n';
            const QByteArray in = label(e.startFrame);
            const QByteArray outPoint = label(e.endFrame);
            char head[40];
            std::snprintf(head, sizeof head, "%03d  %-8.8s %-5s C        ", number++, e.reel.toLatin1().constData(),
                          e.track);
            out += head;
            out += in + ' ' + outPoint + ' ' + in + ' ' + outPoint + '\n';
            out += "* FROM CLIP NAME: " + ascii(e.clipName) + '\n';
        }
        return out;
    }

private:
    QByteArray label(int64_t frameFromStart) const
    {
        return Timecode::text(m_start.frame + frameFromStart, m_start.rate).toLatin1();
    }

    // This is a reference, so the TimelineStart must outlive the document; Edl::render keeps both
    // on its stack.
    const TimelineStart &m_start;
};

} // namespace

namespace Edl {

QString reelName(int channelId)
{
    // The channel number is zero-padded to two digits: channel 3 gives CAM03, and 123 gives
    // CAM123.
    return QStringLiteral("CAM%1").arg(channelId, 2, 10, QLatin1Char('0'));
}

QList<QByteArray> render(const TimelineDescription &d)
{
    const TimelineRate rate = TimelineRate::fromFrameRate(d.frameRate);
    const TimelineStart start = TimelineStart::of(d);

    QStringList fileNames; // per video source, worked out once
    for (const TimelineVideoSource &source : d.videoSources)
        fileNames.append(QFileInfo(source.filePath).fileName());
    QList<EdlEvent> cuts;
    for (const ProgramSegment &segment : programSegments(d, rate)) {
        if (segment.videoSource < 0)
            continue; // no file to point at: the record time stays empty
        const TimelineVideoSource &source = d.videoSources[segment.videoSource];
        cuts.append({reelName(source.channelId), "V", segment.startFrame, segment.endFrame,
                     fileNames[segment.videoSource]});
    }

    QString masterName = QFileInfo(d.masterAudioPath).fileName();
    const bool hasMaster = !masterName.isEmpty();
    const int cutsPerPart = hasMaster ? kMaxEvents - 1 : kMaxEvents;
    // Rounds up and never gives fewer than one part, so a take with no cuts still gets one
    // document. With 998 cuts per part, 2500 cuts give (2500 + 997) / 998 = 3 parts.
    const int parts = std::max<int>(1, int((cuts.size() + cutsPerPart - 1) / cutsPerPart));

    const EdlDocument document(start);
    QList<QByteArray> documents;
    for (int part = 0; part < parts; ++part) {
        QList<EdlEvent> events = cuts.mid(part * cutsPerPart, cutsPerPart);
        if (hasMaster) {
            // The master mix under this part's cuts (the whole take when it
            // has a single part).
            EdlEvent audio{kMasterReel, "AA", 0, rate.sequenceDuration(d.durationMs), masterName};
            // In a split take the audio spans only this part's first to last cut, and every part
            // then has at least one cut. A single part keeps the whole take even when it has no
            // cuts.
            if (parts > 1) {
                audio.startFrame = events.first().startFrame;
                audio.endFrame = events.last().endFrame;
            }
            events.append(audio);
        }
        QString title = d.sequenceName;
        if (parts > 1)
            title += QStringLiteral(" Part %1 of %2").arg(part + 1).arg(parts);
        documents.append(document.render(title, events));
    }
    return documents;
}

QStringList filePaths(const QString &stemPath, int parts)
{
    // A single document gets stem.edl; several get stem_Part01.edl, stem_Part02.edl and so on.
    if (parts <= 1)
        return {stemPath + QStringLiteral(".edl")};
    QStringList paths;
    for (int part = 1; part <= parts; ++part)
        paths.append(stemPath + QStringLiteral("_Part%1.edl").arg(part, 2, 10, QLatin1Char('0')));
    return paths;
}

QStringList write(const QString &stemPath, const TimelineDescription &description)
{
    const QList<QByteArray> documents = render(description);
    const QStringList paths = filePaths(stemPath, int(documents.size()));
    for (int i = 0; i < documents.size(); ++i) {
        // Returns an empty list on a failed write, even when earlier files were already written.
        if (!writeTimelineDocument(paths[i], documents[i]))
            return {};
    }
    return paths;
}

} // namespace Edl
