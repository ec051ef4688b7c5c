/*
 * Loads Main.qml through the given engine and owns the window it creates. Each presented frame is
 * counted into an atomic through frameSwapped on the render thread. show() waits until the window
 * is exposed and has drawn five frames, then zeroes the count, so framesPresented() covers only
 * what follows. The destructor closes and deletes the window and then lets the event loop run
 * briefly.
 */
#include "ProgramWindow.h"

#include "ThreadCpu.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

ProgramWindow::ProgramWindow(QQmlEngine &engine) : m_engine(engine) {}

ProgramWindow::~ProgramWindow()
{
    if (m_window) {
        m_window->close();
        m_window.reset();
        // Let the scene graph and the views let go of their frames.
        QTest::qWait(200);
    }
}

bool ProgramWindow::show(QString *error)
{
    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/Korvex/ui/qml/Main.qml")));
    QObject *created = component.create();
    auto *window = qobject_cast<QQuickWindow *>(created);
    // create() may return an object that is not a window, or null. That object is deleted here.
    if (!window) {
        delete created;
        *error = QStringLiteral("the main window did not load: %1").arg(component.errorString().trimmed());
        return false;
    }
    m_window.reset(window);
    // The direct connection runs the increment on the render thread that emits frameSwapped, which
    // is why the counter is atomic.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++m_frames; }, Qt::DirectConnection);
    window->show();
    if (!QTest::qWaitForWindowExposed(window, 10000)) {
        *error = QStringLiteral("the main window was not shown on the display");
        return false;
    }
    // The tiles come live with the cameras' frames.
    if (!QTest::qWaitFor([this] { return m_frames.load() >= 5; }, 10000)) {
        *error = QStringLiteral("the main window presented no frames");
        return false;
    }
    // The warm-up frames are discarded, so the count starts when show() returns true.
    m_frames = 0;
    return true;
}

double ProgramWindow::drawingThreadsCpuSeconds()
{
    return ThreadCpu::secondsOfThreadsNamed(
        {QStringLiteral("QSGRenderThread"), QStringLiteral("llvmpipe-"), QStringLiteral("Thread (pooled)"),
         QStringLiteral("QXcbEventQueue")});
}
