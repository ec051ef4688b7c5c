#pragma once

#include <QString>

// Which renderer Qt Quick draws the windows with. Without a graphics
// processor, OpenGL runs on the processor (Mesa's llvmpipe) and redraws the
// whole window for every frame: with live camera views that is most of what
// the program costs. Qt Quick's software renderer repaints only what changed
// (the pictures, an animated border), so on such a machine it is used instead.
// GUI thread, after the application object exists and before the first window.
namespace SceneRenderer {

// Whether an OpenGL renderer string (GL_RENDERER) names a rasterizer that runs
// on the processor: Mesa's llvmpipe, softpipe and swrast, OpenSWR.
bool isSoftwareRasterizer(const QString &openGlRenderer);

// Probes OpenGL once (a context on an offscreen surface) and, when it renders
// on the processor, switches Qt Quick to its software renderer. Does nothing
// when the user chose a renderer (QT_QUICK_BACKEND, QSG_RHI_BACKEND) or the
// platform offers no OpenGL. Returns the OpenGL renderer string (empty when
// none was probed).
QString chooseForThisMachine();

} // namespace SceneRenderer
