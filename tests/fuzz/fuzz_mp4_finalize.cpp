// The in-place finalizer on damaged and hostile files: a file it refuses is
// left byte for byte as it was; a file it accepts becomes a regular one
// (one movie box, no fragment at the top level) that a second run refuses
// and leaves alone. The file lives in memory (memfd), reached by its path.

#include "encoding/mp4/Mp4Box.h"
#include "encoding/mp4/Mp4File.h"
#include "encoding/mp4/Mp4Finalizer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, const std::string &detail = {})
{
    std::fprintf(stderr, "finalizer: %s %s\n", what, detail.c_str());
    std::abort();
}

class MemoryFile
{
public:
    MemoryFile()
        : m_fd(memfd_create("korvex-fuzz.mp4", MFD_CLOEXEC))
    {
        if (m_fd < 0)
            fail("memfd_create");
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    const std::string &path() const { return m_path; }
    void replace(const uint8_t *data, size_t size)
    {
        if (ftruncate(m_fd, 0) != 0 || (size > 0 && pwrite(m_fd, data, size, 0) != ssize_t(size)))
            fail("cannot write the input");
    }
    std::vector<uint8_t> contents() const
    {
        std::vector<uint8_t> bytes(size_t(lseek(m_fd, 0, SEEK_END)));
        if (!bytes.empty() && pread(m_fd, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size()))
            fail("cannot read the file back");
        return bytes;
    }

private:
    int m_fd;
    std::string m_path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MemoryFile file;
    file.replace(data, size);
    const Mp4::FinalizeResult result = Mp4::finalizeFragmentedFile(file.path());
    const std::vector<uint8_t> after = file.contents();
    if (!result.ok) {
        if (after != std::vector<uint8_t>(data, data + size))
            fail("a refused file was changed:", result.error);
        return 0;
    }

    Mp4::Mp4File reopened(file.path());
    std::vector<Mp4::TopBox> boxes;
    std::string error;
    if (!Mp4::readTopLevel(reopened, boxes, error))
        fail("the finalized file does not parse:", error);
    int movies = 0;
    for (const Mp4::TopBox &box : boxes) {
        if (box.type == Mp4::fourcc("moov"))
            ++movies;
        if (box.type == Mp4::fourcc("moof") || box.type == Mp4::fourcc("mfra"))
            fail("a fragment box is left at the top level");
    }
    if (movies != 1 || boxes.back().type != Mp4::fourcc("moov"))
        fail("the finalized file does not end in its one movie box");

    const Mp4::FinalizeResult again = Mp4::finalizeFragmentedFile(file.path());
    if (again.ok || file.contents() != after)
        fail("a finalized file was finalized again");
    return 0;
}
