#pragma once

class QQuickItem;
class QWindow;

// Whether a view can be seen at all, so that views nobody can see cost
// nothing. GUI thread only.
namespace ViewVisibility {

// False when the item or an item above it is hidden or fully transparent, the
// item has no area, clipping items or the window's edges leave nothing of it,
// or its window is hidden, minimized, not exposed or covered by another window.
bool isSeen(const QQuickItem &item);

// True when another opaque window of this program lies entirely over window's
// area and was activated after it (the window system raises the window it
// activates). Windows that were never activated never count as above another.
bool isCovered(const QWindow &window);

} // namespace ViewVisibility
