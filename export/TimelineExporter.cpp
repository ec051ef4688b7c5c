/*
 * Derives a take's file names and a writer-neutral timeline description from the recorded files,
 * then writes the xmeml pair, the EDL, the OTIO and the MLT timelines, and finally the take
 * manifest. names() and describe() are static and fed from the same input, so every writer sees
 * the same session, take folder and paths. exportTake renders the xmeml once and writes it under
 * both names, and each later writer runs whatever became of the earlier ones. The manifest is
 * written only after the DaVinci file succeeds, with its timestamp taken from the replaceable
 * clock.
 */
#include "export/TimelineExporter.h"

#include "export/EdlWriter.h"
#include "export/MltWriter.h"
#include "export/OtioWriter.h"
#include "export/TakeManifest.h"
#include "export/TimelineXmlWriter.h"
#include "platform/StandardLocations.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kFirstChannel = 1;
constexpr int kLastChannel = 4;

// The take folder comes from, in this order: the explicit folder (absolute, cleaned, forward
// slashes), the master WAV's folder, or the folder of the first non-empty video path in channel-id
// order; it is empty when none is known.
QString deriveTakeFolder(const TimelineExportInput &input)
{
    if (!input.takeFolder.isEmpty())
        return QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(input.takeFolder).absoluteFilePath()));
    if (!input.masterWavPath.isEmpty())
        return QFileInfo(input.masterWavPath).absolutePath();
    // No master file: the take folder is where the first camera's file lies,
    // never the working directory.
    for (auto it = input.videoFilePaths.constBegin(); it != input.videoFilePaths.constEnd(); ++it) {
        if (!it.value().isEmpty())
            return QFileInfo(it.value()).absolutePath();
    }
    return QString();
}

} // namespace

TimelineExporter::TimelineExporter(QString manifestFolder)
    : m_manifestFolder(std::move(manifestFolder))
    , m_clock([] { return static_cast<int64_t>(QDateTime::currentSecsSinceEpoch()); })
{
}

void TimelineExporter::setClock(std::function<int64_t()> secondsSinceEpoch)
{
    // Callers must pass a callable, because exportTake invokes it every time it writes a manifest.
    m_clock = std::move(secondsSinceEpoch);
}

QString TimelineExporter::manifestFolder() const
{
    // This is resolved on each call, so an empty folder follows the application data location at
    // the time of the export.
    return m_manifestFolder.isEmpty() ? StandardLocations::applicationDataFolder() : m_manifestFolder;
}

TimelineExportNames TimelineExporter::names(const TimelineExportInput &input)
{
    TimelineExportNames names;
    // A blank or whitespace-only name becomes "Session"; " Live " gives "Live".
    names.session = input.sessionName.trimmed();
    if (names.session.isEmpty())
        names.session = QStringLiteral("Session");
    names.takeFolder = deriveTakeFolder(input);
    // The take name is the folder's last component: "/rec/Take_003" with session "Live" gives the
    // stem "/rec/Take_003/Live_Take_003".
    names.takeName = QFileInfo(names.takeFolder).fileName();
    const QString stem = names.takeFolder + QLatin1Char('/') + names.session + QLatin1Char('_') + names.takeName;
    names.premierePath = stem + QStringLiteral("_Premiere.xml");
    names.davinciPath = stem + QStringLiteral("_DaVinci.xml");
    names.edlStem = stem;
    names.otioPath = stem + QStringLiteral(".otio");
    names.mltPath = stem + QStringLiteral(".mlt");
    return names;
}

TimelineDescription TimelineExporter::describe(const TimelineExportInput &input)
{
    const TimelineExportNames n = names(input);
    TimelineDescription d;
    d.projectName = n.session;
    d.sequenceName = n.session + QLatin1Char(' ') + n.takeName;
    d.takeFolder = n.takeFolder;
    d.frameRate = input.sequenceFps;
    d.width = input.sequenceWidth;
    d.height = input.sequenceHeight;
    d.durationMs = input.durationMs;
    d.masterAudioPath = input.masterWavPath;
    d.startTimecode = input.startTimecode;
    // Sources are appended in ascending channel id, which keeps both lists in channel order.
    for (int id = kFirstChannel; id <= kLastChannel; ++id) {
        const auto video = input.videoFilePaths.constFind(id);
        if (video == input.videoFilePaths.constEnd())
            continue;
        // A channel without a size entry gets QSize(), whose width and height are -1; the XML
        // writer then uses the sequence size for that file.
        const QSize size = input.videoFileSizes.value(id);
        d.videoSources.append({id, QStringLiteral("clip-cam-%1").arg(id), video.value(), size.width(), size.height()});
    }
    for (int id = kFirstChannel; id <= kLastChannel; ++id) {
        const auto audio = input.audioFilePaths.constFind(id);
        if (audio == input.audioFilePaths.constEnd())
            continue;
        d.audioSources.append({id, audio.value()});
        // A link of 0 (none) is not stored, so the map only holds audio channels bound to a
        // camera.
        const int binding = input.channelCameraLinks.value(id, 0);
        if (binding > 0)
            d.audioCameraLinks.insert(id, binding);
    }
    d.cuts = input.cuts;
    return d;
}

