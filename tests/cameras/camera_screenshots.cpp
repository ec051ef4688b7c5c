// Renders the monitoring grid with one to four virtual cameras, the preview
// panel while arming, the source dialog, and a channel recorded as its
// camera's own MJPEG pictures (tile and dialog), into the folder given as the
// first argument (docs/screenshots/ of the repository by default).

#include "CameraTestBackend.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTest>

namespace {

const char *kScene = R"(
import QtQuick
import QtQuick.Window
import Korvex 1.0
Window {
    id: window
    width: 1280; height: 760
    visible: true
    color: "black"
    property bool showPreview: false
    IsoMonitorGrid { id: grid; width: parent.width; height: window.showPreview ? 460 : parent.height }
    MainPreviewPanel { visible: window.showPreview; y: 460; width: 720; height: 300 }
    SourceConfigDialog { id: sourceConfigDialog; objectName: "dialog"; anchors.fill: parent; z: 150 }
}
)";

// The scene is given 400 ms of event processing so that earlier property changes are drawn before
// grabWindow copies the frame; the saved path is logged either way.
bool save(QQuickWindow *window, const QString &path)
{
    QTest::qWait(400);
    const bool ok = window->grabWindow().save(path);
    qInfo().noquote() << (ok ? "wrote" : "could not write") << path;
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("KORVEX_TEST_CAMERAS", "4");
    // The offscreen platform is forced only when the caller has not chosen one, so a caller can
    // still render on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // argv[1] is decoded in the local 8-bit encoding. Without it, the folder is built at compile
    // time from KORVEX_SOURCE_DIR.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                 : QStringLiteral(KORVEX_SOURCE_DIR "/docs/screenshots");
    QDir().mkpath(out);
    CameraTestBackend::prepareApplication();
    CameraTestBackend &backend = CameraTestBackend::instance();

    QQmlEngine engine;
    CameraTestBackend::exposeTo(engine);
    QQmlComponent component(&engine);
    // The qrc URL only gives the inline scene a base URL for its imports and error messages.
    component.setData(kScene, QUrl(QStringLiteral("qrc:/camera_screenshots.qml")));
    // root is declared after engine, so the window is destroyed before the engine that created it.
    std::unique_ptr<QObject> root(component.create());
    // qobject_cast returns null both when creation fails and when the root is not a window;
    // errorString then reports the QML errors.
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        qCritical() << component.errorString();
        return 1;
    }
    if (!QTest::qWaitForWindowExposed(window)) {
        qCritical() << "the window was never exposed";
        return 1;
    }
    // Results are combined with &=, so every picture is still attempted after a failure, and any
    // failure makes the exit status 1.
    bool ok = true;
    ok &= save(window, out + QStringLiteral("/monitor_grid_0.png"));
    // Cameras are added one at a time and stay assigned, so monitor_grid_n shows n cameras.
    // Storage turned on for channel 2 stays on for every later picture.
    for (int n = 1; n <= 4; ++n) {
        backend.cameras().setCameraForChannel(n, QStringLiteral("korvex-test://%1").arg(n), 1280, 720, 30.0f,
                                              QStringLiteral("Default"));
        if (n == 2)
            backend.model().setStorageEnabled(2, true);
        ok &= save(window, out + QStringLiteral("/monitor_grid_%1.png").arg(n));
    }

    // With showPreview set, the grid shrinks to 460 pixels in height and the preview panel appears
    // below it.
    backend.setActiveSourceId(2);
    window->setProperty("showPreview", true);
    backend.setProperty("isArming", true);
    backend.setProperty("countdownSeconds", 2);
    ok &= save(window, out + QStringLiteral("/main_preview_arming.png"));
    // The arming state and preview are switched off again before the dialog pictures.
    backend.setProperty("isArming", false);
    window->setProperty("showPreview", false);

    // Channel 4 is emptied so that the dialog opens it with false (a channel without a camera),
    // while channel 2 is opened with true.
    backend.cameras().removeCameraFromChannel(4);
    QObject *dialog = root->findChild<QObject *>(QStringLiteral("dialog"));
    QMetaObject::invokeMethod(dialog, "openForChannel", Q_ARG(QVariant, 4), Q_ARG(QVariant, false));
    ok &= save(window, out + QStringLiteral("/source_dialog_add.png"));
    // Each dialog is closed before the next openForChannel, so each picture starts from a closed
    // dialog.
    QMetaObject::invokeMethod(dialog, "cancelAndClose");
    QMetaObject::invokeMethod(dialog, "openForChannel", Q_ARG(QVariant, 2), Q_ARG(QVariant, true));
    ok &= save(window, out + QStringLiteral("/source_dialog_edit.png"));
    QMetaObject::invokeMethod(dialog, "cancelAndClose");

    // A channel recorded as its camera's own MJPEG pictures: the tile's label
    // and the dialog's "Record as".
    backend.listCompressedTestCamera(true);
    // This MJPEG link relies on the compressed test camera being listed by the call just above.
    backend.cameras().setCameraForChannel(2, QStringLiteral("korvex-test-mjpeg://1"), 1920, 1080, 30.0f,
                                          QStringLiteral("Default"), QStringLiteral("MJPEG"));
    // A refused "camera" record-as choice also makes the run fail.
    ok &= backend.cameras().setRecordAsForChannel(2, QStringLiteral("camera"));
    ok &= save(window, out + QStringLiteral("/monitor_grid_record_as.png"));
    QMetaObject::invokeMethod(dialog, "openForChannel", Q_ARG(QVariant, 2), Q_ARG(QVariant, true));
    ok &= save(window, out + QStringLiteral("/source_dialog_record_as.png"));
    QMetaObject::invokeMethod(dialog, "cancelAndClose");
    return ok ? 0 : 1;
}
