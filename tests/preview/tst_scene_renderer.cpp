// Which renderer draws the windows: OpenGL renderer strings that name a
// rasterizer running on the processor are told apart from graphics processors.

#include "preview/SceneRenderer.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtTest>

class TestSceneRenderer : public QObject
{
    Q_OBJECT

private slots:
    void softwareRasterizersAreRecognized_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
        QTest::newRow("softpipe") << "softpipe" << true;
        QTest::newRow("classic swrast") << "Software Rasterizer" << true;
        QTest::newRow("OpenSWR") << "SWR (LLVM 12.0.0, 256 bits)" << true;
        QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
        QTest::newRow("AMD, LLVM-compiled shaders") << "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)" << false;
        QTest::newRow("NVIDIA") << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << false;
        QTest::newRow("a virtual machine's host GPU") << "virgl (AMD Radeon RX 6600)" << false;
        QTest::newRow("nothing probed") << "" << false;
    }
    void softwareRasterizersAreRecognized()
    {
        QFETCH(QString, renderer);
        QFETCH(bool, software);
        QCOMPARE(SceneRenderer::isSoftwareRasterizer(renderer), software);
    }

    // The offscreen platform draws in software already: nothing is probed or changed.
    void theOffscreenPlatformIsLeftAsItIs()
    {
        const QSGRendererInterface::GraphicsApi before = QQuickWindow::graphicsApi();
        QCOMPARE(SceneRenderer::chooseForThisMachine(), QString());
        QCOMPARE(QQuickWindow::graphicsApi(), before);
    }
};

QTEST_MAIN(TestSceneRenderer)
#include "tst_scene_renderer.moc"
