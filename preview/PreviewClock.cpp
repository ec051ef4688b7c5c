/*
 * A single clock, created on first use as a child of the application, counts its holders: the
 * first hold starts the timer and the last release stops it.
 */
#include "preview/PreviewClock.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QPointer<PreviewClock> &instance()
{
    static QPointer<PreviewClock> clock;
    return clock;
}

} // namespace

PreviewClock::PreviewClock(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PreviewClock::tick);
}

PreviewClock &PreviewClock::hold()
{
    QPointer<PreviewClock> &clock = instance();
    if (!clock)
        clock = new PreviewClock(QCoreApplication::instance());
    if (clock->m_holders++ == 0)
        clock->m_timer.start();
    return *clock;
}

void PreviewClock::release()
{
    QPointer<PreviewClock> &clock = instance();
    // Without holders, or once the clock is gone, release does nothing, so the count never drops
    // below zero.
    if (clock && clock->m_holders > 0 && --clock->m_holders == 0)
        clock->m_timer.stop();
}
