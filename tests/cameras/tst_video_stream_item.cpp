#include "CameraTestBackend.h"

#include "capture/CameraCapture.h"
#include "capture/FrameStore.h"
#include "preview/SharedChannelFrames.h"
#include "preview/VideoStreamItem.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <map>

namespace {

// A camera the test feeds by hand: each deliver() is one frame of one grey
// level, handed to the frame sinks (the preview scaler) on the calling thread.
class HandFedCamera : public ISource
{
public:
    HandFedCamera(int width, int height) { m_frames.reset(width, height); }
    void deliver(uint8_t grey)
    {
        const std::size_t pixels = std::size_t(m_frames.width()) * std::size_t(m_frames.height());
        m_frames.write([&](uint8_t *rgba) {
            for (std::size_t i = 0; i < pixels; ++i) {
                std::memset(rgba + i * 4, grey, 3);
                rgba[i * 4 + 3] = 255;
            }
            return true;
        });
    }
    unsigned int textureId() override { return 0; }
    int width() override { return m_frames.width(); }
    int height() override { return m_frames.height(); }
    void updateTexture() override {}
    void getLatestFrame(std::vector<uint8_t> &out) override { m_frames.read(out); }
    std::shared_ptr<const SharedFrame> shareLatestFrame() override { return m_frames.share(); }
    bool addFrameSink(std::shared_ptr<IFrameSink> sink) override
    {
        m_frames.addSink(std::move(sink));
        return true;
    }
    void removeFrameSink(const IFrameSink *sink) override { m_frames.removeSink(sink); }
    std::string name() override { return "Hand-fed"; }
    void setName(std::string) override {}

private:
    FrameStore m_frames;
};

// Whether every pixel's colour is grey level grey (alpha aside: the all-zero
// frame before the first has none, and views draw it black).
bool isGrey(const QImage &image, uint8_t grey)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffffu) != (qRgb(grey, grey, grey) & 0xffffffu))
                return false;
    return !image.isNull();
}

std::unique_ptr<QQuickWindow> shownWindow(QSize size)
{
    auto window = std::make_unique<QQuickWindow>();
    window->resize(size);
    window->setColor(Qt::magenta);
    window->show();
    return window;
}

VideoStreamItem *addView(QQuickItem *parent, int channel, const QRectF &geometry)
{
    auto *view = new VideoStreamItem(parent);
    view->setPosition(geometry.topLeft());
    view->setSize(geometry.size());
    view->setChannelIndex(channel);
    return view;
}

} // namespace

class TestVideoStreamItem : public QObject
{
    Q_OBJECT

    std::map<int, std::shared_ptr<HandFedCamera>> m_handFed;

    void useVirtualCamera(int channel, int camera, int width, int height)
    {
        CameraTestBackend::instance().cameras().setCameraForChannel(
            channel, QStringLiteral("korvex-test://%1").arg(camera), width, height, 30.0f, QStringLiteral("Default"));
    }

private slots:
    void initTestCase()
    {
        CameraTestBackend::prepareApplication();
        // hand-fed cameras first, then the test cameras assigned to channels
        VideoStreamItem::setSourceProvider([this](int id) -> std::shared_ptr<ISource> {
            if (auto it = m_handFed.find(id); it != m_handFed.end())
                return it->second;
            return CameraTestBackend::instance().cameras().cameraSourceForChannel(id);
        });
    }
    void cleanup()
    {
        CameraTestBackend::instance().reset();
        m_handFed.clear();
    }

    void letterbox_data()
    {
        QTest::addColumn<QSizeF>("image");
        QTest::addColumn<QSizeF>("bounds");
        QTest::addColumn<QRectF>("drawn");
        QTest::newRow("1080p in a square") << QSizeF(1920, 1080) << QSizeF(400, 400) << QRectF(0, 87.5, 400, 225);
        QTest::newRow("4:3 in 1080p") << QSizeF(640, 480) << QSizeF(1920, 1080) << QRectF(240, 0, 1440, 1080);
        QTest::newRow("same aspect") << QSizeF(1280, 720) << QSizeF(640, 360) << QRectF(0, 0, 640, 360);
        QTest::newRow("empty item") << QSizeF(1280, 720) << QSizeF(0, 0) << QRectF();
    }
    void letterbox()
    {
        QFETCH(QSizeF, image);
        QFETCH(QSizeF, bounds);
        QFETCH(QRectF, drawn);
        QCOMPARE(VideoStreamItem::letterboxRect(image, bounds), drawn);
    }

