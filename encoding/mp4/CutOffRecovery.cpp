/*
 * Turns a fragmented MP4 or QuickTime file left by a killed take into a regular one. scanTopLevel
 * walks the top-level boxes without failing on a torn end. From the counts of 'moov' and 'moof'
 * boxes, recoverCutOffFile decides whether the file is already regular, cut off, or a finalizing
 * caught after writing a second movie box. A cut-off tail is copied to a new .partial file and
 * synced before the file is truncated. The file is closed before finalizeFragmentedFile reopens it
 * by path.
 */
#include "encoding/mp4/CutOffRecovery.h"

#include "encoding/mp4/Mp4Box.h"
#include "encoding/mp4/Mp4File.h"
#include "encoding/mp4/Mp4Finalizer.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Mp4 {

namespace {

// The top-level boxes up to the first one whose header is cut off or which
// runs past the end of the file; `whole` says whether the file ended exactly
// after its last box.
struct TolerantScan
{
    std::vector<TopBox> boxes;
    bool whole = true;
};

// A short read ends the scan like a short file. Everything before the first bad box is kept, so a
// file torn inside its last 'mdat' still lists every earlier box.
TolerantScan scanTopLevel(const Mp4File &file)
{
    TolerantScan scan;
    const uint64_t fileSize = file.size();
    uint64_t pos = 0;
    while (pos < fileSize) {
        uint8_t h[16];
        if (fileSize - pos < 8 || !file.read(pos, h, 8)) {
            scan.whole = false;
            break;
        }
        // The box header is a 32-bit size then the type; the size counts the header too.
        TopBox box{be32(h + 4), pos, be32(h), 8};
        // A size of 1 means a 64-bit size follows the type, making the header 16 bytes.
        if (box.size == 1) {
            if (fileSize - pos < 16 || !file.read(pos + 8, h + 8, 8)) {
                scan.whole = false;
                break;
            }
            box.size = be64(h + 8);
            box.headerSize = 16;
        } else if (box.size == 0) {
            box.size = fileSize - pos;
        }
        // Example: in a 6000-byte file, an 'mdat' at byte 5300 claiming 2000 bytes runs past the
        // end, so the scan stops and the boxes end before it.
        if (box.size < box.headerSize || box.size > fileSize - pos) {
            scan.whole = false;
            break;
        }
        scan.boxes.push_back(box);
        pos += box.size;
    }
    return scan;
}

size_t countType(const std::vector<TopBox> &boxes, uint32_t type)
{
    size_t n = 0;
    for (const TopBox &b : boxes)
        n += b.type == type ? 1 : 0;
    return n;
}

// The end of the last complete fragment: a 'moof' directly followed by a
// whole 'mdat'; 0 when there is none.
uint64_t lastCompleteFragmentEnd(const std::vector<TopBox> &boxes)
{
    // Example: ftyp, moov, moof at 1000, mdat from 1200 to 5000, then moof at 5000 gives 5000. A
    // trailing moof with no mdat after it adds nothing.
    uint64_t end = 0;
    for (size_t i = 1; i < boxes.size(); ++i) {
        if (boxes[i].type == fourcc("mdat") && boxes[i - 1].type == fourcc("moof"))
            end = boxes[i].end();
    }
    return end;
}

bool syncFd(int fd)
{
    return ::fsync(fd) == 0;
}

// Tries ".partial", then ".partial2", ".partial3" and so on, until stat finds no file of that
// name.
std::string freePartialName(const std::string &path)
{
    std::string candidate = path + ".partial";
    struct stat st {};
    for (int n = 2; ::stat(candidate.c_str(), &st) == 0; ++n)
        candidate = path + ".partial" + std::to_string(n);
    return candidate;
}

// Copies [from, end of file) of `file` into a new file at `partialPath` and
// syncs it (and its folder).
bool copyTail(const Mp4File &file, uint64_t from, const std::string &partialPath, std::string &error)
{
    // O_EXCL makes creation fail rather than overwrite, if the name was taken after
    // freePartialName checked it.
    const int out = ::open(partialPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        error = "cannot create " + partialPath + ": " + std::strerror(errno);
        return false;
    }
    const uint64_t size = file.size();
    std::vector<uint8_t> buffer;
    bool ok = true;
    for (uint64_t at = from; ok && at < size;) {
        // Copies in pieces of at most 1 MiB, so memory stays bounded for any tail length.
        const size_t n = size_t(std::min<uint64_t>(size - at, 1 << 20));
        ok = file.read(at, n, buffer);
        for (size_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, n - done);
            if (w < 0 && errno == EINTR)
                continue;
            // A write of zero bytes counts as a failure, so the loop cannot spin forever.
            ok = w > 0;
            done += ok ? size_t(w) : 0;
        }
        at += n;
    }
    ok = ok && syncFd(out);
    if (!ok)
        error = "cannot keep the cut-off end in " + partialPath + ": " + std::strerror(errno);
    ::close(out);
    // Syncing the folder makes the new file's name durable as well as its contents, before the
    // original is truncated.
    const std::string folder = partialPath.substr(0, partialPath.find_last_of('/') + 1);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        syncFd(dir);
        ::close(dir);
    }
    return ok;
}

