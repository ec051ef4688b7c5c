// The MLT project of a take (Shotcut, Kdenlive), checked by rendering it with
// melt: two camera files carrying the test cameras' strip, a three-cut
// program, and the rendered program's frames read back camera by camera.
#include "TimelineFixtures.h"
#include "tests/support/FileMarks.h"

#include "audio/WavWriter.h"
#include "capture/virtual/TestMarks.h"
#include "encoding/libav/LibavEncoder.h"
#include "export/MltWriter.h"
#include "export/TimelineXmlWriter.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// A small frame keeps encoding and melt's render fast. The same size goes into the description, so
// the rendered program matches the camera files and FileMarks::read can decode it with these
// dimensions.
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// A camera file of `frames` frames, frame n showing camera `camera`'s frame n.
bool writeCameraFile(const QString &path, int camera, int frames, double fps)
{
    LibavEncoder encoder;
    EncoderSettings s;
    s.outputPath = path.toStdWString();
    s.width = kWidth;
    s.height = kHeight;
    s.fps = fps;
    s.speedPreset = "ultrafast";
    s.rateControl = 2;
    s.cqpLevel = 18;
    if (!encoder.open(s))
        return false;
    for (int n = 0; n < frames; ++n) {
        // Each frame starts as a fresh buffer with 4 bytes per pixel, every byte set to 96. The
        // marks then write this camera and frame number n into it.
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4, 96);
        TestMarks::draw(pixels.data(), kWidth, kHeight, {camera, uint32_t(n), 0});
        // Pushes wait while the queue is one slot short of full. Without the wait a push could be
        // dropped, and the framesDropped check below would fail.
        while (encoder.stats().queueDepth >= encoder.queueCapacity() - 1)
            QThread::msleep(1); // every frame must reach the file
        // The frame number n doubles as the frame's timestamp, so frame n of every camera file
        // falls at the same moment.
        encoder.pushFrame(VideoFrame::fromPixels(std::move(pixels), kWidth, kHeight, n));
    }
    encoder.stop();
    // Succeeds only if every pushed frame was encoded and none was dropped; for example, 90 pushes
    // need framesEncoded == 90.
    return encoder.stats().framesEncoded == frames && encoder.stats().framesDropped == 0;
}

} // namespace

class TimelineMltTest : public QObject
{
    Q_OBJECT

private slots:
    // Limits libav's logging to warnings, so the encoder's informational messages stay out of the
    // test output.
    void initTestCase() { av_log_set_level(AV_LOG_WARNING); }

    // The project's structure: the take's profile, one producer per file,
    // the program's entries in file frames, cameras hidden and muted under it.
    void projectShape()
    {
        // Cuts are written as camera@milliseconds over a 15000 ms take at 29.97 fps. Only cameras
        // 1 and 2 have files, so the cut to camera 3 produces a blank rather than an entry.
        TimelineDescription d = Fixtures::take(QStringLiteral("1 2"), QStringLiteral("1@0 2@5500 3@8000 1@10000"), 15000,
                                               30000.0 / 1001.0);
        // Audio is added so that the master_track and channel_track1 entries checked below exist.
        Fixtures::addAudio(d, QStringLiteral("1"), QString());
        // A drop-frame timecode with a semicolon, expected verbatim in the project's
        // start-timecode property.
        d.startTimecode = QStringLiteral("10:00:00;00");
        const QString xml = QString::fromUtf8(Mlt::render(d));
        // Each fragment is matched as a substring, whitespace and indentation included, so any
        // change in MltWriter's layout fails here. The out points are inclusive: in 0 to out 164
        // is 165 frames. b_track 4 counts tracks from 0 at background, so it points at
        // master_track.
        for (const QString &expected : {
                 QStringLiteral("frame_rate_num=\"30000\" frame_rate_den=\"1001\""),
                 QStringLiteral("width=\"1920\" height=\"1080\""),
                 QStringLiteral("<property name=\"resource\">/takes/T/Take_01/Camera_02.mp4</property>"),
                 QStringLiteral("<property name=\"resource\">/takes/T/Take_01/Master_Audio_Output.wav</property>"),
                 // 5.5 s = frame 165, 8 s = 240 (camera 3 has no file: a blank), 10 s = 300, 15 s = 450
                 QStringLiteral("<playlist id=\"program\">\n"
                                "    <property name=\"shotcut:video\">1</property>\n"
                                "    <property name=\"shotcut:name\">Program</property>\n"
                                "    <entry producer=\"camera1\" in=\"0\" out=\"164\"/>\n"
                                "    <entry producer=\"camera2\" in=\"165\" out=\"239\"/>\n"
                                "    <blank length=\"60\"/>\n"
                                "    <entry producer=\"camera1\" in=\"300\" out=\"449\"/>\n"
                                "  </playlist>"),
                 QStringLiteral("<track producer=\"background\"/>\n"
                                "    <track producer=\"camera_track1\" hide=\"both\"/>\n"
                                "    <track producer=\"camera_track2\" hide=\"both\"/>\n"
                                "    <track producer=\"program\" hide=\"audio\"/>\n"
                                "    <track producer=\"master_track\" hide=\"video\"/>\n"
                                "    <track producer=\"channel_track1\" hide=\"both\"/>"),
                 QStringLiteral("<property name=\"b_track\">4</property>"),
                 QStringLiteral("<property name=\"korvex:start_timecode\">10:00:00;00</property>"),
             }) {
            // On failure the message shows the missing fragment followed by the whole document.
            QVERIFY2(xml.contains(expected), qPrintable(expected + QStringLiteral("\n--- in ---\n") + xml));
        }
    }

