#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace ThreadPriority {

bool lowerCurrentThread()
{
    // On Linux the nice value belongs to the thread (the task), so
    // PRIO_PROCESS with the thread's id changes this thread alone.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19) == 0;
}

} // namespace ThreadPriority
