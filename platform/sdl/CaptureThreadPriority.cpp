#include "platform/ThreadPriority.h"

#include <SDL2/SDL.h>

#include <unistd.h>

namespace ThreadPriority {

Raise raiseCurrentThreadForCapture()
{
    // SDL tries setpriority() first and asks RealtimeKit over D-Bus when the
    // user may not lower a nice value, as on an ordinary desktop login.
    if (SDL_LinuxSetThreadPriority(Sint64(gettid()), kCaptureNice) == 0)
        return {true, {}};
    const char *error = SDL_GetError();
    return {false, (error && *error) ? error : "the system refused a higher priority"};
}

} // namespace ThreadPriority
