#pragma once

#include <cstdint>
#include <string>

// Makes a camera file that a killed take left (fragmented MP4 or QuickTime,
// its last fragment perhaps cut off mid-write) a regular file of every
// complete fragment it holds.
//
// A file whose end does not parse is cut back to the end of its last
// complete fragment (a 'moof' followed by its whole 'mdat'); the bytes after
// it are first copied to "<file>.partial" (or "<file>.partial2", ... when
// that name is taken) and synced, so nothing leaves the disk. The file is then
// finalized in place (Mp4::finalizeFragmentedFile). A file already regular
// (no fragment at its top level) is left exactly as it is; a file with no
// complete fragment is left as it is and reported. A finalizing that was
// itself interrupted after its new movie box was enabled (two movie boxes)
// is taken back to its first step and done again.
//
// Runs on the calling thread; touches nothing but the file and its ".partial".
namespace Mp4 {

struct CutOffRecovery
{
    bool ok = false;
    std::string error;          // why the file stays as it was
    bool wasRegular = false;    // nothing to do: the file was already regular
    uint64_t keptBytes = 0;     // the file's length now
    uint64_t setAsideBytes = 0; // the cut-off tail moved to partialPath
    std::string partialPath;
    int fragments = 0;          // fragments indexed by the finalizing
    int64_t videoFrames = 0;    // samples of the video track of the regular file
};

CutOffRecovery recoverCutOffFile(const std::string &path);

// Samples of the first video track of a regular file; -1 when the file is
// not regular or has no video track.
int64_t regularVideoSamples(const std::string &path);

} // namespace Mp4
