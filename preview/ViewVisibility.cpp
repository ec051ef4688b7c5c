/*
 * Decides whether a Quick item can actually be seen, from its window's state, its own geometry,
 * opacity and clipping ancestors, and a ranking of this program's windows by how recently each was
 * activated. isSeen runs the per-item checks first and calls isCovered only when something of the
 * item would still show. The activation ranking is a process-wide list kept up to date by a
 * focusWindowChanged connection. That connection is made the first time isCovered runs with a
 * QGuiApplication present, so earlier activations are not ranked, apart from the window focused at
 * that moment.
 */
#include "preview/ViewVisibility.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <vector>

namespace ViewVisibility {

namespace {

// The program's windows in the order they were last activated, latest first.
std::vector<QPointer<QWindow>> &activationOrder()
{
    static std::vector<QPointer<QWindow>> order;
    return order;
}

void noteActivated(QWindow *window)
{
    std::vector<QPointer<QWindow>> &order = activationOrder();
    // Drops destroyed windows (null QPointers) and any earlier entry for this window, so each
    // window appears at most once before it is put back at the front.
    order.erase(std::remove_if(order.begin(), order.end(),
                               [window](const QPointer<QWindow> &w) { return w.isNull() || w == window; }),
                order.end());
    // focusWindowChanged passes null when focus leaves the program's windows; the list is then
    // only pruned.
    if (window)
        order.insert(order.begin(), window);
}

// Follows the activation of windows from the first look on.
void followActivation()
{
    static QPointer<QGuiApplication> followed;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // Connects at most once per application object; a new QGuiApplication instance gets a
    // connection of its own.
    if (!app || followed == app)
        return;
    followed = app;
    QObject::connect(app, &QGuiApplication::focusWindowChanged, app, &noteActivated);
    noteActivated(QGuiApplication::focusWindow());
}

// Position in the activation order; windows never activated come last.
std::size_t activationRank(const QWindow *window)
{
    const std::vector<QPointer<QWindow>> &order = activationOrder();
    const auto it = std::find(order.begin(), order.end(), window);
    // A window not in the list gets order.size(), which ranks it after every listed window; two
    // never-activated windows tie, so neither counts as above the other.
    return std::size_t(it - order.begin());
}

bool minimized(const QWindow &window)
{
    return window.windowStates().testFlag(Qt::WindowMinimized) || window.visibility() == QWindow::Minimized;
}

bool opaque(const QWindow &window)
{
    // An alpha channel in either the actual or the requested format could let the window below
    // show through, so such a window never covers another.
    if (window.format().hasAlpha() || window.requestedFormat().hasAlpha())
        return false;
    const auto *quick = qobject_cast<const QQuickWindow *>(&window);
    return !quick || quick->color().alpha() == 255;
}

} // namespace

bool isCovered(const QWindow &window)
{
    followActivation();
    const std::size_t rank = activationRank(&window);
    const QRect area = window.frameGeometry();
    for (QWindow *other : QGuiApplication::topLevelWindows()) {
        if (other == &window || !other->isVisible() || !other->isExposed() || minimized(*other) || !opaque(*other))
            continue;
        // Only a window whose frame holds this window's whole frame covers it; partial overlaps
        // from several windows are not added together.
        if (other->frameGeometry().contains(area) && activationRank(other) < rank)
            return true;
    }
    return false;
}

bool isSeen(const QQuickItem &item)
{
    const QQuickWindow *window = item.window();
    if (!window || !window->isVisible() || !window->isExposed() || minimized(*window))
        return false;
    if (!item.isVisible() || item.width() <= 0 || item.height() <= 0)
        return false;
    // Clips the item to the window: an item at scene x = -50 with width 100 in a 300-wide window
    // keeps x 0 to 50.
    QRectF shown = item.mapRectToScene(item.boundingRect()) & QRectF(QPointF(0, 0), QSizeF(window->size()));
    for (const QQuickItem *above = &item; above; above = above->parentItem()) {
        if (above->opacity() <= 0.0)
            return false;
        // The item's own clip flag does not shrink its own area; each clipping ancestor intersects
        // its scene rectangle with what is left.
        if (above != &item && above->clip())
            shown &= above->mapRectToScene(above->boundingRect());
    }
    if (shown.isEmpty())
        return false;
    return !isCovered(*window);
}

} // namespace ViewVisibility
