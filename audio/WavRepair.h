#pragma once

#include <cstdint>
#include <string>

// States in a WAV file's header the data it really holds, as a killed take
// leaves it (the header is refreshed once a second, the samples run on):
// the data chunk's size becomes the whole sample frames after its start and
// the RIFF size follows (both 0xFFFFFFFF past 4 GiB, as the writer states a
// long take). Bytes of a last sample frame cut in half stay in the file,
// after the stated data. The samples are never touched; a file whose header
// already says so is not written at all.
//
// Runs on the calling thread; touches nothing but the file.
namespace WavRepair {

struct Result
{
    bool ok = false;
    bool changed = false;
    std::string error;
    uint64_t dataBytes = 0;    // stated now
    uint64_t sampleFrames = 0; // dataBytes / block align
    uint64_t partialBytes = 0; // of a cut-off last frame, left after the data
};

Result repairHeader(const std::string &path);

} // namespace WavRepair
