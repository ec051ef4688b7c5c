/*
 * Rewrites the RIFF size and data size fields of a WAV file so they state the whole sample frames
 * that really follow the data chunk's start. repairHeader opens the file read-write and checks the
 * RIFF and WAVE tags. It then walks the chunks from offset 12, taking the block align from the
 * format chunk, and stops at the data chunk. Both sizes are derived from the file length. The two
 * fields are written and synced only when they differ from what the file already states. The
 * pread/pwrite wrappers work at fixed offsets and leave the descriptor's position alone.
 */
#include "audio/WavRepair.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WavRepair {

namespace {

uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}

void put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

bool readAt(int fd, uint64_t offset, void *data, size_t length)
{
    // A short read counts as a failure just like an error, so callers never see a half-filled
    // buffer.
    return ::pread(fd, data, length, off_t(offset)) == ssize_t(length);
}

bool writeAt(int fd, uint64_t offset, const void *data, size_t length)
{
    return ::pwrite(fd, data, length, off_t(offset)) == ssize_t(length);
}

// Owns the descriptor for the length of repairHeader, so every early return closes it. A failed
// open leaves -1, which the caller checks before using it.
class Fd
{
public:
    explicit Fd(const std::string &path) : m_fd(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

Result repairHeader(const std::string &path)
{
    Result result;
    const Fd fd(path);
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        result.error = "cannot open " + path + ": " + std::strerror(errno);
        return result;
    }
    const uint64_t fileSize = uint64_t(st.st_size);
    uint8_t riff[12];
    if (fileSize < 12 || !readAt(fd.get(), 0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        result.error = "not a WAV file";
        return result;
    }
    // The chunks before the data keep their stated sizes; the data chunk is
    // the last and runs to the end of the file whatever it states.
    uint16_t blockAlign = 0;
    uint64_t pos = 12;
    uint64_t dataSizeField = 0;
    for (;;) {
        uint8_t h[8];
        // pos never passes fileSize, because each step is checked against it, so the subtraction
        // cannot wrap. Fewer than 8 bytes left means the walk ended without finding a data chunk.
        if (fileSize - pos < 8 || !readAt(fd.get(), pos, h, 8)) {
            result.error = "no data chunk";
            return result;
        }
        const uint64_t size = le32(h + 4);
        if (std::memcmp(h, "data", 4) == 0) {
            // Remembers where the 4-byte size field lies for the later read and rewrite. pos then
            // marks the first sample byte.
            dataSizeField = pos + 4;
            pos += 8;
            break;
        }
        if (std::memcmp(h, "fmt ", 4) == 0) {
            uint8_t fmt[16];
            if (size < 16 || fileSize - pos - 8 < 16 || !readAt(fd.get(), pos + 8, fmt, 16)) {
                result.error = "the format chunk is cut off";
                return result;
            }
            blockAlign = le16(fmt + 12);
        }
        // Chunks are padded to an even length. For example, a 17-byte chunk at 36 is followed by
        // the next one at 36 + 8 + 17 + 1 = 62.
        const uint64_t next = pos + 8 + size + (size & 1);
        if (next > fileSize) {
            result.error = "a chunk before the data runs past the end of the file";
            return result;
        }
        pos = next;
    }
    if (blockAlign == 0) {
        result.error = "no format chunk before the data";
        return result;
    }
    const uint64_t present = fileSize - pos;
    // Example with block align 4, data starting at 44 and a 10,007-byte file: 9,963 bytes are
    // present, 3 are a partial frame, 9,960 are stated as data, giving 2,490 frames.
    result.partialBytes = present % blockAlign;
    result.dataBytes = present - result.partialBytes;
    result.sampleFrames = result.dataBytes / blockAlign;

    // The RIFF size is the data plus the header minus 8, so the example above gives 9,960 + 44 - 8
    // = 9,996. Past 32 bits, both fields become 0xFFFFFFFF.
    const bool fits = result.dataBytes + pos - 8 <= 0xFFFFFFFFull;
    const uint32_t riffSize = fits ? uint32_t(result.dataBytes + pos - 8) : 0xFFFFFFFFu;
    const uint32_t dataSize = fits ? uint32_t(result.dataBytes) : 0xFFFFFFFFu;
    uint8_t stated[4];
    if (!readAt(fd.get(), dataSizeField, stated, 4)) {
        result.error = "cannot read the data size";
        return result;
    }
    // Both fields are already correct, so the file is left unwritten.
    if (le32(riff + 4) == riffSize && le32(stated) == dataSize) {
        result.ok = true;
        return result;
    }
    uint8_t bytes[4];
    put32(bytes, dataSize);
    const bool dataWritten = writeAt(fd.get(), dataSizeField, bytes, 4);
    put32(bytes, riffSize);
    if (!dataWritten || !writeAt(fd.get(), 4, bytes, 4) || ::fsync(fd.get()) != 0) {
        result.error = "cannot rewrite the header: " + std::string(std::strerror(errno));
        return result;
    }
    result.ok = true;
    result.changed = true;
    return result;
}

} // namespace WavRepair
