/*
 * Starts the requested number of threads at construction, each running an xorshift loop until
 * stop() raises m_stop, and stop() then joins them. cpuSeconds() reads each running thread's CPU
 * clock through its saved pthread handle. Once the threads are joined those handles can no longer
 * be queried, so it sums the CPU time each thread stored for itself just before ending.
 */
#include "BusyLoad.h"

#include <algorithm>
#include <ctime>

namespace {

double clockSeconds(clockid_t clock)
{
    timespec ts{};
    if (clock_gettime(clock, &ts) != 0)
        return 0.0;
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

// A negative count gives a zero-length array and the loop below never runs, so the object holds no
// threads.
BusyLoad::BusyLoad(int threads) : m_finalCpu(new std::atomic<double>[size_t(std::max(0, threads))])
{
    for (int i = 0; i < threads; ++i) {
        m_finalCpu[size_t(i)] = 0.0;
        m_threads.emplace_back(&BusyLoad::spin, this, size_t(i));
        // The native handle is saved while the thread runs because cpuSeconds() needs it to find
        // the thread's CPU clock.
        m_handles.push_back(m_threads.back().native_handle());
    }
}

BusyLoad::~BusyLoad()
{
    stop();
}

void BusyLoad::spin(size_t slot)
{
    pthread_setname_np(pthread_self(), "korvex-busy");
    // Integer work the compiler cannot drop: the result is published at the end.
    uint64_t state = 0x9E3779B97F4A7C15ull + slot;
    while (!m_stop.load(std::memory_order_relaxed)) {
        for (int i = 0; i < 100000; ++i) {
            // The xorshift64 steps use shifts 13, 7 and 17. With 100000 of them between checks of
            // m_stop, the flag costs little, yet stop() waits at most one batch.
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
        }
    }
    m_sink.fetch_xor(state, std::memory_order_relaxed);
    // Each thread writes its own CPU time as it ends. The join in stop() makes the value visible
    // to cpuSeconds().
    m_finalCpu[slot] = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double BusyLoad::cpuSeconds() const
{
    double total = 0.0;
    for (size_t i = 0; i < m_handles.size(); ++i) {
        // After stop() the stored values are used, because the joined threads' clocks can no
        // longer be read.
        if (m_stopped) {
            total += m_finalCpu[i];
            continue;
        }
        clockid_t clock{};
        if (pthread_getcpuclockid(m_handles[i], &clock) == 0)
            total += clockSeconds(clock);
    }
    return total;
}

void BusyLoad::stop()
{
    // A second call returns at once, so the destructor after an explicit stop() does not join the
    // threads again.
    if (m_stopped)
        return;
    m_stop = true;
    for (std::thread &thread : m_threads)
        thread.join();
    m_stopped = true;
}
