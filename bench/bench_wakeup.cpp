// How late a camera's capture thread wakes on this machine when nothing of
// the program runs: a thread raised as the capture threads are sleeps until
// each frame of a 30 fps clock falls due and measures how late it woke. A
// camera keeps 4 frames in its driver's ring, so a wake-up later than 4
// frame periods (133 ms at 30 fps) loses a frame whatever the program does;
// this tells such a machine (a virtual machine whose processors the host
// pauses) from a fault of the recorder.
//
// bench_wakeup [seconds] (default 60); one JSON object on stdout.

#include "platform/SteadyClock.h"
#include "platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 60;
    constexpr double kFps = 30.0;
    constexpr int kRingFrames = 4;
    const int64_t periodNs = int64_t(1e9 / kFps);

    QJsonObject result{{"bench", "wakeup"}, {"seconds", seconds}, {"fps", kFps}};
    std::thread sleeper([&] {
        const ThreadPriority::Raise raise = ThreadPriority::raiseCurrentThreadForCapture();
        result["raised"] = raise.raised;
        const int64_t startNs = steadyNowNs();
        const int64_t frames = int64_t(seconds * kFps);
        int64_t worstNs = 0;
        int over1 = 0, over2 = 0, overRing = 0;
        QJsonArray lateWakeups; // [seconds into the run, milliseconds late] beyond 2 frame periods
        for (int64_t n = 1; n <= frames; ++n) {
            const int64_t dueNs = startNs + n * periodNs;
            std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(dueNs)));
            const int64_t lateNs = steadyNowNs() - dueNs;
            worstNs = std::max(worstNs, lateNs);
            over1 += lateNs > periodNs;
            over2 += lateNs > 2 * periodNs;
            overRing += lateNs > kRingFrames * periodNs;
            if (lateNs > 2 * periodNs && lateWakeups.size() < 64)
                lateWakeups.append(QJsonArray{double(dueNs - startNs) / 1e9, double(lateNs) / 1e6});
        }
        result["wakeups"] = qint64(frames);
        result["worstMs"] = double(worstNs) / 1e6;
        result["laterThan1Frame"] = over1;
        result["laterThan2Frames"] = over2;
        result["laterThanTheRing"] = overRing;
        result["lateWakeups"] = lateWakeups;
    });
    sleeper.join();
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
