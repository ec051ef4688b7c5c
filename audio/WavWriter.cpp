#include "audio/WavWriter.h"

#include "audio/AudioFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {
void put16(uint8_t *at, uint32_t v)
{
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

void put32(uint8_t *at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

// False when the data could not be written out.
bool syncToDisk(std::FILE *file)
{
    if (std::fflush(file) != 0)
        return false;
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

int64_t fileSize(std::FILE *file)
{
#ifdef _WIN32
    return _filelengthi64(_fileno(file));
#else
    const off_t end = lseek(fileno(file), 0, SEEK_END);
    return end < 0 ? -1 : int64_t(end);
#endif
}
} // namespace

WavWriter::~WavWriter()
{
    close();
}

std::array<uint8_t, WavWriter::kHeaderBytes> WavWriter::header(uint64_t dataBytes, int sampleRate, int channels)
{
    const std::vector<uint8_t> bytes = header(dataBytes, sampleRate, channels, {});
    std::array<uint8_t, kHeaderBytes> h{};
    std::memcpy(h.data(), bytes.data(), h.size());
    return h;
}

std::vector<uint8_t> WavWriter::header(uint64_t dataBytes, int sampleRate, int channels,
                                       const std::vector<uint8_t> &chunks)
{
    const uint64_t headerSize = kHeaderBytes + chunks.size();
    // RIFF size = the file minus the 8 bytes of "RIFF" and the size itself.
    const bool fits = dataBytes + headerSize - 8 <= 0xFFFFFFFFull;
    const uint32_t riffSize = fits ? uint32_t(dataBytes + headerSize - 8) : 0xFFFFFFFFu;
    const uint32_t dataSize = fits ? uint32_t(dataBytes) : 0xFFFFFFFFu;

    std::vector<uint8_t> h(headerSize, 0);
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], riffSize);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 16);
    put16(&h[20], 1);
    put16(&h[22], uint32_t(channels));
    put32(&h[24], uint32_t(sampleRate));
    put32(&h[28], uint32_t(channels) * uint32_t(sampleRate) * 2u);
    put16(&h[32], uint32_t(channels) * 2u);
    put16(&h[34], 16);
    std::copy(chunks.begin(), chunks.end(), h.begin() + 36);
    uint8_t *data = &h[36 + chunks.size()];
    std::memcpy(data, "data", 4);
    put32(data + 4, dataSize);
    return h;
}

void WavWriter::setBroadcastLabels(const BroadcastWavLabels &labels)
{
    m_labels = labels;
}

bool WavWriter::open(const std::string &path, int sampleRate, int channels)
{
    m_sampleRate = sampleRate;
    m_channels = channels;
    m_path = path;
    if (!m_file) {
        m_file = std::fopen(path.c_str(), "wb");
        if (!m_file)
            return false;
        // Every block goes to the file as it is written, so a failed write
        // is seen at once and nothing stays behind in a buffer.
        std::setvbuf(m_file, nullptr, _IONBF, 0);
    }
    m_writeError.clear();
    m_samplesWritten = 0;
    m_samplesSinceRefresh = 0;
    m_chunks.clear();
    if (m_labels) {
        m_chunks = BroadcastWav::bextChunk(*m_labels, m_sampleRate, m_channels);
        const std::vector<uint8_t> ixml = BroadcastWav::ixmlChunk(*m_labels, m_sampleRate, m_channels);
        m_chunks.insert(m_chunks.end(), ixml.begin(), ixml.end());
    }
    const auto h = header(0, m_sampleRate, m_channels, m_chunks);
    std::fseek(m_file, 0, SEEK_SET);
    if (std::fwrite(h.data(), 1, h.size(), m_file) != h.size() || std::fflush(m_file) != 0) {
        std::fclose(m_file);
        m_file = nullptr;
        return false;
    }
    m_isOpen.store(true);
    return true;
}

bool WavWriter::writeSamples(const std::vector<float> &samples)
{
    if (!m_isOpen.load() || !m_file || !m_writeError.empty())
        return false;
    if (samples.empty())
        return true;
    m_pcm.resize(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        m_pcm[i] = AudioFormat::toPcm16(samples[i]);
    if constexpr (std::endian::native == std::endian::big) {
        for (int16_t &s : m_pcm)
            s = int16_t((uint16_t(s) >> 8) | (uint16_t(s) << 8));
    }
    errno = 0;
    if (std::fwrite(m_pcm.data(), sizeof(int16_t), m_pcm.size(), m_file) != m_pcm.size()) {
        fail(errno, m_pcm.size());
        return false;
    }
    m_samplesWritten += samples.size();
    m_samplesSinceRefresh += samples.size();

    // A second of audio since the last refresh: state the sizes so far.
    const uint64_t samplesPerSecond = uint64_t(m_sampleRate > 0 ? m_sampleRate : 48000)
                                      * uint64_t(m_channels > 0 ? m_channels : 1);
    if (m_samplesSinceRefresh >= samplesPerSecond) {
        rewriteHeader();
        errno = 0;
        if (!syncToDisk(m_file)) {
            fail(errno, 0);
            return false;
        }
        m_samplesSinceRefresh = 0;
    }
    return true;
}

// Keeps what reached the file (of the samples written before and the
// `attempted` ones of the failed write), in whole frames, and states exactly
// that in the header; the header lies in place at the start, so rewriting it
// needs no new room on the disk.
void WavWriter::fail(int error, uint64_t attempted)
{
    m_writeError = std::strerror(error != 0 ? error : EIO);
    std::clearerr(m_file);
    const int64_t size = fileSize(m_file);
    const uint64_t frameBytes = uint64_t(std::max(1, m_channels)) * 2;
    uint64_t data = size > int64_t(headerBytes()) ? uint64_t(size) - headerBytes() : 0;
    data = std::min<uint64_t>(data, (m_samplesWritten + attempted) * 2);
    data -= data % frameBytes;
#ifdef _WIN32
    _chsize_s(_fileno(m_file), int64_t(headerBytes() + data));
#else
    // A file that cannot be cut keeps a partial frame at its end, which the
    // stated size leaves out.
    [[maybe_unused]] const int cut = ftruncate(fileno(m_file), off_t(headerBytes() + data));
#endif
    m_samplesWritten = data / 2;
    m_samplesSinceRefresh = 0;
    rewriteHeader();
}

void WavWriter::truncateTo(uint64_t samples)
{
    if (!m_isOpen.load() || !m_file || samples >= m_samplesWritten)
        return;
    std::fflush(m_file);
    const uint64_t bytes = headerBytes() + samples * 2;
#ifdef _WIN32
    if (_chsize_s(_fileno(m_file), int64_t(bytes)) != 0)
        return;
#else
    if (ftruncate(fileno(m_file), off_t(bytes)) != 0)
        return; // the data stays as it was, and so does its stated size
#endif
    m_samplesWritten = samples;
    m_samplesSinceRefresh = 0;
    rewriteHeader();
}

void WavWriter::rewriteHeader()
{
    std::fflush(m_file);
    std::clearerr(m_file);
    const auto h = header(m_samplesWritten * 2, m_sampleRate, m_channels, m_chunks);
    std::fseek(m_file, 0, SEEK_SET);
    std::fwrite(h.data(), 1, h.size(), m_file);
    std::fseek(m_file, 0, SEEK_END);
}

void WavWriter::close()
{
    if (!m_isOpen.exchange(false))
        return;
    if (!m_file)
        return;
    rewriteHeader();
    std::fclose(m_file);
    m_file = nullptr;
}