std::optional<Box> childOf(std::span<const uint8_t> payload, uint32_t type)
{
    const auto children = childBoxes(payload);
    return children ? findChild(*children, type) : std::nullopt;
}

} // namespace

// The file counts as regular only when all its top-level boxes parse, it has no 'moof' and it has
// exactly one 'moov'. Only the first track whose handler is 'vide' is read.
int64_t regularVideoSamples(const std::string &path)
{
    Mp4File file(path);
    std::vector<TopBox> boxes;
    std::string error;
    if (!file.isOpen() || !readTopLevel(file, boxes, error) || countType(boxes, fourcc("moof")) > 0
        || countType(boxes, fourcc("moov")) != 1)
        return -1;
    for (const TopBox &b : boxes) {
        if (b.type != fourcc("moov"))
            continue;
        std::vector<uint8_t> moov;
        if (!file.read(b.payloadOffset(), size_t(b.size - b.headerSize), moov))
            return -1;
        const auto tracks = childBoxes(moov);
        if (!tracks)
            return -1;
        for (const Box &trak : *tracks) {
            if (trak.type != fourcc("trak"))
                continue;
            const auto mdia = childOf(trak.payload, fourcc("mdia"));
            const auto hdlr = mdia ? childOf(mdia->payload, fourcc("hdlr")) : std::nullopt;
            // In 'hdlr', version and flags take 4 bytes and a reserved field 4 more, so the
            // handler type is at byte 8.
            if (!hdlr || hdlr->payload.size() < 12 || be32(hdlr->payload.data() + 8) != fourcc("vide"))
                continue;
            const auto minf = childOf(mdia->payload, fourcc("minf"));
            const auto stbl = minf ? childOf(minf->payload, fourcc("stbl")) : std::nullopt;
            if (!stbl)
                return -1;
            auto sizes = childOf(stbl->payload, fourcc("stsz"));
            if (!sizes)
                sizes = childOf(stbl->payload, fourcc("stz2"));
            if (!sizes || sizes->payload.size() < 12)
                return -1;
            // In both 'stsz' and 'stz2', the sample count is the 32-bit field at byte 8 of the
            // payload.
            return be32(sizes->payload.data() + 8);
        }
    }
    return -1;
}

CutOffRecovery recoverCutOffFile(const std::string &path)
{
    CutOffRecovery result;
    {
        Mp4File file(path);
        if (!file.isOpen()) {
            result.error = "cannot open " + path + ": " + std::strerror(errno);
            return result;
        }
        const TolerantScan scan = scanTopLevel(file);
        const size_t movies = countType(scan.boxes, fourcc("moov"));
        const size_t fragments = countType(scan.boxes, fourcc("moof"));
        // A regular file is never written to; it is reported only, with its video sample count.
        if (scan.whole && fragments == 0 && movies == 1) {
            result.wasRegular = true;
            result.keptBytes = file.size();
            result.videoFrames = regularVideoSamples(path);
            result.ok = result.videoFrames >= 0;
            if (!result.ok)
                result.error = "the regular file has no video track";
            return result;
        }
        // Being past this check means at least one box was scanned, so scan.boxes.back() below is
        // never taken on an empty list.
        if (movies == 0) {
            result.error = "no movie box: the file holds no video";
            return result;
        }
        // A fragment whose media data never arrived ends the file too.
        const bool cutOff = !scan.whole || scan.boxes.back().type == fourcc("moof");
        if (cutOff) {
            // Example: the 6000-byte file with its last whole fragment ending at 5000 keeps 5000
            // bytes and sets 1000 aside.
            const uint64_t keep = lastCompleteFragmentEnd(scan.boxes);
            if (keep == 0) {
                result.error = "no complete fragment: the file holds no video";
                return result;
            }
            result.partialPath = freePartialName(path);
            result.setAsideBytes = file.size() - keep;
            // The tail is copied and synced first, so a failed copy returns with the file
            // untouched.
            if (!copyTail(file, keep, result.partialPath, result.error))
                return result;
            if (!file.truncate(keep) || !file.sync()) {
                result.error = "cannot cut the file back to its last complete fragment: " + std::string(std::strerror(errno));
                return result;
            }
        } else if (movies == 2 && fragments > 0 && scan.boxes.back().type == fourcc("moov")) {
            // A finalizing stopped after enabling its movie box: back to 'free',
            // where it started, and the finalizing is done again.
            const TopBox &second = scan.boxes.back();
            // Overwriting the 4-byte type at offset + 4 turns the box into 'free' without moving
            // any byte, so the finalizing starts again from fragments and the first movie box.
            if (!file.write(second.offset + 4, "free", 4) || !file.sync()) {
                result.error = "cannot retire the second movie box: " + std::string(std::strerror(errno));
                return result;
            }
        }
    }
    // Every path that did not return above reaches this point, including a whole file that is
    // still fragmented.
    const FinalizeResult finalized = finalizeFragmentedFile(path);
    if (!finalized.ok) {
        result.error = finalized.error;
        return result;
    }
    result.fragments = finalized.fragments;
    result.videoFrames = regularVideoSamples(path);
    // Reopened only to read the new length after finalizing.
    Mp4File file(path);
    result.keptBytes = file.size();
    result.ok = result.videoFrames >= 0;
    if (!result.ok)
        result.error = "the finalized file has no video track";
    return result;
}

} // namespace Mp4
