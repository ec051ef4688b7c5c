#pragma once

#include <QStringList>

// CPU time of this process's threads, told apart by their names
// (/proc/self/task). Threads that have ended are no longer counted.
namespace ThreadCpu {

// CPU seconds of the live threads whose names start with one of `prefixes`.
double secondsOfThreadsNamed(const QStringList &prefixes);

} // namespace ThreadCpu
