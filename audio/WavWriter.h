#pragma once

#include "audio/BroadcastWav.h"

#include <array>
#include <bit>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

// Writes one PCM WAV file of 16-bit samples from float blocks: the RIFF
// header (format chunk, the Broadcast WAV chunks when labels were given, then
// the data chunk) and the samples. Without labels the header is the plain
// 44 bytes.
//
// Kept safe against a killed take: the header is rewritten with the sizes so
// far (and the file flushed to disk) after every second of audio, so a file
// cut short plays up to its last second. Long takes: sizes are counted in 64
// bits; once the data no longer fits the 32-bit fields, both the RIFF and the
// data size are written as 0xFFFFFFFF, which WAV readers take as "data runs
// to the end of the file", and every sample is still written.
// The labelled chunks sit before the data and keep their size, so the
// refresh rewrites them with the sizes unchanged.
//
// A failed write (the disk is full, an I/O error) ends the writing: the file
// keeps the whole frames that reached it, its header states exactly those,
// later blocks are ignored and writeError() says why.
//
// Threads: one thread at a time. The GUI thread opens the file; during a
// take the take's audio writer thread (TakeAudioWriter) then does every
// write, header refresh, cut and the close, handed over by that thread's
// start and join (a file handed over but never started is closed by the
// GUI thread). isOpen is atomic so another thread may ask.
class WavWriter
{
public:
    static constexpr int kHeaderBytes = 44;
    // Largest data size the 32-bit fields of the plain header can state
    // (RIFF size = data + 36); a labelled file's chunks take from it.
    static constexpr uint64_t kMaxStatedDataBytes = 0xFFFFFFFFull - 36;

    WavWriter() = default;
    virtual ~WavWriter();
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    // Before open(): makes the file a Broadcast WAV (bext and iXML chunks)
    // carrying these labels.
    void setBroadcastLabels(const BroadcastWavLabels &labels);

    // Creates (truncates) the file and writes an empty header; false when the
    // file cannot be created.
    bool open(const std::string &path, int sampleRate, int channels);
    // Converts to 16-bit (x * 32767, limited, truncated) and appends; false
    // when the file is not open, or the write failed (now or before).
    bool writeSamples(const std::vector<float> &samples);
    // Cuts the data back to its first `samples` samples (nothing when it
    // holds no more) and states the new size in the header.
    void truncateTo(uint64_t samples);
    // Rewrites the header with the final sizes and closes; a second call
    // does nothing.
    void close();

    bool isOpen() const { return m_isOpen.load(); }
    const std::string &path() const { return m_path; }
    uint64_t samplesWritten() const { return m_samplesWritten; }
    // Why writing failed ("No space left on device"); empty while every write
    // succeeded. On the thread that writes.
    const std::string &writeError() const { return m_writeError; }

    // Bytes before the first sample of the file being written.
    uint64_t headerBytes() const { return kHeaderBytes + m_chunks.size(); }

    static std::array<uint8_t, kHeaderBytes> header(uint64_t dataBytes, int sampleRate, int channels);
    // The header with `chunks` (whole chunks, even sizes) between the format
    // and the data chunk; sizes that do not fit 32 bits are 0xFFFFFFFF.
    static std::vector<uint8_t> header(uint64_t dataBytes, int sampleRate, int channels,
                                       const std::vector<uint8_t> &chunks);

protected:
    // Samples written so far; protected so a long take can be simulated.
    uint64_t m_samplesWritten = 0;

private:
    void rewriteHeader();
    void fail(int error, uint64_t attempted);

    std::FILE *m_file = nullptr;
    std::string m_path;
    int m_sampleRate = 48000;
    int m_channels = 2;
    uint64_t m_samplesSinceRefresh = 0;
    std::vector<int16_t> m_pcm; // reused conversion buffer
    std::optional<BroadcastWavLabels> m_labels;
    std::vector<uint8_t> m_chunks; // the Broadcast WAV chunks of this file
    std::atomic<bool> m_isOpen{false};
    std::string m_writeError;
};
