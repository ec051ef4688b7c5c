#pragma once

#include <string>

// What every camera's capture thread does first: name itself for debuggers
// and profilers, and ask for a priority above the program's other threads so
// a busy machine wakes it in time to empty the driver's buffers. A refusal is
// logged once per process, not per camera.
void enterCaptureThread(const std::string &name);