    void settingTheSameChannelEmitsNothing()
    {
        VideoStreamItem item;
        QSignalSpy spy(&item, &VideoStreamItem::channelIndexChanged);
        item.setChannelIndex(2);
        item.setChannelIndex(2);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(item.channelIndex(), 2);
    }

    void aChannelWithoutCameraStaysBlack_data()
    {
        QTest::addColumn<int>("channel");
        QTest::newRow("channel 0") << 0;
        QTest::newRow("channel without camera") << 3;
    }
    void aChannelWithoutCameraStaysBlack()
    {
        QFETCH(int, channel);
        const auto window = shownWindow(QSize(320, 180));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        VideoStreamItem *view = addView(window->contentItem(), channel, QRectF(0, 0, 320, 180));
        view->onTimeout();
        QVERIFY(view->image().isNull());
        QCOMPARE(view->pictureSize(), QSize());
    }

    void showsTheCameraAndTurnsBlackWithinOneTickOfRemoval()
    {
        useVirtualCamera(2, 1, 640, 480);
        const auto window = shownWindow(QSize(640, 480));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        VideoStreamItem *view = addView(window->contentItem(), 2, QRectF(0, 0, 640, 480));
        view->onTimeout();
        QCOMPARE(view->image().size(), QSize(640, 480));
        CameraTestBackend::instance().cameras().removeCameraFromChannel(2);
        view->onTimeout();
        QVERIFY(view->image().isNull());
    }

    void viewsOfOneChannelShareOneFrame()
    {
        useVirtualCamera(1, 2, 640, 480);
        const auto window = shownWindow(QSize(640, 400));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        VideoStreamItem *tile = addView(window->contentItem(), 1, QRectF(0, 0, 320, 180));
        VideoStreamItem *preview = addView(window->contentItem(), 1, QRectF(320, 0, 320, 180));
        // A picture may land between the two polls, and then the second view
        // rightly shows the newer one; a few tries give a pair of polls with
        // none between them. Views that each made their own picture would
        // never share one.
        bool shared = false;
        for (int attempt = 0; attempt < 10 && !shared; ++attempt) {
            tile->onTimeout();
            preview->onTimeout();
            QVERIFY(!tile->image().isNull());
            shared = preview->image().cacheKey() == tile->image().cacheKey();
        }
        QVERIFY(shared);
    }

    // Views get the picture at the size they draw it (device pixels): the
    // camera's frame fitted into the view, made once per frame by the
    // channel's scaler; a view larger than the camera gets the frame itself
    // and scales it up as it draws.
    void thePictureHasTheSizeItIsDrawnAt_data()
    {
        QTest::addColumn<QSize>("camera");
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<bool>("scaled");
        QTest::newRow("1080p in a square") << QSize(1920, 1080) << QSizeF(400, 400) << QSize(400, 225) << true;
        QTest::newRow("1080p in a grid tile") << QSize(1920, 1080) << QSizeF(636, 266) << QSize(472, 266) << true;
        QTest::newRow("720p in the preview") << QSize(1280, 720) << QSizeF(640, 360) << QSize(640, 360) << true;
        QTest::newRow("a view larger than the camera") << QSize(640, 480) << QSizeF(800, 700) << QSize(640, 480)
                                                       << false;
    }
    void thePictureHasTheSizeItIsDrawnAt()
    {
        QFETCH(QSize, camera);
        QFETCH(QSizeF, view);
        QFETCH(QSize, picture);
        QFETCH(bool, scaled);
        auto fed = std::make_shared<HandFedCamera>(camera.width(), camera.height());
        m_handFed[1] = fed;
        const auto window = shownWindow(QSize(800, 700));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        VideoStreamItem *item = addView(window->contentItem(), 1, QRectF(QPointF(0, 0), view));
        item->onTimeout();
        fed->deliver(70);
        QTRY_COMPARE(SharedChannelFrames::countersFor(1).framesScaled, uint64_t(1));
        item->onTimeout();
        QCOMPARE(item->image().size(), picture);
        QVERIFY(isGrey(item->image(), 70));
        // a scaled picture is made in the window's pixel format; the camera's
        // own frame is shared as it is
        QCOMPARE(item->image().format() == QImage::Format_RGB32, scaled);
        QCOMPARE(item->pictureSize(), camera.scaled(view.toSize(), Qt::KeepAspectRatio));
        QCOMPARE(SharedChannelFrames::countersFor(1).target, item->pictureSize());
    }

