// Records takes from the virtual test cameras through the program's own
// backend (application manager, camera assignments, the take) in three
// conditions: quiet, busy (one busy-loop thread per core at normal priority)
// and window (the program's main window shown on an X display), and compares
// each with the ffmpeg program encoding the same frames with the same
// settings. Every camera file is read back through the cameras' marks and
// set beside what the take counted. One JSON object per (condition,
// configuration) on stdout, then a table (lines starting with "#").
//
// Usage: bench_recorder [--take-seconds N] [--preset auto|NAME]
//                       [--conditions quiet,busy,window] [--home DIR] [configuration...]
#include "recorder/BusyLoad.h"
#include "recorder/CameraFileReport.h"
#include "recorder/FfmpegReference.h"
#include "recorder/ProgramWindow.h"
#include "recorder/XvfbDisplay.h"

#include "app/ApplicationManager.h"
#include "app/InputChannelsModel.h"
#include "app/main/QmlBackend.h"
#include "app/recording/RecordingSession.h"
#include "audio/sdl/AudioSystem.h"
#include "capture/CameraCapture.h"
#include "capture/ISource.h"
#include "encoding/EncoderBenchmark.h"
#include "platform/CpuModel.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <SDL.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace {

struct Config
{
    const char *name;
    int cameras;
    int width;
    int height;
    int fps; // the cameras' rate
    bool byDefault;
};

constexpr Config kConfigs[] = {
    {"1x1080p30", 1, 1920, 1080, 30, true},  {"2x1080p30", 2, 1920, 1080, 30, true},
    {"2x720p30", 2, 1280, 720, 30, true},    {"4x720p30", 4, 1280, 720, 30, true},
    {"4x1080p30", 4, 1920, 1080, 30, false}, // only when named
};

const QStringList kConditions{"quiet", "busy", "window"};

// A take's settings, the same in every condition: software H.264 (row 0),
// MP4, quality High (CBR 16 Mbit/s), key frames every 2 s, 2 B-frames, BT.709
// limited range.
constexpr int kBitrateKbps = 16000;
constexpr int kKeyframeSeconds = 2;
constexpr int kBFrames = 2;

// The ffmpeg program's speed from which on a take must lose nothing.
constexpr double kLossFreeSpeed = 1.2;
constexpr double kCpuRatioTarget = 1.0;

// The take's file size that holds the configuration's cameras without
// scaling them; -1 when the list has none.
int resolutionIndexFor(const Config &cfg)
{
    for (int index = 0; index < 5; ++index)
        if (RecordingSettings::resolutionForIndex(index) == QSize(cfg.width, cfg.height))
            return index;
    return -1;
}

void applyTakeSettings(ApplicationManager &m, const Config &cfg)
{
    m.recordingSettings().setRecordingResolutionIndex(resolutionIndexFor(cfg));
    m.recordingSettings().setRecordingEncoderIndex(0);
    m.recordingSettings().setRecordingFormatIndex(0);
    m.recordingSettings().setRecordingQualityIndex(2);
    m.recordingSettings().setRateControlMode(QStringLiteral("CBR"));
    m.recordingSettings().setTargetBitrateKbps(kBitrateKbps);
    m.recordingSettings().setKeyframeInterval(kKeyframeSeconds);
    m.recordingSettings().setBFrames(kBFrames);
    m.recordingSettings().setColorSpace(QStringLiteral("Rec.709"));
    m.recordingSettings().setColorRange(QStringLiteral("Limited (16-235)"));
}

