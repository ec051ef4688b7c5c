#pragma once

#include <QString>

#include <sys/types.h>

// An Xvfb server started by this program on a free display number (Xvfb picks
// it and reports it through -displayfd). The server is stopped, by its own
// process id, on destruction, and ends with this program if it dies first.
// Call start() before any thread is running (it forks).
class XvfbDisplay
{
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // Starts Xvfb with one screen of `screen` ("1920x1080x24"), its output in
    // logFile. False, with the reason in *error, when it does not start or
    // names no display within ten seconds.
    bool start(const QString &screen, const QString &logFile, QString *error);
    // ":N" once started.
    QString display() const { return m_display; }

private:
    pid_t m_pid = -1;
    QString m_display;
};
