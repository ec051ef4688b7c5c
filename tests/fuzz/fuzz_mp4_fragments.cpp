// The fragment scanner on one hostile 'moof' payload: whatever the track
// fragments and runs say, every sample it accepts lies inside the media
// data (no offset wraps around), and the sample table it gathers is
// consistent (one size, duration and composition offset per sample, sync
// samples numbered within the track, chunks covering every sample once).

#include "encoding/mp4/FragmentScan.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, uint32_t track)
{
    std::fprintf(stderr, "fragment scan: %s (track %u)\n", what, track);
    std::abort();
}

constexpr uint64_t kMoofOffset = 0x10000;

bool insideOneRange(const std::vector<Mp4::MediaRange> &media, uint64_t begin, uint64_t end)
{
    for (const Mp4::MediaRange &r : media) {
        if (begin >= r.begin && end <= r.end && begin <= end)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::map<uint32_t, Mp4::TrackDefaults> defaults{
        {1, {1, 512, 100, 0x00010000}},
        {2, {1, 1024, 0, 0}},
    };
    static const std::vector<Mp4::MediaRange> media{{0x100, 0x8000}, {0x10100, 0x20000}};

    std::map<uint32_t, Mp4::TrackSamples> tracks;
    std::string error;
    if (!Mp4::addFragment(std::span<const uint8_t>(data, size), kMoofOffset, defaults, media, tracks, error))
        return 0;

    for (const auto &[id, track] : tracks) {
        const size_t count = track.sizes.size();
        if (track.durations.size() != count || track.compositionOffsets.size() != count)
            fail("sample lists of different lengths", id);
        uint64_t duration = 0;
        for (uint32_t d : track.durations)
            duration += d;
        if (duration != track.decodeEnd)
            fail("a decode end other than the sum of the durations", id);
        uint32_t previousSync = 0;
        for (uint32_t sync : track.syncSamples) {
            if (sync <= previousSync || sync > count)
                fail("a sync sample outside the track", id);
            previousSync = sync;
        }
        size_t sample = 0;
        for (const Mp4::Chunk &chunk : track.chunks) {
            uint64_t end = chunk.offset;
            for (uint32_t i = 0; i < chunk.sampleCount; ++i, ++sample) {
                if (sample >= count)
                    fail("chunks with more samples than the track", id);
                if (end + track.sizes[sample] < end)
                    fail("a chunk whose samples wrap around", id);
                end += track.sizes[sample];
            }
            if (chunk.sampleCount > 0 && !insideOneRange(media, chunk.offset, end))
                fail("a chunk outside the media data", id);
        }
        if (sample != count)
            fail("samples outside every chunk", id);
    }
    return 0;
}