// Empty when the manager will record with the bench's settings.
QString takeSettingsMismatch(ApplicationManager &m, const Config &cfg)
{
    QStringList wrong;
    if (m.recordingSettings().takeSize() != QSize(cfg.width, cfg.height))
        wrong << QStringLiteral("file size %1x%2").arg(m.recordingSettings().takeSize().width()).arg(m.recordingSettings().takeSize().height());
    if (m.hardware().option(m.recordingSettings().recordingEncoderIndex()).encoderName != "libx264")
        wrong << QStringLiteral("encoder %1").arg(QString::fromStdString(m.hardware().option(m.recordingSettings().recordingEncoderIndex()).encoderName));
    if (m.recordingSettings().recordingFormatIndex() != 0)
        wrong << QStringLiteral("container %1").arg(m.recordingSettings().recordingFormatIndex());
    if (m.recordingSettings().rateControlMode() != QLatin1String("CBR") || m.recordingSettings().targetBitrateKbps() != kBitrateKbps)
        wrong << QStringLiteral("rate %1 %2 kbit/s").arg(m.recordingSettings().rateControlMode()).arg(m.recordingSettings().targetBitrateKbps());
    if (m.recordingSettings().keyframeInterval() != kKeyframeSeconds || m.recordingSettings().bFrames() != kBFrames)
        wrong << QStringLiteral("GOP %1 s, %2 B-frames").arg(m.recordingSettings().keyframeInterval()).arg(m.recordingSettings().bFrames());
    return wrong.join(QStringLiteral(", "));
}

double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QJsonArray loadAverage()
{
    double load[3] = {};
    QJsonArray values;
    if (getloadavg(load, 3) == 3) {
        for (double v : load)
            values.append(std::round(v * 100.0) / 100.0);
    }
    return values;
}