    // melt renders the project; every frame of the rendered program shows
    // the camera the cut list names at that moment, and the frame of that
    // camera taken at the same moment (all files start together).
    void meltRendersTheProgram()
    {
        // A missing melt fails the test instead of skipping it.
        if (QStandardPaths::findExecutable(QStringLiteral("melt")).isEmpty())
            QFAIL("melt is not installed (Debian package melt; tools/setup-debian.sh installs it)");
        // The temporary directory and everything written into it are removed when dir goes out of
        // scope.
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/Take_01");
        QVERIFY(QDir().mkpath(folder));
        const int frames = 90; // 3 s at 30 fps
        QVERIFY(writeCameraFile(folder + QStringLiteral("/Camera_01.mp4"), 1, frames, 30.0));
        QVERIFY(writeCameraFile(folder + QStringLiteral("/Camera_02.mp4"), 2, frames, 30.0));
        {
            WavWriter master;
            QVERIFY(master.open((folder + QStringLiteral("/Master_Audio_Output.wav")).toStdString(), 48000, 2));
            // 3 * 96000 silent samples are 3 s of interleaved stereo at 48 kHz (48000 * 2 per
            // second), matching the 3000 ms duration. The block ends the writer before the project
            // is rendered.
            master.writeSamples(std::vector<float>(3 * 96000, 0.0f));
        }

        TimelineDescription d;
        d.projectName = QStringLiteral("P");
        d.sequenceName = QStringLiteral("P Take_01");
        d.takeFolder = folder;
        d.frameRate = 30.0;
        d.width = kWidth;
        d.height = kHeight;
        d.durationMs = 3000;
        d.masterAudioPath = folder + QStringLiteral("/Master_Audio_Output.wav");
        d.startTimecode = QStringLiteral("10:00:00:00");
        d.videoSources = {{1, QStringLiteral("clip-cam-1"), folder + QStringLiteral("/Camera_01.mp4")},
                          {2, QStringLiteral("clip-cam-2"), folder + QStringLiteral("/Camera_02.mp4")}};
        // At 30 fps, 1000 ms is frame 30 and 2200 ms is frame 66; camera 1 then runs to the end at
        // 3000 ms, frame 90.
        d.cuts = {{1, 0}, {2, 1000}, {1, 2200}};
        const QString project = folder + QStringLiteral("/P_Take_01.mlt");
        QVERIFY(writeTimelineDocument(project, Mlt::render(d)));

        const QString rendered = dir.path() + QStringLiteral("/program.mp4");
        QProcess melt;
        // melt writes an MP4 with libx264 at a low crf so that the strip still reads back after
        // the second encode. an=1 leaves out audio.
        melt.start(QStringLiteral("melt"), {QStringLiteral("-quiet"), project, QStringLiteral("-consumer"),
                                            QStringLiteral("avformat:") + rendered, QStringLiteral("vcodec=libx264"),
                                            QStringLiteral("preset=ultrafast"), QStringLiteral("crf=12"),
                                            QStringLiteral("an=1")});
        // waitForFinished returns false after two minutes, which fails the test instead of hanging
        // it.
        QVERIFY(melt.waitForFinished(120000));
        QVERIFY2(melt.exitCode() == 0 && QFile::exists(rendered), melt.readAllStandardError().constData());

        const std::vector<FileMarks::Frame> program = FileMarks::read(rendered, kWidth, kHeight);
        // An equal frame count shows that melt neither dropped nor added frames.
        QCOMPARE(int(program.size()), frames);
        // Cut frames: 1000 ms = 30, 2200 ms = 66.
        auto cameraAt = [](int n) { return n < 30 || n >= 66 ? 1 : 2; };
        for (int n = 0; n < frames; ++n) {
            const FileMarks::Frame &f = program[size_t(n)];
            QVERIFY2(f.readable, qPrintable(QStringLiteral("rendered frame %1 has no readable strip").arg(n)));
            // Program frame n must carry frame n of its camera, since every file starts at the
            // take's start.
            QVERIFY2(f.marks.camera == cameraAt(n) && f.marks.frame == uint32_t(n),
                     qPrintable(QStringLiteral("rendered frame %1 shows camera %2 frame %3, not camera %4 frame %1")
                                    .arg(n)
                                    .arg(f.marks.camera)
                                    .arg(f.marks.frame)
                                    .arg(cameraAt(n))));
        }
    }
};

// Runs the slots without a GUI application. The moc include that follows is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TimelineMltTest)
#include "tst_timeline_mlt.moc"
