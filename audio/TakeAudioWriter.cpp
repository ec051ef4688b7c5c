/*
 * Writes a take's WAV files on a worker thread. Files are registered by key before start().
 * write() and truncate() then queue blocks under m_lock, and run() pops them one at a time and
 * applies each to its file with the lock released. finish() sets m_finishing, so the worker drains
 * the queue, closes its files and exits, and then joins it. waitUntilWritten() waits on m_drained
 * until the queue is empty and no popped block is still being written.
 */
#include "audio/TakeAudioWriter.h"

#include "audio/WavWriter.h"

TakeAudioWriter::~TakeAudioWriter()
{
    finish();
}

void TakeAudioWriter::addFile(int key, std::unique_ptr<WavWriter> writer)
{
    // Files are only added while no worker runs, because run() looks files up without the lock; a
    // repeated key replaces the earlier writer.
    if (isRunning() || !writer)
        return;
    m_files[key] = std::move(writer);
}

void TakeAudioWriter::start()
{
    if (isRunning())
        return;
    {
        std::lock_guard lock(m_lock);
        // Clears the flag a previous finish() left set; otherwise the new worker would exit at its
        // first empty queue.
        m_finishing = false;
    }
    m_thread = std::thread([this] { run(); });
}

void TakeAudioWriter::write(int key, const std::vector<float> &samples)
{
    if (samples.empty())
        return;
    enqueue(Block{key, samples, -1});
}

void TakeAudioWriter::write(int key, std::vector<float> &&samples)
{
    if (samples.empty())
        return;
    enqueue(Block{key, std::move(samples), -1});
}

void TakeAudioWriter::truncate(int key, uint64_t samples)
{
    // A truncation travels through the same queue, so it follows every block queued before it; a
    // truncateTo of -1 marks a data block.
    enqueue(Block{key, {}, int64_t(samples)});
}

void TakeAudioWriter::enqueue(Block block)
{
    // Blocks arriving before start(), after finish(), or for an unregistered key are dropped
    // without notice.
    if (!isRunning() || !hasFile(block.key))
        return;
    {
        std::lock_guard lock(m_lock);
        if (m_finishing)
            return;
        m_queue.push_back(std::move(block));
    }
    m_wake.notify_one();
}

void TakeAudioWriter::finish()
{
    if (!isRunning()) {
        // Files handed over but never started still get their headers closed.
        for (auto &[key, writer] : m_files)
            writer->close();
        m_files.clear();
        return;
    }
    {
        std::lock_guard lock(m_lock);
        m_finishing = true;
    }
    m_wake.notify_one();
    m_thread.join();
    m_files.clear();
}

void TakeAudioWriter::waitUntilWritten()
{
    std::unique_lock lock(m_lock);
    m_drained.wait(lock, [this] { return (m_queue.empty() && !m_busy) || !isRunning(); });
}

std::string TakeAudioWriter::failure() const
{
    std::lock_guard lock(m_lock);
    return m_failure;
}

size_t TakeAudioWriter::queuedBlocks() const
{
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

void TakeAudioWriter::run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        // After finish() the worker keeps taking blocks until the queue is empty, so every queued
        // block is written before the files close.
        m_wake.wait(lock, [this] { return !m_queue.empty() || m_finishing; });
        if (m_queue.empty()) // finishing and nothing left
            break;
        Block block = std::move(m_queue.front());
        m_queue.pop_front();
        // m_busy keeps waitUntilWritten() waiting while a popped block is written with the lock
        // released.
        m_busy = true;
        lock.unlock();
        WavWriter &file = *m_files.at(block.key);
        std::string failed;
        if (block.truncateTo >= 0) {
            file.truncateTo(uint64_t(block.truncateTo));
        } else if (file.writeSamples(block.samples)) {
            // The count assumes 2 bytes per sample on disk, matching the 16-bit data.
            m_bytesWritten.fetch_add(block.samples.size() * sizeof(int16_t), std::memory_order_relaxed);
        } else if (!file.writeError().empty()) {
            failed = file.path() + ": " + file.writeError();
        }
        lock.lock();
        // Only the first failure is kept. A failed write with no error text leaves no failure.
        if (!failed.empty() && m_failure.empty())
            m_failure = failed;
        m_busy = false;
        if (m_queue.empty())
            m_drained.notify_all();
    }
    lock.unlock();
    // Files are closed with the lock released, and waiters are woken once more after closing.
    for (auto &[key, writer] : m_files)
        writer->close();
    lock.lock();
    m_drained.notify_all();
}
