/*
 * Picks Qt Quick's renderer once at startup. A throwaway OpenGL context on an offscreen surface
 * reports its GL_RENDERER string. When that string names a rasterizer running on the processor, Qt
 * Quick is switched to its software renderer. A renderer chosen through the environment, or the
 * offscreen platform, skips the probe.
 */
#include "preview/SceneRenderer.h"

#include <QDebug>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace SceneRenderer {

bool isSoftwareRasterizer(const QString &openGlRenderer)
{
    static const char *const kSoftware[] = {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swr ",
                                            "openswr"};
    // The trailing space lets the "swr " entry match a name that ends in swr as well as one
    // followed by more words, but not a longer word beginning with swr.
    const QString name = openGlRenderer.toLower() + QLatin1Char(' ');
    for (const char *software : kSoftware) {
        if (name.contains(QLatin1String(software)))
            return true;
    }
    return false;
}

namespace {

QString probeOpenGlRenderer()
{
    QOpenGLContext context;
    // Every failure yields an empty string, which isSoftwareRasterizer rejects, so Qt Quick's
    // default renderer stays.
    if (!context.create())
        return QString();
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return QString();
    const auto *name = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = name ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    return renderer;
}

} // namespace

QString chooseForThisMachine()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return QString();
    // The offscreen platform draws in software already.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return QString();
    const QString renderer = probeOpenGlRenderer();
    if (isSoftwareRasterizer(renderer)) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        qDebug() << "[Korvex] OpenGL runs on the processor here, so Qt Quick's software renderer draws the windows:"
                 << renderer;
    }
    return renderer;
}

} // namespace SceneRenderer
