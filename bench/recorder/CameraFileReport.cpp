#include "CameraFileReport.h"

#include "tests/support/FileMarks.h"

#include <QJsonArray>

#include <vector>

namespace CameraFileReport {

QJsonObject compare(const QVariantMap &counted, const QString &file, int width, int height, int64_t framesWritten)
{
    const int channel = counted.value(QStringLiteral("channel")).toInt();
    const qint64 delivered = counted.value(QStringLiteral("delivered")).toLongLong();
    const qint64 written = counted.value(QStringLiteral("written")).toLongLong();
    const qint64 repeated = counted.value(QStringLiteral("repeated")).toLongLong();
    const qint64 dropped = counted.value(QStringLiteral("dropped")).toLongLong();
    const std::vector<FileMarks::Frame> frames = file.isEmpty() ? std::vector<FileMarks::Frame>{}
                                                                : FileMarks::read(file, width, height);
    const FileMarks::Summary s = FileMarks::summarize(frames, channel);

    // Where the file's camera frames jump or repeat (file frame index and the
    // camera frames missing there, -1 for a repeat): tells a loss at the take's
    // start or end from one spread over the take. The first 32 are kept.
    QJsonArray gaps;
    for (std::size_t i = 1; i < frames.size() && gaps.size() < 32; ++i) {
        if (!frames[i].readable || !frames[i - 1].readable)
            continue;
        const int64_t step = int64_t(frames[i].marks.frame) - int64_t(frames[i - 1].marks.frame);
        if (step != 1)
            gaps.append(QJsonArray{qint64(i), qint64(step - 1)});
    }

    QJsonArray differences;
    if (frames.empty())
        differences.append(QStringLiteral("the file could not be read"));
    if (s.frames != framesWritten)
        differences.append(QStringLiteral("the file has %1 frames, the take %2").arg(s.frames).arg(framesWritten));
    if (written != framesWritten)
        differences.append(QStringLiteral("counted %1 written, the take %2").arg(written).arg(framesWritten));
    if (s.unreadable > 0 || s.otherCamera > 0)
        differences.append(QStringLiteral("%1 frames without this camera's marks").arg(s.unreadable + s.otherCamera));
    if (s.backwards > 0)
        differences.append(QStringLiteral("%1 frames out of order").arg(s.backwards));
    if (s.repeated != repeated)
        differences.append(QStringLiteral("%1 repeats in the file, %2 counted").arg(s.repeated).arg(repeated));
    // Every frame the take received is in the file or counted as dropped. The
    // file's missing camera frames are not judged on their own: besides the
    // dropped ones they hold frames the camera lost before handing them over
    // (its ring overflowing), which the take never sees.
    if (qint64(s.frames - s.repeated) != delivered - dropped)
        differences.append(QStringLiteral("%1 camera frames in the file, %2 delivered less %3 dropped")
                               .arg(s.frames - s.repeated)
                               .arg(delivered)
                               .arg(dropped));
    return {
        {"channel", channel},
        {"counted",
         QJsonObject{{"delivered", delivered},
                     {"written", written},
                     {"repeated", repeated},
                     {"dropped", dropped},
                     {"queued", counted.value(QStringLiteral("queued")).toLongLong()}}},
        {"file",
         QJsonObject{{"frames", s.frames},
                     {"repeated", s.repeated},
                     {"missing", s.missing},
                     {"backwards", s.backwards},
                     {"unreadable", s.unreadable},
                     {"otherCamera", s.otherCamera},
                     {"firstCameraFrame", qint64(s.first)},
                     {"lastCameraFrame", qint64(s.last)}}},
        {"gaps", gaps},
        {"agree", differences.isEmpty()},
        {"differences", differences},
    };
}

} // namespace CameraFileReport
