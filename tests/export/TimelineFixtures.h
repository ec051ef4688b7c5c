/*
 * Builds TimelineDescription values for the export tests: the fixed worked example, or a take
 * assembled from short space-separated strings. take() parses its camera and cut strings through
 * ids() and cuts(). addAudio() then adds channel files and bindings through ids() and bindings().
 * Every file path lives under takeFolder().
 */
#pragma once

#include "export/TimelineDescription.h"

#include <QFile>
#include <QStringList>

// Small builders for the tests: "1 2" is a camera list, "1@0 2@5500" a cut
// list, "1:1 3:2" audio channel -> camera bindings.
namespace Fixtures {

// The whole content of a file, empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The worked example: cameras 1 and 2, channel 1 audio bound to camera 1,
// in a take folder whose session name has a blank.
inline TimelineDescription workedExample()
{
    const QString folder = QStringLiteral("/takes/My Interview/Take_01");
    TimelineDescription d;
    d.projectName = QStringLiteral("Interview");
    d.sequenceName = QStringLiteral("Interview Take_01");
    d.takeFolder = folder;
    d.frameRate = 30.0;
    d.width = 1920;
    d.height = 1080;
    d.durationMs = 15000;
    d.masterAudioPath = folder + QStringLiteral("/Master_Audio_Output.wav");
    d.startTimecode = QStringLiteral("10:15:30:00");
    d.videoSources = {{1, QStringLiteral("clip-cam-1"), folder + QStringLiteral("/Camera_01.mp4")},
                      {2, QStringLiteral("clip-cam-2"), folder + QStringLiteral("/Camera_02.mp4")}};
    d.audioSources = {{1, folder + QStringLiteral("/Channel_01_Audio.wav")}};
    d.audioCameraLinks = {{1, 1}};
    // At 30 fps the cuts fall on frames 0, 165 and 300 and the take ends at frame 450, so cameras
    // 1, 2 and 1 get 165, 135 and 150 frames.
    d.cuts = {{1, 0}, {2, 5500}, {1, 10000}};
    return d;
}

inline QString takeFolder() { return QStringLiteral("/takes/T/Take_01"); }

inline QList<int> ids(const QString &text)
{
    QList<int> out;
    // Each token goes through toInt, so a token that is not a number becomes camera 0.
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.append(part.toInt());
    return out;
}

inline QList<CutEntry> cuts(const QString &text)
{
    QList<CutEntry> out;
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Every token must hold an '@', because fields[1] is read without a check; "1@0 2@5500"
        // gives the cuts {1, 0} and {2, 5500}.
        const QStringList fields = part.split(QLatin1Char('@'));
        out.append({fields[0].toInt(), fields[1].toLongLong()});
    }
    return out;
}

inline QMap<int, int> bindings(const QString &text)
{
    QMap<int, int> out;
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList fields = part.split(QLatin1Char(':'));
        // insert replaces an earlier entry, so a channel named twice keeps its last camera.
        out.insert(fields[0].toInt(), fields[1].toInt());
    }
    return out;
}

inline TimelineDescription take(const QString &cameras, const QString &cutList, int64_t durationMs,
                                double frameRate = 30.0)
{
    TimelineDescription d;
    d.projectName = QStringLiteral("P");
    d.sequenceName = QStringLiteral("P Take_01");
    d.takeFolder = takeFolder();
    d.frameRate = frameRate;
    d.durationMs = durationMs;
    d.masterAudioPath = takeFolder() + QStringLiteral("/Master_Audio_Output.wav");
    for (int id : ids(cameras)) {
        // The clip name uses the bare id while the file name pads it to two digits: id 3 gives
        // clip-cam-3 and Camera_03.mp4.
        d.videoSources.append({id, QStringLiteral("clip-cam-%1").arg(id),
                               takeFolder() + QStringLiteral("/Camera_%1.mp4").arg(id, 2, 10, QLatin1Char('0'))});
    }
    d.cuts = cuts(cutList);
    return d;
}

inline void addAudio(TimelineDescription &d, const QString &channels, const QString &links)
{
    for (int id : ids(channels)) {
        d.audioSources.append(
            {id, takeFolder() + QStringLiteral("/Channel_%1_Audio.wav").arg(id, 2, 10, QLatin1Char('0'))});
    }
    // Replaces any bindings set before rather than merging with them.
    d.audioCameraLinks = bindings(links);
}

} // namespace Fixtures
