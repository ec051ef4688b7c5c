/*
 * Launches an Xvfb server as a child process and stops that child on destruction. start() forks,
 * and the child sends its output to the log file and execs Xvfb, which picks a free display number
 * and writes it to a pipe. The parent reads that number and records ":N". The destructor sends
 * SIGTERM and waits for the child whenever a fork succeeded.
 */
#include "XvfbDisplay.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

XvfbDisplay::~XvfbDisplay()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

bool XvfbDisplay::start(const QString &screen, const QString &logFile, QString *error)
{
    int fds[2];
    if (pipe(fds) != 0) {
        *error = QStringLiteral("cannot create a pipe for Xvfb: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    const QByteArray screenArg = screen.toLocal8Bit();
    const QByteArray log = logFile.toLocal8Bit();
    // The pipe's write end is inherited across fork and exec, and Xvfb is given its descriptor
    // number through -displayfd.
    const QByteArray fdArg = QByteArray::number(fds[1]);
    // This is taken before the fork so the child can notice a parent that died before
    // PR_SET_PDEATHSIG took effect: getppid() then no longer matches.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        *error = QStringLiteral("cannot start Xvfb: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // The server must not outlive the bench.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        close(fds[0]);
        // If the log cannot be opened, the server keeps the inherited stdout and stderr.
        const int out = open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
        execlp("Xvfb", "Xvfb", "-displayfd", fdArg.constData(), "-screen", "0", screenArg.constData(), "-nolisten",
               "tcp", static_cast<char *>(nullptr));
        // This is reached only when execlp fails, for example when Xvfb is not on PATH.
        _exit(127);
    }
    // The parent drops its copy of the write end so read() returns 0 as soon as the child exits,
    // instead of the loop waiting out the poll timeout.
    close(fds[1]);
    m_pid = pid;

    // Xvfb writes the display number and a newline once it accepts clients.
    QByteArray number;
    pollfd readable{fds[0], POLLIN, 0};
    // The loop reads until a newline arrives. Each poll waits up to ten seconds, so a silent
    // server fails start() after ten seconds without output.
    while (!number.endsWith('\n') && poll(&readable, 1, 10000) > 0) {
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, int(n));
    }
    close(fds[0]);
    bool ok = false;
    // For example, "1\n" gives display ":1". An empty or non-numeric reply fails, but m_pid stays
    // set, so the destructor still stops the child.
    const int displayNumber = number.trimmed().toInt(&ok);
    if (!ok) {
        *error = QStringLiteral("Xvfb named no display (is it installed? its output is in %1)").arg(logFile);
        return false;
    }
    m_display = QStringLiteral(":%1").arg(displayNumber);
    return true;
}
