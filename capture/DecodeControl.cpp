/*
 * Chooses how much of each compressed picture to decode. The inputs to that choice live in atomics
 * that any thread may set. On the capture thread, planFrame() combines the full-picture flag, any
 * remaining reader hold and the shown size, then hands them to chooseDecodePlan().
 */
#include "capture/DecodeControl.h"

#include <algorithm>

namespace {

// libavcodec's size after a reduction: rounded up.
int reduced(int size, int reduction)
{
    // For example, 1279 at reduction 2 gives (1279 + 3) >> 2 = 320, where a plain shift would give
    // 319.
    return (size + (1 << reduction) - 1) >> reduction;
}

} // namespace

DecodePlan chooseDecodePlan(int sourceWidth, int sourceHeight, bool fullPictureNeeded, int shownWidth,
                            int shownHeight)
{
    DecodePlan plan;
    plan.width = std::max(0, sourceWidth);
    plan.height = std::max(0, sourceHeight);
    if (fullPictureNeeded)
        return plan;
    if (shownWidth < 1 || shownHeight < 1) {
        plan.decode = false;
        plan.width = plan.height = 0;
        return plan;
    }
    // Each step halves the size, and the loop stops before the first reduction that would fall
    // below the shown size in either direction. For example, 1920x1080 shown at 500x300: 1/2 gives
    // 960x540, 1/4 gives 480x270, which is below 500, so the plan is reduction 1 at 960x540.
    while (plan.reduction < DecodePlan::kMaxReduction) {
        const int next = plan.reduction + 1;
        if (reduced(sourceWidth, next) < shownWidth || reduced(sourceHeight, next) < shownHeight)
            break;
        plan.reduction = next;
    }
    plan.width = reduced(sourceWidth, plan.reduction);
    plan.height = reduced(sourceHeight, plan.reduction);
    return plan;
}

void DecodeControl::setShownSize(int width, int height)
{
    const bool empty = width < 1 || height < 1;
    // An empty size is stored as 0 and reads back as 0 x 0, so planFrame() then skips decoding
    // unless the full picture is needed.
    m_shown.store(empty ? 0 : (uint64_t(uint32_t(width)) << 32) | uint32_t(height));
}

void DecodeControl::shownSize(int &width, int &height) const
{
    const uint64_t shown = m_shown.load();
    width = int(shown >> 32);
    height = int(shown & 0xffffffffu);
}

DecodePlan DecodeControl::planFrame(int sourceWidth, int sourceHeight)
{
    bool full = m_fullNeeded.load();
    // Count the reader's hold down by one frame; only this thread lowers it.
    uint32_t left = m_fullFramesLeft.load();
    // A compare-exchange is used because holdFullPicture() may store a new count meanwhile; the
    // loop then retries with that value instead of overwriting it. A nonzero count before the
    // decrement makes this frame full.
    while (left > 0 && !m_fullFramesLeft.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0)
        full = true;
    int width = 0, height = 0;
    shownSize(width, height);
    return chooseDecodePlan(sourceWidth, sourceHeight, full, width, height);
}
