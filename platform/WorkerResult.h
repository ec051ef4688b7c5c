#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

// Hands the result of a worker thread to the thread that waits for it. The
// worker leaves its result under a lock of ours and makes no Qt call; the
// waiting thread looks for it on a short timer of its own while a result is
// expected and delivers it there. Nothing of ours crosses threads through
// Qt's posted-event queue, whose locks a thread checker cannot see, so the
// checker sees every step of the hand-over (the lock, then our timer).
//
// Threads: the constructor, expect(), cancel(), isExpecting() and the
// destructor are called on the waiting thread, which runs an event loop;
// deliver is called there. post() is called on any worker thread. m_lock
// guards m_result only; deliver runs without it, so it may call expect() or
// start the next worker.
template<typename T>
class WorkerResult
{
public:
    // How often the waiting thread looks for a result while one is expected:
    // short enough for a status line, long enough to cost nothing.
    static constexpr std::chrono::milliseconds kPollInterval{20};

    explicit WorkerResult(std::function<void(T)> deliver)
        : m_deliver(std::move(deliver))
    {
        m_poll.setInterval(kPollInterval);
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this] { deliverPosted(); });
    }
    WorkerResult(const WorkerResult &) = delete;
    WorkerResult &operator=(const WorkerResult &) = delete;

    // Waiting thread: a worker will post a result; look for it until one has
    // been delivered.
    void expect()
    {
        if (!m_poll.isActive())
            m_poll.start();
    }

    // Waiting thread, once every worker that could post has ended: nothing
    // more is expected and a result not yet delivered is dropped.
    void cancel()
    {
        m_poll.stop();
        std::lock_guard lock(m_lock);
        m_result.reset();
    }

    bool isExpecting() const { return m_poll.isActive(); }

    // Worker thread: keeps result, replacing one not yet delivered.
    void post(T result)
    {
        std::lock_guard lock(m_lock);
        m_result = std::move(result);
    }

private:
    void deliverPosted()
    {
        std::optional<T> result;
        {
            std::lock_guard lock(m_lock);
            result.swap(m_result);
        }
        if (!result)
            return;
        m_poll.stop();
        m_deliver(std::move(*result));
    }

    const std::function<void(T)> m_deliver;
    QTimer m_poll; // lives on the waiting thread
    std::mutex m_lock;
    std::optional<T> m_result;
};
