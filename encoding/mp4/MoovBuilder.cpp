/*
 * Turns the sample-less movie box of a fragmented file into the movie box of a regular file.
 * buildCompleteMoov reads mvhd's time scale and notes where every non-timecode track ends. It then
 * rewrites each 'trak' into a separate buffer through nested rewriteContainer calls, which replace
 * tkhd, the edit list, mdhd and stbl and copy every other child as it was. The tracks are built
 * before the movie header is written because mvhd carries the longest track's duration. All tracks
 * are then written in one block where the first 'trak' stood, and 'mvex' is dropped.
 */
#include "encoding/mp4/MoovBuilder.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Mp4 {

namespace {

// mvhd, tkhd and mdhd share their start: version and flags, creation and
// modification times (32 or 64 bits), `fixedBytes` of other fields (time
// scale, or track id and a reserved word), then the duration.
struct TimedBox
{
    uint8_t version = 0;
    uint32_t flags = 0;
    uint64_t created = 0;
    uint64_t modified = 0;
    std::span<const uint8_t> fixed;
    uint64_t duration = 0;
    std::span<const uint8_t> rest;
};

// Fails on a payload shorter than the version and flags, on a version above 1, or when there are
// too few bytes for the times, the fixed fields and the duration. For mdhd (fixedBytes 4), head is
// 4 + 8 + 4 + 4 = 20 bytes in version 0 and 4 + 16 + 4 + 8 = 32 in version 1.
std::optional<TimedBox> readTimedBox(std::span<const uint8_t> payload, size_t fixedBytes)
{
    if (payload.size() < 4)
        return std::nullopt;
    TimedBox b;
    b.version = payload[0];
    // The version is the top byte of the first word; the flags are its low 24 bits.
    b.flags = be32(payload.data()) & 0xffffff;
    const size_t wide = b.version == 1 ? 8 : 4;
    const size_t head = 4 + 2 * wide + fixedBytes + wide;
    if (b.version > 1 || payload.size() < head)
        return std::nullopt;
    const uint8_t *p = payload.data() + 4;
    b.created = wide == 8 ? be64(p) : be32(p);
    b.modified = wide == 8 ? be64(p + wide) : be32(p + wide);
    b.fixed = payload.subspan(4 + 2 * wide, fixedBytes);
    const uint8_t *d = p + 2 * wide + fixedBytes;
    b.duration = wide == 8 ? be64(d) : be32(d);
    // Everything after the duration (the rest of tkhd or mdhd) is kept so writeTimedBox can copy
    // it back unchanged.
    b.rest = payload.subspan(head);
    return b;
}

// Switches to version 1 when the source was version 1 or when the new duration or either time
// needs more than 32 bits. For example, a version 0 mdhd whose new duration is 2^32 comes out as
// version 1, with 64-bit times as well.
void writeTimedBox(BoxWriter &w, uint32_t type, const TimedBox &b, uint64_t duration)
{
    const bool wide = b.version == 1 || duration > UINT32_MAX || b.created > UINT32_MAX || b.modified > UINT32_MAX;
    w.openFull(type, wide ? 1 : 0, b.flags);
    if (wide) {
        w.u64(b.created);
        w.u64(b.modified);
    } else {
        w.u32(uint32_t(b.created));
        w.u32(uint32_t(b.modified));
    }
    w.bytes(b.fixed);
    if (wide)
        w.u64(duration);
    else
        w.u32(uint32_t(duration));
    w.bytes(b.rest);
    w.close();
}

// Truncates toward zero, and the 128-bit product keeps value * to from overflowing before the
// division. A source scale of 0 gives 0. Example: 5400000 at 90000 rescaled to 30000 gives
// 1800000.
uint64_t rescale(uint64_t value, uint32_t from, uint32_t to)
{
    if (from == 0)
        return 0;
    return uint64_t((unsigned __int128)value * to / from);
}

void writeTimeToSample(BoxWriter &w, const TrackSamples &t)
{
    // Consecutive equal durations collapse into one entry: durations 1001, 1001, 1001, 2002 give
    // (3, 1001) and (1, 2002).
    std::vector<std::pair<uint32_t, uint32_t>> runs; // count, duration
    for (uint32_t d : t.durations) {
        if (!runs.empty() && runs.back().second == d)
            ++runs.back().first;
        else
            runs.emplace_back(1, d);
    }
    w.openFull(fourcc("stts"), 0, 0);
    w.u32(uint32_t(runs.size()));
    for (const auto &[count, duration] : runs) {
        w.u32(count);
        w.u32(duration);
    }
    w.close();
}

void writeCompositionOffsets(BoxWriter &w, const TrackSamples &t)
{
    // A track where no sample had a composition offset gets no ctts at all.
    if (!t.hasCompositionOffsets)
        return;
    std::vector<std::pair<uint32_t, int32_t>> runs;
    for (int32_t c : t.compositionOffsets) {
        if (!runs.empty() && runs.back().second == c)
            ++runs.back().first;
        else
            runs.emplace_back(1, c);
    }
    // Version 1 marks the offsets as signed and is chosen only when one is negative; each offset
    // is written as its 32-bit pattern either way.
    w.openFull(fourcc("ctts"), t.hasNegativeOffsets ? 1 : 0, 0);
    w.u32(uint32_t(runs.size()));
    for (const auto &[count, offset] : runs) {
        w.u32(count);
        w.u32(uint32_t(offset));
    }
    w.close();
}

void writeSyncSamples(BoxWriter &w, const TrackSamples &t)
{
    // A track with samples but no sync sample still gets an stss, with zero entries; an empty
    // track has equal counts and gets none.
    if (t.syncSamples.size() == t.sizes.size())
        return; // every sample is a sync sample
    w.openFull(fourcc("stss"), 0, 0);
    w.u32(uint32_t(t.syncSamples.size()));
    for (uint32_t n : t.syncSamples)
        w.u32(n);
    w.close();
}

void writeSampleToChunk(BoxWriter &w, const TrackSamples &t)
{
    struct Entry
    {
        uint32_t firstChunk, samplesPerChunk, descriptionIndex;
    };
    std::vector<Entry> entries;
    // A new stsc entry starts only where the sample count or description index differs from the
    // previous chunk, numbered from 1. Chunks of 5, 5 and 3 samples with one description give (1,
    // 5, 1) and (3, 3, 1).
    for (size_t i = 0; i < t.chunks.size(); ++i) {
        const Chunk &c = t.chunks[i];
        if (entries.empty() || entries.back().samplesPerChunk != c.sampleCount
            || entries.back().descriptionIndex != c.descriptionIndex)
            entries.push_back({uint32_t(i + 1), c.sampleCount, c.descriptionIndex});
    }
    w.openFull(fourcc("stsc"), 0, 0);
    w.u32(uint32_t(entries.size()));
    for (const Entry &e : entries) {
        w.u32(e.firstChunk);
        w.u32(e.samplesPerChunk);
        w.u32(e.descriptionIndex);
    }
    w.close();
}

void writeSampleSizes(BoxWriter &w, const TrackSamples &t)
{
    // When every sample has the same size, that size goes in the header and no table follows. An
    // empty track writes size 0 and count 0.
    const bool uniform = !t.sizes.empty()
        && std::all_of(t.sizes.begin(), t.sizes.end(), [&](uint32_t s) { return s == t.sizes.front(); });
    w.openFull(fourcc("stsz"), 0, 0);
    w.u32(uniform ? t.sizes.front() : 0);
    w.u32(uint32_t(t.sizes.size()));
    if (!uniform) {
        for (uint32_t s : t.sizes)
            w.u32(s);
    }
    w.close();
}

void writeChunkOffsets(BoxWriter &w, const TrackSamples &t)
{
    // As soon as a single chunk offset exceeds 32 bits, the whole track's offsets are written as
    // co64.
    const bool wide = std::any_of(t.chunks.begin(), t.chunks.end(), [](const Chunk &c) { return c.offset > UINT32_MAX; });
    w.openFull(fourcc(wide ? "co64" : "stco"), 0, 0);
    w.u32(uint32_t(t.chunks.size()));
    for (const Chunk &c : t.chunks) {
        if (wide)
            w.u64(c.offset);
        else
            w.u32(uint32_t(c.offset));
    }
    w.close();
}

// Source copies of these boxes are dropped; stz2, sdtp and stps are not written again at all.
bool isSampleTableIndex(uint32_t type)
{
    for (uint32_t t : {fourcc("stts"), fourcc("ctts"), fourcc("stss"), fourcc("stsc"), fourcc("stsz"), fourcc("stz2"),
                       fourcc("stco"), fourcc("co64"), fourcc("sdtp"), fourcc("stps")}) {
        if (type == t)
            return true;
    }
    return false;
}

// Fails when the children cannot be parsed or there is no stsd. stsd is copied first, then the new
// index boxes in a fixed order, then every other child in its original order.
bool writeSampleTable(BoxWriter &w, const Box &stbl, const TrackSamples &t, std::string &error)
{
    const auto children = childBoxes(stbl.payload);
    if (!children || !findChild(*children, fourcc("stsd"))) {
        error = "malformed 'stbl' box";
        return false;
    }
    w.open(fourcc("stbl"));
    w.bytes(findChild(*children, fourcc("stsd"))->whole);
    writeTimeToSample(w, t);
    writeCompositionOffsets(w, t);
    writeSyncSamples(w, t);
    writeSampleToChunk(w, t);
    writeSampleSizes(w, t);
    writeChunkOffsets(w, t);
    for (const Box &b : *children) {
        if (b.type != fourcc("stsd") && !isSampleTableIndex(b.type))
            w.bytes(b.whole);
    }
    w.close();
    return true;
}

// Copies a container box, replacing the children `rewrite` handles (it
// returns false to fail, or leaves the child to be copied by returning
// true without writing, signalled through `handled`).
template<typename Rewrite>
bool rewriteContainer(BoxWriter &w, const Box &box, Rewrite rewrite, std::string &error)
{
    const auto children = childBoxes(box.payload);
    if (!children) {
        error = "malformed '" + fourccText(box.type) + "' box";
        return false;
    }
    // After a failed rewrite this box is left open, but buildCompleteMoov then returns nothing and
    // discards the writer.
    w.open(box.type);
    for (const Box &child : *children) {
        bool handled = false;
        if (!rewrite(child, handled))
            return false;
        if (!handled)
            w.bytes(child.whole);
    }
    w.close();
    return true;
}

// The edit list with every open-ended edit (duration 0, "to the end", as a
// fragmented file writes it: its length is unknown while it is written)
// closed at the track's length, so the first presented frame stays where
// the edit puts it (the B-frame delay skipped) and the whole track plays.
bool writeEditList(BoxWriter &w, const Box &elst, uint64_t trackDuration, std::string &error)
{
    const std::span<const uint8_t> p = elst.payload;
    if (p.size() < 8) {
        error = "malformed 'elst' box";
        return false;
    }
    const uint8_t version = p[0];
    const uint32_t count = be32(p.data() + 4);
    const size_t entrySize = version == 1 ? 20 : 12;
    if (version > 1 || p.size() < 8 + size_t(count) * entrySize) {
        error = "malformed 'elst' box";
        return false;
    }
    // Entries are copied in order with only the duration changed. The output is version 1 when the
    // input was or when the closing duration needs 64 bits.
    const bool wide = version == 1 || trackDuration > UINT32_MAX;
    w.openFull(fourcc("elst"), wide ? 1 : 0, 0);
    w.u32(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *e = p.data() + 8 + size_t(i) * entrySize;
        uint64_t segment = version == 1 ? be64(e) : be32(e);
        const int64_t mediaTime = version == 1 ? int64_t(be64(e + 8)) : int64_t(int32_t(be32(e + 4)));
        const uint8_t *rate = e + (version == 1 ? 16 : 8);
        // Only an open-ended edit that maps media is closed: segment 0 with media time 2002
        // becomes the track's length in the movie time scale. An empty edit (negative media time)
        // keeps its duration.
        if (segment == 0 && mediaTime >= 0)
            segment = trackDuration;
        if (wide) {
            w.u64(segment);
            w.u64(uint64_t(mediaTime));
        } else {
            w.u32(uint32_t(segment));
            w.u32(uint32_t(int32_t(mediaTime)));
        }
        // Both rate words, integer and fraction, are copied as they are.
        w.bytes(std::span<const uint8_t>(rate, 4));
    }
    w.close();
    return true;
}

struct TrackInfo
{
    uint32_t trackId = 0;
    uint32_t mediaTimescale = 0;
    uint32_t handler = 0; // the media handler: 'vide', 'soun', 'tmcd', ...
};

// A missing or unreadable tkhd, mdia or mdhd gives nothing, but a missing or short hdlr only gives
// handler 0. The track id is the first fixed word of tkhd.
std::optional<TrackInfo> readTrackInfo(const Box &trak)
{
    const auto children = childBoxes(trak.payload);
    if (!children)
        return std::nullopt;
    const auto tkhd = findChild(*children, fourcc("tkhd"));
    const auto mdia = findChild(*children, fourcc("mdia"));
    if (!tkhd || !mdia)
        return std::nullopt;
    const auto header = readTimedBox(tkhd->payload, 8);
    const auto mdiaChildren = childBoxes(mdia->payload);
    const auto mdhd = mdiaChildren ? findChild(*mdiaChildren, fourcc("mdhd")) : std::nullopt;
    const auto media = mdhd ? readTimedBox(mdhd->payload, 4) : std::nullopt;
    if (!header || !media)
        return std::nullopt;
    // hdlr: version and flags, pre_defined, then the handler type
    const auto hdlr = mdiaChildren ? findChild(*mdiaChildren, fourcc("hdlr")) : std::nullopt;
    const uint32_t handler = hdlr && hdlr->payload.size() >= 12 ? be32(hdlr->payload.data() + 8) : 0;
    return TrackInfo{be32(header->fixed.data()), be32(media->fixed.data()), handler};
}

} // namespace