    // Two views of one camera: pictures are made at the larger view's size
    // and both show them; once the larger view is gone, at the other's.
    void theLargestViewSetsTheSize()
    {
        auto camera = std::make_shared<HandFedCamera>(1920, 1080);
        m_handFed[1] = camera;
        const auto window = shownWindow(QSize(1280, 720));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        VideoStreamItem *tile = addView(window->contentItem(), 1, QRectF(0, 0, 636, 266));
        VideoStreamItem *preview = addView(window->contentItem(), 1, QRectF(0, 270, 640, 360));
        const auto tick = [&] {
            tile->onTimeout();
            preview->onTimeout();
        };
        tick();
        QCOMPARE(SharedChannelFrames::countersFor(1).target, QSize(640, 360));
        camera->deliver(30);
        QTRY_COMPARE(SharedChannelFrames::countersFor(1).framesScaled, uint64_t(1));
        tick();
        QCOMPARE(tile->image().size(), QSize(640, 360));
        QCOMPARE(preview->image().cacheKey(), tile->image().cacheKey());

        preview->setVisible(false);
        tick();
        QCOMPARE(SharedChannelFrames::countersFor(1).target, QSize(472, 266));
        camera->deliver(31);
        QTRY_COMPARE(SharedChannelFrames::countersFor(1).framesScaled, uint64_t(2));
        tick();
        QCOMPARE(tile->image().size(), QSize(472, 266));
        QVERIFY(isGrey(tile->image(), 31));
    }

