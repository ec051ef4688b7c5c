#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <pthread.h>
#include <thread>
#include <vector>

// Competing load for a recorder benchmark: busy-loop threads at normal
// priority (one per processor core), from construction until stop() or
// destruction.
// Threads: construction, cpuSeconds(), stop() and destruction on one thread
// (the bench's); each busy thread only spins until m_stop is set and, as it
// ends, stores its own CPU time in its slot of m_finalCpu (read after the join).
class BusyLoad
{
public:
    explicit BusyLoad(int threads);
    ~BusyLoad();
    BusyLoad(const BusyLoad &) = delete;
    BusyLoad &operator=(const BusyLoad &) = delete;

    int threadCount() const { return int(m_threads.size()); }
    // CPU seconds the busy threads have used so far (after stop(): in all).
    double cpuSeconds() const;
    void stop();

private:
    void spin(size_t slot);

    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_sink{0}; // the spinning's result, so it is not optimised away
    std::vector<std::thread> m_threads;
    std::vector<pthread_t> m_handles;
    std::unique_ptr<std::atomic<double>[]> m_finalCpu;
    bool m_stopped = false;
};
