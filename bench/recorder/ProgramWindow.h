#pragma once

#include <QString>

#include <atomic>
#include <memory>

class QQmlEngine;
class QQuickWindow;

// The program's main window (Main.qml over the program's backend, which the
// engine must already see), shown as an operator has it during a take.
// GUI thread only; frames are counted on the render thread (an atomic).
class ProgramWindow
{
public:
    explicit ProgramWindow(QQmlEngine &engine);
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow &) = delete;
    ProgramWindow &operator=(const ProgramWindow &) = delete;

    // Creates the window and waits until it is exposed and has drawn a few
    // frames; false, with the reason in *error, when it does not load or show.
    bool show(QString *error);
    // Frames the window has presented since show().
    int framesPresented() const { return m_frames.load(); }
    // CPU seconds so far of the threads that only draw the window: the scene
    // graph's render thread, Mesa's llvmpipe threads (software GL), Qt's
    // pooled threads (image scaling for the views) and the X event reader.
    // The GUI thread, which also runs the take's clock, is not among them.
    static double drawingThreadsCpuSeconds();

private:
    QQmlEngine &m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::atomic<int> m_frames{0};
};