    // A view nobody can see asks for no picture: its camera's frames are not
    // scaled for it, and when no other view looks, skipped as they arrive.
    void viewsNobodyCanSeeFetchNothing_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"hidden view", "hidden parent", "no area", "transparent parent", "clipped away",
                                "outside the window", "window hidden", "window minimized",
                                "window covered by another"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }
    void viewsNobodyCanSeeFetchNothing()
    {
        QFETCH(QString, how);
        auto camera = std::make_shared<HandFedCamera>(128, 72);
        m_handFed[1] = camera;
        const auto window = shownWindow(QSize(640, 480));
        window->setPosition(0, 0);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *holder = new QQuickItem(window->contentItem());
        holder->setSize(QSizeF(640, 480));
        VideoStreamItem *view = addView(holder, 1, QRectF(0, 0, 64, 36));
        // seen first: it asks, and the camera's frames are scaled for it
        view->onTimeout();
        QVERIFY(view->fetchCount() >= 1);
        camera->deliver(1);
        QTRY_COMPARE(SharedChannelFrames::countersFor(1).framesScaled, uint64_t(1));

        std::unique_ptr<QQuickWindow> cover;
        if (how == "hidden view")
            view->setVisible(false);
        else if (how == "hidden parent")
            holder->setVisible(false);
        else if (how == "no area")
            view->setWidth(0);
        else if (how == "transparent parent")
            holder->setOpacity(0.0);
        else if (how == "clipped away") {
            holder->setClip(true);
            holder->setSize(QSizeF(100, 100));
            view->setPosition(QPointF(120, 0));
        } else if (how == "outside the window")
            view->setPosition(QPointF(700, 0));
        else if (how == "window hidden")
            window->hide();
        else if (how == "window minimized")
            window->showMinimized();
        else if (how == "window covered by another") {
            cover = std::make_unique<QQuickWindow>();
            cover->setGeometry(QRect(0, 0, 800, 600));
            cover->show();
            cover->requestActivate();
            QTRY_COMPARE(QGuiApplication::focusWindow(), cover.get());
        }
        view->onTimeout();
        const quint64 fetches = view->fetchCount();
        const SharedChannelFrames::Counters before = SharedChannelFrames::countersFor(1);
        QCOMPARE(before.target, QSize());
        // the camera goes on delivering; nothing of it is scaled any more
        for (uint8_t grey : {2, 3, 4}) {
            camera->deliver(grey);
            view->onTimeout();
        }
        QCOMPARE(view->fetchCount(), fetches);
        const SharedChannelFrames::Counters after = SharedChannelFrames::countersFor(1);
        QCOMPARE(after.framesUnseen, before.framesUnseen + 3);
        QCOMPARE(after.framesScaled, uint64_t(1));
        QCOMPARE(after.cameraFetches, before.cameraFetches);
    }

    // Frame by frame: while no view can see the camera its frames are skipped
    // as they arrive; once one can, the next frame is scaled for it.
    void framesAreSkippedWhileNobodyCanSee()
    {
        auto camera = std::make_shared<HandFedCamera>(64, 36);
        m_handFed[1] = camera;
        const auto window = shownWindow(QSize(320, 180));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        VideoStreamItem *view = addView(window->contentItem(), 1, QRectF(0, 0, 32, 18));
        view->onTimeout();
        QCOMPARE(SharedChannelFrames::countersFor(1).target, QSize(32, 18));
        camera->deliver(50);
        QTRY_COMPARE(SharedChannelFrames::countersFor(1).framesScaled, uint64_t(1));
        view->onTimeout();
        QCOMPARE(view->image().size(), QSize(32, 18));
        QVERIFY(isGrey(view->image(), 50));

        view->setVisible(false);
        view->onTimeout();
        const quint64 fetches = view->fetchCount();
        for (uint8_t grey : {51, 52, 53})
            camera->deliver(grey);
        view->onTimeout();
        QCOMPARE(SharedChannelFrames::countersFor(1).framesUnseen, uint64_t(3));
        QCOMPARE(SharedChannelFrames::countersFor(1).framesScaled, uint64_t(1));
        QCOMPARE(view->fetchCount(), fetches);

        view->setVisible(true);
        view->onTimeout();
        QCOMPARE(view->fetchCount(), fetches + 1);
        camera->deliver(60);
        QTRY_COMPARE(SharedChannelFrames::countersFor(1).framesScaled, uint64_t(2));
        view->onTimeout();
        QVERIFY(isGrey(view->image(), 60));
    }

    // Before its first frame a just-opened camera shows an all-black picture
    // (its all-zero frame, nothing to scale).
    void theFirstPictureIsBlack()
    {
        m_handFed[2] = std::make_shared<HandFedCamera>(64, 36);
        const auto window = shownWindow(QSize(64, 36));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        VideoStreamItem *view = addView(window->contentItem(), 2, QRectF(0, 0, 64, 36));
        view->onTimeout();
        QVERIFY(isGrey(view->image(), 0));
        QCOMPARE(SharedChannelFrames::countersFor(2).framesScaled, uint64_t(0));
        QTest::qWait(80);
        const QImage shot = window->grabWindow();
        QCOMPARE(shot.pixelColor(32, 18), QColor(Qt::black));
    }

    void drawsLetterboxedOnBlack()
    {
        useVirtualCamera(1, 3, 1920, 1080);
        const auto window = shownWindow(QSize(400, 400));
        VideoStreamItem *item = addView(window->contentItem(), 1, QRectF(0, 0, 400, 400));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(item->image().size(), QSize(400, 225));
        QTest::qWait(80);
        const QImage shot = window->grabWindow();
        QCOMPARE(shot.size(), QSize(400, 400));
        // Bars above and below the picture are black; the picture, drawn at
        // its own size on whole pixels, fills rows 88..312.
        for (int y : {2, 80, 87, 313, 320, 397})
            QCOMPARE(shot.pixelColor(200, y), QColor(Qt::black));
        // The marks strip (white/black cells) starts the picture; below it the colour bars.
        const QColor inside = shot.pixelColor(30, 250);
        QVERIFY2(inside != QColor(Qt::black) && inside != QColor(Qt::magenta), qPrintable(inside.name()));
        for (int y : {88, 312}) {
            bool drawn = false;
            for (int x = 0; x < 400 && !drawn; x += 10)
                drawn = shot.pixelColor(x, y) != QColor(Qt::black);
            QVERIFY2(drawn, qPrintable(QString::number(y)));
        }
    }
};

QTEST_MAIN(TestVideoStreamItem)
#include "tst_video_stream_item.moc"
