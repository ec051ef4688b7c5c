#pragma once

#include "encoding/EncoderBenchmark.h"
#include "encoding/EncoderCatalog.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

// One pass of the encoder benchmark on a thread of its own, at the lowest
// priority the platform grants (the encoders it starts inherit it), so the
// operator's interface never waits for it. Each job measures one encoder at
// one preset. A take pauses the run: the measurement under way is interrupted
// and repeated once the run resumes, so no figure is taken while a take
// competes for the processor. Destruction interrupts the measurement under
// way and returns once the thread has ended, without measuring the rest.
//
// Threads: the constructor, pause, resume, isParked and the destructor are
// called on one thread (the GUI thread). The run's thread calls measure, one
// job at a time, and finished once, with every job's result, when the last
// one is in; never after a stop. m_lock guards m_state, m_parked and
// m_interrupt (the stop source of the measurement under way); measure and
// finished are called without it.
class BenchmarkRun
{
public:
    struct Job
    {
        int optionIndex = -1;
        EncoderOption option;
        std::string preset;
    };
    // Measures one encoder at one preset; may give up early (returning
    // anything) once interrupt is requested.
    using Measure = std::function<double(const EncoderOption &, const std::string &preset, std::stop_token interrupt)>;
    using Finished = std::function<void(std::vector<EncoderBenchmark::Result>)>;

    // What a benchmark of the list measures: libx264 at three presets, other
    // software encoders at two, each hardware encoder once (preset "").
    static std::vector<Job> jobsFor(const std::vector<EncoderOption> &options);

    // Starts the thread at once; with paused it waits for resume() before the
    // first measurement.
    BenchmarkRun(std::vector<Job> jobs, Measure measure, Finished finished, bool paused);
    ~BenchmarkRun();
    BenchmarkRun(const BenchmarkRun &) = delete;
    BenchmarkRun &operator=(const BenchmarkRun &) = delete;

    void pause();
    void resume();
    // True once the thread has stopped measuring for a pause and waits.
    bool isParked() const;

private:
    enum class State { Running, Paused, Stopping };
    void run();

    const std::vector<Job> m_jobs;
    const Measure m_measure;
    const Finished m_finished;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    State m_state;
    bool m_parked = false;
    std::stop_source m_interrupt;
    std::thread m_thread;
};
