/*
 * jobsFor expands encoder options into jobs. The constructor starts run(), which measures the jobs
 * in order. Before each job it waits while paused and gives that job a fresh stop source. pause()
 * and the destructor request a stop on that source.
 */
#include "encoding/BenchmarkRun.h"

#include "platform/ThreadPriority.h"

#include <QDebug>

std::vector<BenchmarkRun::Job> BenchmarkRun::jobsFor(const std::vector<EncoderOption> &options)
{
    std::vector<Job> jobs;
    for (size_t i = 0; i < options.size(); ++i) {
        // Hardware encoders get one job with an empty preset. libx264 plus one hardware encoder
        // gives four jobs.
        std::vector<std::string> presets{""};
        if (options[i].encoderName == "libx264")
            presets = {"veryfast", "superfast", "ultrafast"};
        else if (options[i].software)
            presets = {"veryfast", "ultrafast"};
        for (const std::string &preset : presets)
            jobs.push_back({int(i), options[i], preset});
    }
    return jobs;
}

BenchmarkRun::BenchmarkRun(std::vector<Job> jobs, Measure measure, Finished finished, bool paused)
    : m_jobs(std::move(jobs)), m_measure(std::move(measure)), m_finished(std::move(finished)),
      m_state(paused ? State::Paused : State::Running)
{
    m_thread = std::thread([this] { run(); });
}

BenchmarkRun::~BenchmarkRun()
{
    {
        std::lock_guard lock(m_lock);
        m_state = State::Stopping;
        // Requested under the lock, so run() cannot swap in a fresh source between the state
        // change and the request.
        m_interrupt.request_stop();
    }
    m_changed.notify_all();
    m_thread.join();
}

void BenchmarkRun::pause()
{
    std::lock_guard lock(m_lock);
    if (m_state != State::Running)
        return;
    m_state = State::Paused;
    // Cuts the current measurement short; run() sees the request and repeats the job.
    m_interrupt.request_stop();
}

void BenchmarkRun::resume()
{
    {
        std::lock_guard lock(m_lock);
        if (m_state != State::Paused)
            return;
        m_state = State::Running;
    }
    m_changed.notify_all();
}

bool BenchmarkRun::isParked() const
{
    std::lock_guard lock(m_lock);
    return m_parked;
}

void BenchmarkRun::run()
{
    if (!ThreadPriority::lowerCurrentThread())
        qDebug() << "[ApplicationManager] Benchmark runs at normal priority: the platform refused a lower one";
    std::vector<EncoderBenchmark::Result> results;
    size_t next = 0;
    while (next < m_jobs.size()) {
        std::stop_token interrupt;
        {
            std::unique_lock lock(m_lock);
            // m_parked is true only while the thread waits out a pause.
            m_parked = m_state == State::Paused;
            m_changed.wait(lock, [this] { return m_state != State::Paused; });
            m_parked = false;
            if (m_state == State::Stopping)
                return;
            // A new source for each job, because a stop_source stays requested once requested.
            m_interrupt = std::stop_source();
            interrupt = m_interrupt.get_token();
        }
        const Job &job = m_jobs[next];
        const double fps = m_measure(job.option, job.preset, interrupt);
        // A measurement a take or the stop cut into is no fair figure: it is
        // taken again once the run goes on.
        if (interrupt.stop_requested())
            continue;
        results.push_back({job.optionIndex, job.preset, fps});
        ++next;
    }
    // Reached only when every job has a result; the Stopping path returns before this.
    m_finished(std::move(results));
}
