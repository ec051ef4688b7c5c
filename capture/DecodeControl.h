#pragma once

#include <atomic>
#include <cstdint>

// What a compressed camera's capture thread makes of one picture: nothing
// (nobody can see it and nobody needs the full picture), or the picture
// decoded at 1 / 2^reduction of its size (reduction 0..kMaxReduction),
// width x height.
struct DecodePlan
{
    static constexpr int kMaxReduction = 3; // libavcodec's MJPEG decodes down to 1/8

    bool decode = true;
    int reduction = 0;
    int width = 0;
    int height = 0;
};

// The plan for a sourceWidth x sourceHeight picture: the full picture when it
// is needed (a take encodes it, a reader wants whole frames); otherwise the
// smallest reduction still at least as large as the largest view shows it
// (shownWidth x shownHeight, device pixels), so the preview only ever scales
// down; no decoding at all while nothing is shown (an empty shown size).
DecodePlan chooseDecodePlan(int sourceWidth, int sourceHeight, bool fullPictureNeeded, int shownWidth,
                            int shownHeight);

// How much of one compressed camera's pictures its capture thread decodes,
// and how many it decoded. Owned by the camera (CameraCapture), shared with
// whichever stream it runs, so the choice and the counters outlive a reopen.
// Threads: the setters from the GUI thread (any thread works), planFrame()
// and the counting from the capture thread; everything is an atomic, no lock.
class DecodeControl
{
public:
    // The full picture is needed for every frame (default: true, so a camera
    // whose channel encodes its pictures always has them whole).
    void setFullPictureNeeded(bool needed) { m_fullNeeded.store(needed); }
    bool fullPictureNeeded() const { return m_fullNeeded.load(); }

    // The largest size any view shows the picture at; empty when none can be seen.
    void setShownSize(int width, int height);
    void shownSize(int &width, int &height) const;

    // A reader of whole frames (the remote picture stream) read one: the
    // next `frames` frames are decoded whole, so its next reads find them.
    void holdFullPicture(uint32_t frames) { m_fullFramesLeft.store(frames); }

    // Capture thread, once per frame: the plan for a picture of this size.
    DecodePlan planFrame(int sourceWidth, int sourceHeight);
    void countDecoded() { m_decoded.fetch_add(1, std::memory_order_relaxed); }
    void countSkipped() { m_skipped.fetch_add(1, std::memory_order_relaxed); }

    // Pictures decoded, and frames delivered without a decoded picture
    // because nobody could see them; both only ever grow.
    uint64_t picturesDecoded() const { return m_decoded.load(std::memory_order_relaxed); }
    uint64_t picturesSkipped() const { return m_skipped.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_fullNeeded{true};
    // width in the high, height in the low 32 bits: one atomic, never torn
    std::atomic<uint64_t> m_shown{0};
    std::atomic<uint32_t> m_fullFramesLeft{0};
    std::atomic<uint64_t> m_decoded{0};
    std::atomic<uint64_t> m_skipped{0};
};
