// Four 1080p30 virtual cameras shown in four grid tiles and the main preview:
// how much of a core each group of threads spends on it (the GUI thread, the
// scene graph's render thread, Mesa's llvmpipe threads, Qt's pooled threads,
// the preview scalers, the cameras' capture threads, the rest) and, when the
// bench started the X server itself, the X server. Prints one JSON object.
//
// Usage: bench_preview [seconds] [--xcb] [--opengl] [--hidden]
//   --xcb     a real window on X11 instead of the offscreen platform (which
//             draws with Qt Quick's software renderer). Uses $DISPLAY when set,
//             otherwise starts its own Xvfb (1920x1080x24) and stops it at the
//             end. The renderer is the one the program chooses on this machine
//             (SceneRenderer: software when OpenGL runs on the processor).
//   --opengl  with --xcb: OpenGL whatever it runs on (QSG_RHI_BACKEND=opengl).
//   --hidden  the five views exist but are hidden: what views nobody can see cost.

#include "capture/CameraCapture.h"
#include "preview/SceneRenderer.h"
#include "preview/SharedChannelFrames.h"
#include "preview/VideoStreamItem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// CPU seconds of one process's threads, by thread group.
std::map<QString, double> cpuByGroup(pid_t pid)
{
    std::map<QString, double> cpu;
    // /proc stat times are counted in clock ticks; dividing by ticks per second gives seconds.
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QString taskDir = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(taskDir + QLatin1Char('/') + tid + QStringLiteral("/stat"));
        // A thread that ends between the directory listing and this read is skipped, so its time
        // drops out of the totals.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        // A thread name may itself contain spaces or parentheses, so the name runs from the first
        // '(' to the last ')' and the numeric fields start two characters after it.
        const int open = line.indexOf('('), close = line.lastIndexOf(')');
        const QString name = line.mid(open + 1, close - open - 1);
        const QStringList fields = line.mid(close + 2).split(' ');
        // fields[11] = utime, fields[12] = stime (after the state field at 0)
        const double used = (fields.value(11).toDouble() + fields.value(12).toDouble()) / tick;
        QString group;
        // The main thread's id equals the process id, so the GUI group is found by id rather than
        // by name.
        if (tid.toLongLong() == pid)
            group = QStringLiteral("gui");
        else if (name.startsWith(QLatin1String("korvex-vcam")))
            group = QStringLiteral("capture");
        else if (name.startsWith(QLatin1String("korvex-preview")))
            group = QStringLiteral("scaler");
        else if (name.startsWith(QLatin1String("QSGRenderThread")))
            group = QStringLiteral("render");
        else if (name.startsWith(QLatin1String("llvmpipe")))
            group = QStringLiteral("llvmpipe");
        else if (name.startsWith(QLatin1String("Thread (pooled)")))
            group = QStringLiteral("qt_pool");
        else
            group = QStringLiteral("other");
        // Several threads land in one group, so their seconds add up; a group with no thread has
        // no key at all.
        cpu[group] += used;
    }
    return cpu;
}

// The sum over all groups is the whole process's CPU seconds, used for the X server where groups
// mean nothing.
double processCpu(pid_t pid)
{
    double total = 0;
    for (const auto &group : cpuByGroup(pid))
        total += group.second;
    return total;
}

// The three load averages; an empty array when the file cannot be read.
QJsonArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    QJsonArray load;
    if (file.open(QIODevice::ReadOnly)) {
        const QStringList fields = QString::fromLatin1(file.readAll()).split(' ');
        for (int i = 0; i < 3; ++i)
            load.append(fields.value(i).toDouble());
    }
    return load;
}

// An X server of our own on the first free display from :90.
struct OwnXServer
{
    pid_t pid = 0;
    int display = -1;

    bool start()
    {
        // Displays :90 to :99 are tried in turn; a number with a lock file is taken as in use and
        // skipped.
        for (int n = 90; n < 100; ++n) {
            struct stat info;
            if (::stat(QStringLiteral("/tmp/.X%1-lock").arg(n).toLocal8Bit().constData(), &info) == 0)
                continue;
            const std::string name = ":" + std::to_string(n);
            pid = fork();
            if (pid == 0) {
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                       static_cast<char *>(nullptr));
                // Reached only when exec fails; 127 lets the parent's waitpid see the child gone.
                _exit(127);
            }
            if (pid < 0)
                return false;
            display = n;
            const QByteArray socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(n).toLocal8Bit();
            // Up to 100 waits of 50 ms, about 5 s, for the server's socket to appear.
            for (int wait = 0; wait < 100; ++wait) {
                if (::stat(socket.constData(), &info) == 0)
                    return true;
                int status = 0;
                // A server that already exited (for instance one that could not take the display)
                // is reaped here, and the loop moves on to the next number.
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = 0;
                    break;
                }
                usleep(50'000);
            }
            // After a timeout the server is killed and reaped; after an early exit pid is already
            // 0 and this does nothing.
            stop();
        }
        return false;
    }

    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Blocking wait, so the server has fully exited, and left no zombie, before stop
            // returns.
            waitpid(pid, nullptr, 0);
        }
        pid = 0;
    }
};

