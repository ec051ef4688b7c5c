/*
 * Sums the CPU time of this process's live threads whose names start with any given prefix. It
 * reads each thread's stat file under /proc/self/task and skips a thread that ended between the
 * listing and the open.
 */
#include "ThreadCpu.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <unistd.h>

namespace ThreadCpu {

double secondsOfThreadsNamed(const QStringList &prefixes)
{
    // Stat fields count clock ticks, so dividing by ticks per second gives seconds: 250 ticks at
    // 100 per second is 2.5 s.
    const double tick = double(sysconf(_SC_CLK_TCK));
    double total = 0.0;
    for (const QString &tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        const QString line = QString::fromLatin1(stat.readAll());
        // The name may itself contain parentheses or spaces, so the last ')' is taken as its end
        // and the fields are split only after it.
        const qsizetype open = line.indexOf(QLatin1Char('(')), close = line.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            continue;
        const QString name = line.mid(open + 1, close - open - 1);
        if (std::none_of(prefixes.cbegin(), prefixes.cend(), [&](const QString &p) { return name.startsWith(p); }))
            continue;
        // After the name: state, then utime and stime as the 12th and 13th fields.
        const QStringList fields = line.mid(close + 2).split(QLatin1Char(' '));
        // A missing field reads as an empty string and converts to 0, so a short line adds
        // nothing.
        total += (fields.value(11).toDouble() + fields.value(12).toDouble()) / tick;
    }
    return total;
}

} // namespace ThreadCpu
