#pragma once

#include <QObject>
#include <QTimer>

// The one poll clock of all preview views: a tick polls every view at once, so
// a window with several views redraws once per tick, not once per view.
// Runs while any view holds it. GUI thread only.
class PreviewClock : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 33;

    // The clock (created on first use, a child of the application), running
    // from the first hold to the last release.
    static PreviewClock &hold();
    static void release();

signals:
    void tick();

private:
    explicit PreviewClock(QObject *parent);

    QTimer m_timer;
    int m_holders = 0;
};