// Any backend besides software and OpenGL is reported as "other".
QString graphicsApiName(QQuickWindow &window)
{
    switch (window.rendererInterface()->graphicsApi()) {
    case QSGRendererInterface::Software:
        return QStringLiteral("software");
    case QSGRendererInterface::OpenGL:
        return QStringLiteral("opengl");
    default:
        return QStringLiteral("other");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    int seconds = 10;
    bool xcb = false, hidden = false, opengl = false;
    // Any argument whose integer value is positive sets the seconds; other unknown arguments are
    // ignored.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--xcb")
            xcb = true;
        else if (arg == "--hidden")
            hidden = true;
        else if (arg == "--opengl")
            opengl = true;
        else if (arg.toInt() > 0)
            seconds = arg.toInt();
    }
    // All environment is set before QGuiApplication is built, since the platform and scene graph
    // backend are read from it then.
    qputenv("KORVEX_TEST_CAMERAS", "4");
    OwnXServer xserver;
    if (xcb) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        // --opengl only counts together with --xcb; the offscreen platform keeps the software
        // renderer.
        if (opengl)
            qputenv("QSG_RHI_BACKEND", "opengl");
        // An existing display is used as is; then xserver.pid stays 0, which later leaves the X
        // server out of the figures.
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            if (!xserver.start()) {
                fprintf(stderr, "could not start Xvfb (package xvfb)\n");
                return 1;
            }
            qputenv("DISPLAY", QByteArray(":") + QByteArray::number(xserver.display));
        }
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    {
        QGuiApplication app(argc, argv);
        const QString openGlRenderer = SceneRenderer::chooseForThisMachine();

        std::map<int, std::shared_ptr<CameraCapture>> sources;
        for (int ch = 1; ch <= 4; ++ch) {
            auto source = std::make_shared<CameraCapture>();
            const std::wstring link = QStringLiteral("korvex-test://%1").arg(ch).toStdWString();
            VideoFormatInfo format;
            // The last format 1920 wide whose integer frame rate is 30 wins; 30000/1001 gives 29
            // and is passed over. With no match the default-constructed format goes to open.
            for (const VideoFormatInfo &f : CameraCapture::enumerateVideoFormats(link))
                if (f.width == 1920 && f.fpsNumerator / f.fpsDenominator == 30)
                    format = f;
            if (!source->open(link, format)) {
                xserver.stop();
                return 1;
            }
            sources[ch] = source;
        }
        // The provider holds the sources map by reference, so every view must be gone before the
        // map is.
        VideoStreamItem::setSourceProvider([&](int ch) -> std::shared_ptr<ISource> {
            auto it = sources.find(ch);
            return it == sources.end() ? nullptr : it->second;
        });

        // The main window's layout: a 2x2 grid of tiles above, the program preview below.
        QQuickWindow window;
        window.resize(1280, 900);
        std::vector<std::unique_ptr<VideoStreamItem>> items;
        for (int ch = 1; ch <= 4; ++ch) {
            auto item = std::make_unique<VideoStreamItem>(window.contentItem());
            item->setChannelIndex(ch);
            // Channel 1 lands at (0,0), 2 at (640,0), 3 at (0,270), 4 at (640,270); 636x266 leaves
            // a 4-pixel gap between tiles.
            item->setPosition(QPointF(((ch - 1) % 2) * 640, ((ch - 1) / 2) * 270));
            item->setSize(QSizeF(636, 266));
            items.push_back(std::move(item));
        }
        auto preview = std::make_unique<VideoStreamItem>(window.contentItem());
        // The preview shows channel 1 as well, so channel 1 feeds two views.
        preview->setChannelIndex(1);
        preview->setPosition(QPointF(0, 540));
        preview->setSize(QSizeF(640, 360));
        items.push_back(std::move(preview));
        for (auto &item : items)
            item->setVisible(!hidden);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            xserver.stop();
            return 1;
        }
        // One second lets start-up work settle so it is not counted.
        QTest::qWait(1000);

        std::atomic<int> frames{0};
        // frameSwapped can come from the render thread; the direct connection runs the lambda
        // there, hence the atomic counter.
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; }, Qt::DirectConnection);
        std::map<int, SharedChannelFrames::Counters> countersBefore;
        for (int ch = 1; ch <= 4; ++ch)
            countersBefore[ch] = SharedChannelFrames::countersFor(ch);
        const QJsonArray loadBefore = loadAverage();
        const auto cpuBefore = cpuByGroup(getpid());
        // X server CPU is only measured for a server this bench started.
        const double xBefore = xserver.pid > 0 ? processCpu(xserver.pid) : 0.0;
        QElapsedTimer wall;
        wall.start();
        // Reset after the snapshots so only frames inside the measured span count.
        frames = 0;
        QTest::qWait(seconds * 1000);
        // The measured span, not the requested seconds, is the divisor for every rate.
        const double elapsed = wall.nsecsElapsed() / 1e9;
        const auto cpuAfter = cpuByGroup(getpid());
        const double xAfter = xserver.pid > 0 ? processCpu(xserver.pid) : 0.0;
        const int presented = frames;

        QJsonObject cores;
        double beyondCameras = 0;
        // CPU seconds over wall seconds give cores used: 2.5 s over 10 s is 0.25 core. Every group
        // but capture, plus the X server, goes into beyondCameras.
        for (const char *group : {"gui", "render", "llvmpipe", "qt_pool", "scaler", "other", "capture"}) {
            const QString name = QString::fromLatin1(group);
            // A group missing from one snapshot counts as zero there.
            const double before = cpuBefore.count(name) ? cpuBefore.at(name) : 0.0;
            const double after = cpuAfter.count(name) ? cpuAfter.at(name) : 0.0;
            cores[name] = (after - before) / elapsed;
            if (name != QLatin1String("capture"))
                beyondCameras += (after - before) / elapsed;
        }
        if (xserver.pid > 0) {
            cores["x_server"] = (xAfter - xBefore) / elapsed;
            beyondCameras += (xAfter - xBefore) / elapsed;
        }
        QJsonObject pictures;
        double scaled = 0, unseen = 0, replaced = 0, fetches = 0;
        QJsonArray sizes;
        for (int ch = 1; ch <= 4; ++ch) {
            const SharedChannelFrames::Counters now = SharedChannelFrames::countersFor(ch);
            const SharedChannelFrames::Counters &before = countersBefore[ch];
            scaled += double(now.framesScaled - before.framesScaled);
            unseen += double(now.framesUnseen - before.framesUnseen);
            replaced += double(now.framesReplaced - before.framesReplaced);
            fetches += double(now.cameraFetches - before.cameraFetches);
            // The channel's current target size, or "none" when it has none.
            sizes.append(now.target.isEmpty() ? QStringLiteral("none")
                                              : QStringLiteral("%1x%2").arg(now.target.width()).arg(now.target.height()));
        }
        pictures["scaled_per_second"] = scaled / elapsed;
        pictures["unseen_per_second"] = unseen / elapsed;
        pictures["replaced_per_second"] = replaced / elapsed;
        pictures["camera_fetches_per_second"] = fetches / elapsed;
        pictures["sizes"] = sizes;

        const QJsonObject out{
            {"bench", "preview"},
            {"scene", "4 virtual cameras 1920x1080@30, 4 tiles 636x266 + preview 640x360 of channel 1"},
            {"platform", QGuiApplication::platformName()},
            {"graphics", graphicsApiName(window)},
            {"opengl_renderer", openGlRenderer},
            {"views", hidden ? "hidden" : "shown"},
            {"seconds", elapsed},
            {"cores_used", cores},
            {"beyond_cameras", beyondCameras},
            {"frames_presented_per_second", presented / elapsed},
            {"pictures", pictures},
            {"load_before", loadBefore},
            {"load_after", loadAverage()},
            {"cores", QThread::idealThreadCount()},
        };
        printf("%s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
        // The views go first, then the cameras stop, while the map the provider refers to still
        // exists.
        items.clear();
        for (auto &source : sources)
            source.second->stop();
    }
    // Runs after the application is destroyed; does nothing when no server was started.
    xserver.stop();
    return 0;
}