TimelineExportResult TimelineExporter::exportTake(const TimelineExportInput &input) const
{
    TimelineExportResult result;
    // With no camera files and no master WAV nothing is written and hadRecordedFiles stays false;
    // channel WAV files alone do not count.
    if (input.videoFilePaths.isEmpty() && input.masterWavPath.isEmpty()) {
        qDebug() << "[ApplicationManager] No recorded files to export to XML.";
        return result;
    }
    result.hadRecordedFiles = true;

    const TimelineExportNames n = names(input);
    result.premierePath = n.premierePath;
    result.davinciPath = n.davinciPath;
    result.otioPath = n.otioPath;
    result.mltPath = n.mltPath;
    const TimelineDescription description = describe(input);
    // Both files carry the same document: render it once.
    const QByteArray document = renderTimelineXml(description);

    // The Premiere and DaVinci writes are independent: a failed Premiere file does not stop the
    // DaVinci one.
    result.premiereWritten = writeTimelineDocument(n.premierePath, document);
    if (result.premiereWritten)
        qDebug() << "[ApplicationManager] Successfully exported Premiere XML to:" << n.premierePath;
    else
        qWarning() << "[ApplicationManager] Failed to export Premiere XML to:" << n.premierePath;

    result.davinciWritten = writeTimelineDocument(n.davinciPath, document);
    if (result.davinciWritten)
        qDebug() << "[ApplicationManager] Successfully exported DaVinci Resolve XML to:" << n.davinciPath;
    else
        qWarning() << "[ApplicationManager] Failed to export DaVinci Resolve XML to:" << n.davinciPath;

    // The editors that read neither xmeml file get their own timelines, written
    // whatever became of the xmeml files.
    result.edlPaths = Edl::write(n.edlStem, description);
    // Edl::write returns the paths it wrote, so an empty list signals failure.
    result.edlWritten = !result.edlPaths.isEmpty();
    if (result.edlWritten)
        qDebug() << "[ApplicationManager] Successfully exported EDL to:" << result.edlPaths.join(QStringLiteral(", "));
    else
        qWarning() << "[ApplicationManager] Failed to export EDL to:" << n.edlStem + QStringLiteral(".edl");

    result.otioWritten = writeTimelineDocument(n.otioPath, Otio::render(description));
    if (result.otioWritten)
        qDebug() << "[ApplicationManager] Successfully exported OpenTimelineIO to:" << n.otioPath;
    else
        qWarning() << "[ApplicationManager] Failed to export OpenTimelineIO to:" << n.otioPath;

    result.mltWritten = writeTimelineDocument(n.mltPath, Mlt::render(description));
    if (result.mltWritten)
        qDebug() << "[ApplicationManager] Successfully exported MLT project to:" << n.mltPath;
    else
        qWarning() << "[ApplicationManager] Failed to export MLT project to:" << n.mltPath;

    // Leave the manifest on the previous take: it must name a file that exists.
    if (!result.davinciWritten)
        return result;

    TakeManifest manifest;
    manifest.recordingPath = input.recordingPath;
    // takeName carries the session name, not the folder-derived take name.
    manifest.takeName = n.session;
    manifest.timestamp = m_clock();
    manifest.xmlDavinciPath = n.davinciPath;
    manifest.edlPaths = result.edlPaths;
    manifest.programPath = input.programFilePath;
    // The OTIO path is recorded only when that file was written; edlPaths is already empty when
    // the EDL failed.
    if (result.otioWritten)
        manifest.otioPath = n.otioPath;
    result.manifestWritten = writeTakeManifest(manifestFolder(), manifest);
    return result;
}
