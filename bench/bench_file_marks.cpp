// Reads the virtual test cameras' marks back out of recorded camera files and
// prints, per file, one JSON object: frames, the camera frames it shows
// (first, last), repeats, camera frames missing between them, frames out of
// order and frames whose strip did not read. The camera number is taken from
// the file name (Camera_NN.*) unless --camera is given.
//
// Usage: bench_file_marks [--camera N] FILE...
#include "tests/support/FileMarks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int forcedCamera = 0;
    if (args.size() >= 2 && args[0] == QLatin1String("--camera")) {
        forcedCamera = args[1].toInt();
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_file_marks [--camera N] FILE...\n");
        return 2;
    }
    int failures = 0;
    for (const QString &file : args) {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                "stream=width,height", "-of", "csv=p=0", file});
        probe.waitForFinished(60000);
        const QStringList size = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split(QLatin1Char(','));
        const int camera = forcedCamera > 0 ? forcedCamera : QFileInfo(file).fileName().mid(7, 2).toInt();
        const std::vector<FileMarks::Frame> frames = FileMarks::read(file, size.value(0).toInt(), size.value(1).toInt());
        if (frames.empty())
            ++failures;
        const FileMarks::Summary s = FileMarks::summarize(frames, camera);
        std::printf("{\"file\":\"%s\",\"camera\":%d,\"frames\":%d,\"first\":%u,\"last\":%u,\"repeated\":%d,"
                    "\"missing\":%d,\"backwards\":%d,\"unreadable\":%d,\"otherCamera\":%d}\n",
                    qPrintable(file), camera, s.frames, s.first, s.last, s.repeated, s.missing, s.backwards,
                    s.unreadable, s.otherCamera);
    }
    return failures == 0 ? 0 : 1;
}