std::optional<std::vector<uint8_t>> buildCompleteMoov(std::span<const uint8_t> moovPayload,
                                                      const std::map<uint32_t, TrackSamples> &tracks,
                                                      std::string &error)
{
    const auto children = childBoxes(moovPayload);
    const auto mvhdBox = children ? findChild(*children, fourcc("mvhd")) : std::nullopt;
    const auto mvhd = mvhdBox ? readTimedBox(mvhdBox->payload, 4) : std::nullopt;
    if (!mvhd) {
        error = "malformed movie box";
        return std::nullopt;
    }
    // mvhd is read with 4 fixed bytes, which hold only the time scale.
    const uint32_t movieTimescale = be32(mvhd->fixed.data());
    // A track with no gathered samples is rebuilt from this empty set, so it gets empty tables and
    // duration 0.
    const TrackSamples none;
    // A timecode track holds one sample, written with the first fragment; a
    // regular file's covers the whole movie, so it is stretched to the end of
    // the longest other track (editors and probes read its length as the
    // timecode's).
    std::vector<std::pair<uint64_t, uint32_t>> otherEnds; // each other track's end and its time scale
    // First pass: records the end of every track that has samples and is not timecode, each in its
    // own media time scale. An unreadable track is skipped here and fails in the second pass.
    for (const Box &child : *children) {
        if (child.type != fourcc("trak"))
            continue;
        const auto info = readTrackInfo(child);
        const auto found = info ? tracks.find(info->trackId) : tracks.end();
        if (found != tracks.end() && info->handler != fourcc("tmcd"))
            otherEnds.emplace_back(found->second.decodeEnd, info->mediaTimescale);
    }
    uint64_t movieDuration = 0;
    BoxWriter w;
    w.open(fourcc("moov"));
    // The movie header needs the longest track, so the tracks are built first.
    BoxWriter trakBytes;
    for (const Box &child : *children) {
        if (child.type != fourcc("trak"))
            continue;
        const auto info = readTrackInfo(child);
        if (!info) {
            error = "malformed track box";
            return std::nullopt;
        }
        const auto found = tracks.find(info->trackId);
        TrackSamples stretched;
        const TrackSamples *chosen = found == tracks.end() ? &none : &found->second;
        // Stretches only a timecode track with exactly one sample and a non-zero time scale, and
        // only when the furthest other end lies beyond it and fits 32 bits. Example: a video
        // ending at 5400000 at 90000 gives a 30000-scale timecode end of 1800000, which becomes
        // its one duration.
        if (info->handler == fourcc("tmcd") && chosen->durations.size() == 1 && info->mediaTimescale > 0) {
            uint64_t end = 0;
            for (const auto &[otherEnd, otherScale] : otherEnds)
                end = std::max(end, rescale(otherEnd, otherScale, info->mediaTimescale));
            if (end > chosen->decodeEnd && end <= UINT32_MAX) {
                // The stretch goes into a copy, so the gathered tracks in `tracks` stay as they
                // were.
                stretched = *chosen;
                stretched.durations.back() = uint32_t(end);
                stretched.decodeEnd = end;
                chosen = &stretched;
            }
        }
        const TrackSamples &samples = *chosen;
        // tkhd and the edit list use the movie time scale and mdhd the media one: 1800000 at 30000
        // in a 1000 movie scale gives 60000.
        const uint64_t trackDuration = rescale(samples.decodeEnd, info->mediaTimescale, movieTimescale);
        movieDuration = std::max(movieDuration, trackDuration);
        auto rewriteTrak = [&](const Box &b, bool &handled) {
            if (b.type == fourcc("tkhd")) {
                // For tkhd the 8 fixed bytes are the track id and a reserved word.
                writeTimedBox(trakBytes, b.type, *readTimedBox(b.payload, 8), trackDuration);
                handled = true;
            } else if (b.type == fourcc("edts")) {
                handled = true;
                return rewriteContainer(trakBytes, b, [&](const Box &e, bool &eHandled) {
                    if (e.type != fourcc("elst"))
                        return true;
                    eHandled = true;
                    return writeEditList(trakBytes, e, trackDuration, error);
                }, error);
            } else if (b.type == fourcc("mdia")) {
                handled = true;
                return rewriteContainer(trakBytes, b, [&](const Box &m, bool &mHandled) {
                    if (m.type == fourcc("mdhd")) {
                        writeTimedBox(trakBytes, m.type, *readTimedBox(m.payload, 4), samples.decodeEnd);
                        mHandled = true;
                    } else if (m.type == fourcc("minf")) {
                        mHandled = true;
                        return rewriteContainer(trakBytes, m, [&](const Box &s, bool &sHandled) {
                            if (s.type != fourcc("stbl"))
                                return true;
                            sHandled = true;
                            return writeSampleTable(trakBytes, s, samples, error);
                        }, error);
                    }
                    return true;
                }, error);
            }
            return true;
        };
        if (!rewriteContainer(trakBytes, child, rewriteTrak, error))
            return std::nullopt;
    }
    bool tracksWritten = false;
    // Second pass in source order: mvhd gets the longest track's duration and mvex is dropped. All
    // rebuilt tracks go out together where the first trak stood, and later trak boxes write
    // nothing.
    for (const Box &child : *children) {
        if (child.type == fourcc("mvhd")) {
            writeTimedBox(w, child.type, *mvhd, movieDuration);
        } else if (child.type == fourcc("trak")) {
            if (!tracksWritten)
                w.bytes(trakBytes.data());
            tracksWritten = true;
        } else if (child.type != fourcc("mvex")) {
            w.bytes(child.whole);
        }
    }
    w.close();
    return w.take();
}

} // namespace Mp4
