#include "capture/CaptureThread.h"

#include "platform/ThreadPriority.h"

#include <QDebug>
#include <QString>

#include <atomic>
#include <pthread.h>

// Prepares the calling capture thread: it names the thread, keeping at most 15 characters, and
// raises its priority, logging only the first refusal in the process.
void enterCaptureThread(const std::string &name)
{
    // Linux keeps at most 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    const ThreadPriority::Raise raise = ThreadPriority::raiseCurrentThreadForCapture();
    // This flag is shared by every camera. exchange() lets exactly one refusing thread log, even
    // when several start at once.
    static std::atomic<bool> refusalLogged{false};
    if (!raise.raised && !refusalLogged.exchange(true))
        qInfo().noquote() << "[Capture] Camera threads run at normal priority:"
                          << QString::fromStdString(raise.refusal)
                          << "- on a busy machine a camera may lose frames its driver could not keep";
}