void runFor(int ms)
{
    QTest::qWait(ms);
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// What the take logged about its encoders: the preset each one opened with.
struct TakeLog
{
    std::mutex lock;
    QStringList presets;
};
TakeLog &takeLog()
{
    static TakeLog log;
    return log;
}

void logMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // "[ApplicationManager] Video encoder libx264 preset veryfast 1920 x 1080"
    static const QRegularExpression opened(QStringLiteral("^\\[ApplicationManager\\] Video encoder \\S+ preset (\\S*) "));
    if (type == QtDebugMsg) {
        const QRegularExpressionMatch match = opened.match(text);
        if (match.hasMatch()) {
            std::lock_guard<std::mutex> guard(takeLog().lock);
            takeLog().presets << match.captured(1);
        }
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

// The program's backend as the program brings it up before it loads a
// document: SDL, the manager, the style, the names, the registrations and
// the channel model.
InputChannelsModel &prepareProgramBackend(ApplicationManager &manager)
{
    AudioSystem::initialize(SDL_INIT_VIDEO);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QCoreApplication::setOrganizationName(QStringLiteral("Korvex"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("korvex.studio"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvex"));
    QmlBackend::registerTypes(manager);
    static InputChannelsModel *channels = new InputChannelsModel;
    manager.setChannelsModel(channels);
    return *channels;
}

// Puts the configuration's virtual cameras on channels 1..N and clears the rest.
QString assignCameras(ApplicationManager &m, const Config &cfg)
{
    for (int id = 1; id <= 4; ++id) {
        if (id > cfg.cameras) {
            m.cameraAssignments().removeCameraFromChannel(id);
            continue;
        }
        m.cameraAssignments().setCameraForChannel(id, QStringLiteral("korvex-test://%1").arg(id), cfg.width, cfg.height, float(cfg.fps));
        const std::shared_ptr<ISource> source = m.cameraAssignments().cameraSourceForChannel(id);
        if (!m.cameraAssignments().isCameraRunningForChannel(id) || !source || source->width() != cfg.width || source->height() != cfg.height)
            return QStringLiteral("virtual camera %1 did not start at %2x%3").arg(id).arg(cfg.width).arg(cfg.height);
    }
    return {};
}

struct RunSettings
{
    int seconds = 10;
    QString takesFolder;
    QQmlEngine *engine = nullptr; // for the window condition
    int cores = 1;
    // ffmpeg's encode of the configuration, measured again under each
    // condition: where it still keeps 1.2x real time, a take must lose nothing.
    FfmpegReference::Setup ffmpeg;
};

// One take of a configuration in a condition, with the cameras already running.
QJsonObject runTake(ApplicationManager &m, const Config &cfg, const QString &condition, const RunSettings &run)
{
    QJsonObject result{{"condition", condition},
                       {"config", cfg.name},
                       {"cameras", cfg.cameras},
                       {"size", QStringLiteral("%1x%2").arg(cfg.width).arg(cfg.height)},
                       {"cameraFps", cfg.fps}};
    applyTakeSettings(m, cfg);
    std::unique_ptr<BusyLoad> busy;
    std::unique_ptr<ProgramWindow> window;
    if (condition == QLatin1String("busy")) {
        busy = std::make_unique<BusyLoad>(run.cores);
        result["busyThreads"] = busy->threadCount();
    } else if (condition == QLatin1String("window")) {
        window = std::make_unique<ProgramWindow>(*run.engine);
        QString error;
        if (!window->show(&error)) {
            result["error"] = error;
            return result;
        }
        applyTakeSettings(m, cfg); // the window hands the stored recording choices over as it loads
    }
    if (const QString wrong = takeSettingsMismatch(m, cfg); !wrong.isEmpty()) {
        result["error"] = QStringLiteral("the take would not record with the bench's settings: %1").arg(wrong);
        return result;
    }
    // What ffmpeg makes of the same work under this condition (the busy
    // threads or the window with its camera views running alongside).
    const FfmpegReference::Figures ffmpegHere = FfmpegReference::measure(run.ffmpeg);
    if (ffmpegHere.error.isEmpty())
        result["ffmpegSpeedUnderCondition"] = ffmpegHere.speed;
    else
        result["ffmpegErrorUnderCondition"] = ffmpegHere.error;

    // The process's CPU less the competing load and the threads that only draw the window.
    const auto drawingCpu = [&] { return window ? ProgramWindow::drawingThreadsCpuSeconds() : 0.0; };
    const auto ownCpu = [&] { return processCpuSeconds() - (busy ? busy->cpuSeconds() : 0.0) - drawingCpu(); };

    // What the process costs without a take (the cameras, the program's
    // timers, and the window's GUI-thread work when it is shown).
    runFor(1000);
    double cpu0 = ownCpu();
    QElapsedTimer clock;
    clock.start();
    runFor(3000);
    const double baselinePerSecond = (ownCpu() - cpu0) / (double(clock.nsecsElapsed()) / 1e9);
    result["loadAverageBefore"] = loadAverage();

    {
        std::lock_guard<std::mutex> guard(takeLog().lock);
        takeLog().presets.clear();
    }
    m.setActiveSessionName(QStringLiteral("%1 %2").arg(cfg.name, condition));
    const int windowFrames0 = window ? window->framesPresented() : 0;
    const double drawing0 = drawingCpu();
    cpu0 = ownCpu();
    clock.restart();
    m.take().startRecording();
    RecordingSession &take = m.take();
    if (!take.isRecording()) {
        result["error"] = QStringLiteral("the take did not start");
        return result;
    }
    runFor(run.seconds * 1000);
    const double recordSeconds = double(clock.nsecsElapsed()) / 1e9;
    const int windowFrames = window ? window->framesPresented() - windowFrames0 : 0;
    QElapsedTimer stopClock;
    stopClock.start();
    m.take().stopRecording();
    const double stopSeconds = double(stopClock.nsecsElapsed()) / 1e9;
    // The stop (draining the queues, completing the files) is the recorder's work too.
    const double spanSeconds = double(clock.nsecsElapsed()) / 1e9;
    const double recorderCpu = ownCpu() - cpu0 - baselinePerSecond * spanSeconds;
    const double drawingPerSecond = (drawingCpu() - drawing0) / spanSeconds;
    busy.reset();
    const bool windowShown = window != nullptr;
    window.reset();
    result["loadAverageAfter"] = loadAverage();

    QStringList presets;
    {
        std::lock_guard<std::mutex> guard(takeLog().lock);
        presets = takeLog().presets;
    }
    presets.removeDuplicates();
    result["preset"] = presets.size() == 1 ? presets.first() : presets.join(QLatin1Char(','));

    const int64_t framesWritten = take.framesWritten();
    QJsonArray cameras;
    int64_t repeated = 0, dropped = 0, pictures = 0;
    bool agree = true;
    const QMap<int, QString> files = take.videoFilePaths();
    for (const QVariant &entry : take.cameraTelemetry()) {
        const QVariantMap counted = entry.toMap();
        const QJsonObject camera =
            CameraFileReport::compare(counted, files.value(counted.value(QStringLiteral("channel")).toInt()), cfg.width,
                                    cfg.height, framesWritten);
        repeated += counted.value(QStringLiteral("repeated")).toLongLong();
        const QJsonObject inFile = camera.value("file").toObject();
        pictures += inFile.value("frames").toInteger() - inFile.value("repeated").toInteger();
        dropped += counted.value(QStringLiteral("dropped")).toLongLong();
        agree = agree && camera.value("agree").toBool();
        cameras.append(camera);
    }
    if (cameras.size() != cfg.cameras) {
        agree = false;
        result["error"] = QStringLiteral("%1 cameras recorded of %2").arg(cameras.size()).arg(cfg.cameras);
    }
    QDir(run.takesFolder).removeRecursively();
    QDir().mkpath(run.takesFolder);

    const int64_t fileFrames = framesWritten * cfg.cameras;
    result["takeSeconds"] = recordSeconds;
    result["framesPerFile"] = qint64(framesWritten);
    result["stopSeconds"] = stopSeconds;
    result["baselineCpuPerSecond"] = baselinePerSecond;
    result["recorderCpuSecondsPerFrame"] = fileFrames > 0 ? recorderCpu / double(fileFrames) : 0.0;
    // Repeats cost the encoder next to nothing: a take that loses frames
    // must not look cheaper, so the comparison counts camera pictures.
    result["cameraPicturesInFiles"] = qint64(pictures);
    result["recorderCpuSecondsPerPicture"] = pictures > 0 ? recorderCpu / double(pictures) : 0.0;
    result["repeated"] = qint64(repeated);
    result["dropped"] = qint64(dropped);
    result["filesAgree"] = agree;
    if (windowShown) {
        result["windowFramesPerSecond"] = windowFrames / recordSeconds;
        result["windowDrawingCpuPerSecond"] = drawingPerSecond;
    }
    result["cameraDetails"] = cameras;
    return result;
}

// Adds the ffmpeg figures, the CPU ratio and the targets to a take's result.
void compareWithFfmpeg(QJsonObject &result, const FfmpegReference::Figures &ffmpeg, const QString &ffmpegPreset)
{
    if (!ffmpeg.error.isEmpty()) {
        result["ffmpegError"] = ffmpeg.error;
        return;
    }
    if (result.value("preset").toString() != ffmpegPreset) {
        result["ffmpegError"] = QStringLiteral("ffmpeg was measured at preset %1, the take recorded at %2")
                                    .arg(ffmpegPreset, result.value("preset").toString());
        return;
    }
    const double ours = result.value("recorderCpuSecondsPerPicture").toDouble();
    const double ratio = ffmpeg.cpuSecondsPerFrame > 0.0 ? ours / ffmpeg.cpuSecondsPerFrame : 0.0;
    result["ffmpegSpeed"] = ffmpeg.speed;
    result["ffmpegCpuSecondsPerFrame"] = ffmpeg.cpuSecondsPerFrame;
    result["ffmpegReadCpuSecondsPerFrame"] = ffmpeg.readCpuSecondsPerFrame;
    result["cpuRatio"] = ratio;
    result["cpuRatioPerFileFrame"] = ffmpeg.cpuSecondsPerFrame > 0.0
        ? result.value("recorderCpuSecondsPerFrame").toDouble() / ffmpeg.cpuSecondsPerFrame
        : 0.0;
    // The loss target follows what ffmpeg manages under the same condition.
    const double speedHere = result.contains("ffmpegSpeedUnderCondition")
        ? result.value("ffmpegSpeedUnderCondition").toDouble()
        : ffmpeg.speed;
    const bool lossTarget = speedHere >= kLossFreeSpeed;
    const bool lossFree = result.value("repeated").toInteger() == 0 && result.value("dropped").toInteger() == 0;
    result["targets"] = QJsonObject{
        {"lossFreeRequired", lossTarget},
        {"lossFree", lossFree},
        {"cpuRatioWithinTarget", ratio <= kCpuRatioTarget},
        {"met", (!lossTarget || lossFree) && ratio <= kCpuRatioTarget && result.value("filesAgree").toBool()},
    };
}

// One row of the closing table: its cells, or the condition, configuration and error.
QStringList tableCells(const QJsonObject &r)
{
    const QString condition = r.value("condition").toString(), config = r.value("config").toString();
    if (r.contains("error"))
        return {condition, config, QStringLiteral("error: ") + r.value("error").toString()};
    QStringList counted, file;
    for (const QJsonValue &c : r.value("cameraDetails").toArray()) {
        const QJsonObject k = c.toObject().value("counted").toObject();
        const QJsonObject f = c.toObject().value("file").toObject();
        counted << QStringLiteral("%1/%2/%3")
                       .arg(k.value("delivered").toInteger())
                       .arg(k.value("repeated").toInteger())
                       .arg(k.value("dropped").toInteger());
        file << QStringLiteral("%1/%2/%3")
                    .arg(f.value("repeated").toInt())
                    .arg(f.value("missing").toInt())
                    .arg(f.value("backwards").toInt());
    }
    const auto number = [&](const char *key, int decimals, const QString &suffix = {}) {
        return r.contains(QLatin1String(key)) ? QString::number(r.value(key).toDouble(), 'f', decimals) + suffix
                                              : QStringLiteral("-");
    };
    QString met = QStringLiteral("-");
    if (r.contains("targets"))
        met = r.value("targets").toObject().value("met").toBool() ? QStringLiteral("yes") : QStringLiteral("NO");
    const QJsonArray load = r.value("loadAverageBefore").toArray();
    return {condition,
            config,
            load.isEmpty() ? QStringLiteral("-") : QString::number(load.first().toDouble(), 'f', 2),
            r.value("preset").toString(),
            counted.join(' '),
            file.join(' '),
            r.value("filesAgree").toBool() ? QStringLiteral("yes") : QStringLiteral("NO"),
            number("stopSeconds", 2),
            number("cpuRatio", 2),
            number("ffmpegSpeed", 2, QStringLiteral("x")),
            number("ffmpegSpeedUnderCondition", 2, QStringLiteral("x")),
            met};
}

// The table after the JSON objects, every line starting with "#".
void printTable(const std::vector<QJsonObject> &results)
{
    std::vector<QStringList> rows{{"condition", "config", "load", "preset", "per camera delivered/repeated/dropped",
                                   "file repeated/missing/backwards", "agree", "stop s", "ratio", "ffmpeg", "ffmpeg here", "met"}};
    for (const QJsonObject &r : results)
        rows.push_back(tableCells(r));
    std::vector<qsizetype> widths;
    for (const QStringList &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (size_t(i) >= widths.size())
                widths.push_back(0);
            widths[size_t(i)] = std::max(widths[size_t(i)], row[i].size());
        }
    }
    std::printf("#\n");
    for (const QStringList &row : rows) {
        QStringList padded;
        for (qsizetype i = 0; i < row.size(); ++i)
            padded << (i + 1 < row.size() ? row[i].leftJustified(widths[size_t(i)]) : row[i]);
        std::printf("# %s\n", qPrintable(padded.join(QStringLiteral("  "))));
    }
    std::fflush(stdout);
}

void print(const QJsonObject &object)
{
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Records takes from the virtual test cameras through the program's "
                                                  "backend and compares them with ffmpeg."));
    args.addOption({"take-seconds", "Length of each take (default 10).", "seconds", "10"});
    args.addOption({"preset", "auto (the take's own choice from the encoder benchmark) or a libx264 preset.",
                    "preset", "auto"});
    args.addOption({"conditions", "Comma-separated: quiet, busy, window (default: all three).", "list",
                    kConditions.join(',')});
    args.addOption({"home", "Folder for the program's settings (and so its stored encoder benchmark) and data; "
                            "default: a fresh temporary folder.",
                    "folder"});
    args.addHelpOption();
    args.addPositionalArgument("configuration",
                               "1x1080p30, 2x1080p30, 2x720p30, 4x720p30 (the default set), 4x1080p30.",
                               "[configuration...]");
    if (!args.parse(arguments)) {
        std::fprintf(stderr, "%s\n", qPrintable(args.errorText()));
        return 2;
    }
    if (args.isSet("help")) {
        std::printf("%s", qPrintable(args.helpText()));
        return 0;
    }
    QStringList wanted = args.positionalArguments();
    int seconds = std::max(1, args.value("take-seconds").toInt());
    if (!wanted.isEmpty()) {
        bool numeric = false;
        const int first = wanted.first().toInt(&numeric);
        if (numeric) {
            seconds = std::max(1, first);
            wanted.removeFirst();
        }
    }
    std::vector<Config> configs;
    for (const Config &cfg : kConfigs) {
        if (wanted.isEmpty() ? cfg.byDefault : wanted.contains(QLatin1String(cfg.name)))
            configs.push_back(cfg);
    }
    for (const QString &name : wanted) {
        if (std::none_of(std::begin(kConfigs), std::end(kConfigs), [&](const Config &c) { return name == c.name; })) {
            std::fprintf(stderr, "unknown configuration %s\n", qPrintable(name));
            return 2;
        }
    }
    QStringList conditions;
    for (const QString &c : args.value("conditions").split(',', Qt::SkipEmptyParts)) {
        if (!kConditions.contains(c.trimmed())) {
            std::fprintf(stderr, "unknown condition %s (quiet, busy, window)\n", qPrintable(c));
            return 2;
        }
        conditions << c.trimmed();
    }
    const QString presetChoice = args.value("preset");

    // The program's settings, data and the takes live in a folder of the
    // bench's own, so the operator's stored choices cannot change what is
    // measured and nothing of theirs is touched.
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/korvex-bench-recorder-XXXXXX"));
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder: %s\n", qPrintable(work.errorString()));
        return 1;
    }
    const QString home = args.isSet("home") ? QDir(args.value("home")).absolutePath() : work.filePath("home");
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + "/.cache"));
    qputenv("KORVEX_TEST_CAMERAS", "4");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = work.filePath("runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }

    // The window condition needs an X display: the one given, or an Xvfb of our own.
    XvfbDisplay xvfb;
    if (conditions.contains(QLatin1String("window"))) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            QString error;
            if (!xvfb.start(QStringLiteral("1920x1080x24"), work.filePath("xvfb.log"), &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            qputenv("DISPLAY", xvfb.display().toLocal8Bit());
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "xcb");
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    qInstallMessageHandler(logMessage);

    ApplicationManager &manager = ApplicationManager::instance();
    InputChannelsModel &channels = prepareProgramBackend(manager);
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("ChannelsModel"), &channels);
    engine.addImportPath(QStringLiteral("qrc:/"));
    manager.take().setPerfLogFilePath(QDir(home).filePath("perf_log.csv"));

    // As at the program's start: the camera scan and the encoder list.
    manager.runInitialization();
    waitUntil([&] { return manager.cameraAssignments().getAvailableCameras().size() == 4; }, 10000);
    if (!waitUntil([&] { return !manager.hardware().isProbing() && !manager.hardware().options().empty(); }, 120000)) {
        std::fprintf(stderr, "the encoder probe found no encoder\n");
        return 1;
    }
    if (presetChoice == QLatin1String("auto")) {
        // The take chooses from the benchmark: the stored result of this
        // machine (with --home) or one measured now, as at a first start.
        manager.hardware().setAutomaticBenchmark(true);
        waitUntil([&] { return !manager.hardware().isBenchmarking(); }, 30 * 60 * 1000);
        if (!EncoderBenchmark::hasResult(manager.hardware().benchmarkResults(), 0)) {
            std::fprintf(stderr, "the encoder benchmark gave no result for software H.264\n");
            return 1;
        }
    } else {
        manager.hardware().setFixedSpeedPreset(presetChoice.toStdString());
    }

    RunSettings run;
    run.seconds = seconds;
    run.takesFolder = work.filePath("takes");
    run.engine = &engine;
    run.cores = std::max(1, int(sysconf(_SC_NPROCESSORS_ONLN)));
    QDir().mkpath(run.takesFolder);
    manager.recordingSettings().setRecordingPath(run.takesFolder);
    const QString ffmpegFolder = work.filePath("ffmpeg");
    QDir().mkpath(ffmpegFolder);

    QJsonArray configNames;
    for (const Config &cfg : configs)
        configNames.append(cfg.name);
    print({{"run", "start"},
           {"machine",
            QJsonObject{{"cpu", CpuModel::current()},
                        {"cores", run.cores},
                        {"memoryGB", double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE)) / 1e9}}},
           {"loadAverage", loadAverage()},
           {"takeSeconds", seconds},
           {"presetChoice", presetChoice},
           {"benchmark", manager.hardware().benchmarkSummary()},
           {"conditions", QJsonArray::fromStringList(conditions)},
           {"configurations", configNames},
           {"platform", QGuiApplication::platformName()},
           {"display", qEnvironmentVariable("DISPLAY")}});

    std::vector<QJsonObject> results;
    for (const Config &cfg : configs) {
        // ffmpeg first, alone, at the preset the take will choose.
        const std::vector<StreamLoad> streams(size_t(cfg.cameras), StreamLoad{cfg.width, cfg.height, double(cfg.fps)});
        const QString preset = QString::fromStdString(manager.hardware().speedPresetFor(0, streams));
        FfmpegReference::Setup setup;
        setup.cameras = cfg.cameras;
        setup.width = cfg.width;
        setup.height = cfg.height;
        setup.fps = cfg.fps;
        setup.frames = seconds * cfg.fps;
        setup.preset = preset.toStdString();
        setup.bitrateKbps = kBitrateKbps;
        setup.gopFrames = kKeyframeSeconds * cfg.fps;
        setup.bFrames = kBFrames;
        setup.outputFolder = ffmpegFolder;
        const FfmpegReference::Figures ffmpeg = FfmpegReference::measure(setup);
        run.ffmpeg = setup;

        const QString cameraError = assignCameras(manager, cfg);
        for (const QString &condition : conditions) {
            QJsonObject result;
            if (!cameraError.isEmpty()) {
                result = {{"condition", condition}, {"config", cfg.name}, {"error", cameraError}};
            } else {
                result = runTake(manager, cfg, condition, run);
                if (!result.contains("error"))
                    compareWithFfmpeg(result, ffmpeg, preset);
            }
            print(result);
            results.push_back(result);
        }
        for (int id = 1; id <= 4; ++id)
            manager.cameraAssignments().removeCameraFromChannel(id);
    }

    print({{"run", "end"}, {"loadAverage", loadAverage()}});
    printTable(results);

    AudioSystem::shutdown();
    return 0;
}
