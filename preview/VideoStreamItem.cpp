#include "preview/VideoStreamItem.h"

#include "capture/ISource.h"
#include "preview/PreviewClock.h"
#include "preview/SharedChannelFrames.h"
#include "preview/ViewVisibility.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGRendererInterface>

#include <cmath>

namespace {

VideoStreamItem::SourceProvider &provider()
{
    static VideoStreamItem::SourceProvider p;
    return p;
}

void releaseImage(void *image)
{
    delete static_cast<QImage *>(image);
}

// The software renderer draws RGBA bytes two to three times faster when they
// are said to have alpha than as RGBX (the camera's own frames, which OpenGL
// uploads as they are): the same bytes, no copy, held by the original image.
QImage forSoftwareRenderer(const QImage &image)
{
    if (image.format() != QImage::Format_RGBX8888)
        return image;
    auto *held = new QImage(image);
    return QImage(held->constBits(), held->width(), held->height(), held->bytesPerLine(), QImage::Format_RGBA8888,
                  releaseImage, held);
}

} // namespace

void VideoStreamItem::setSourceProvider(SourceProvider p)
{
    provider() = std::move(p);
}

VideoStreamItem::VideoStreamItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    connect(&PreviewClock::hold(), &PreviewClock::tick, this, &VideoStreamItem::onTimeout);
}

VideoStreamItem::~VideoStreamItem()
{
    SharedChannelFrames::withdraw(this);
    PreviewClock::release();
}

void VideoStreamItem::setChannelIndex(int channelIndex)
{
    if (channelIndex == m_channelIndex)
        return;
    SharedChannelFrames::withdraw(this);
    m_channelIndex = channelIndex;
    emit channelIndexChanged();
    update();
}

void VideoStreamItem::onTimeout()
{
    if (!ViewVisibility::isSeen(*this)) {
        // Nothing is fetched, scaled or drawn for a view nobody can see; the
        // last picture stays until the first look after it can be seen again.
        SharedChannelFrames::withdraw(this);
        m_pictureSize = QSize();
        return;
    }
    std::shared_ptr<ISource> source;
    if (provider() && m_channelIndex != 0) {
        source = provider()(m_channelIndex);
        ++m_fetches;
    }
    m_pictureSize = QSize();
    if (source) {
        const qreal dpr = window()->effectiveDevicePixelRatio();
        const QSize bounds(int(width() * dpr), int(height() * dpr));
        const QSize frame(source->width(), source->height());
        if (!frame.isEmpty() && !bounds.isEmpty())
            m_pictureSize = frame.scaled(bounds, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    }
    const QImage next = SharedChannelFrames::pictureFor(m_channelIndex, source, this, m_pictureSize, m_image);
    // the same picture as now: nothing to draw again
    if (next.cacheKey() == m_image.cacheKey())
        return;
    m_image = next;
    update();
}

QRectF VideoStreamItem::letterboxRect(const QSizeF &imageSize, const QSizeF &bounds)
{
    if (imageSize.isEmpty() || bounds.isEmpty())
        return QRectF();
    const QSizeF scaled = imageSize.scaled(bounds, Qt::KeepAspectRatio);
    return QRectF((bounds.width() - scaled.width()) * 0.5, (bounds.height() - scaled.height()) * 0.5,
                  scaled.width(), scaled.height());
}

// The item's node is the black field itself, a rectangle node, and the
// picture is its only child. The software renderer derives a new node's
// position and clip from its parent's recorded state, which it keeps for
// rectangle, transform and clip nodes but not for a plain QSGNode: a picture
// added later under a plain node was drawn at window coordinates, unclipped
// and over the tile's label. Each new frame gets a new picture node that owns
// its texture, so a texture is freed exactly once, with its node.
QRectF VideoStreamItem::pictureRect() const
{
    if (m_image.size() != m_pictureSize || !window())
        return letterboxRect(m_image.size(), size());
    // Centred on whole device pixels of the window, so that the picture is
    // copied as it is rather than resampled by the renderer.
    const qreal dpr = window()->effectiveDevicePixelRatio();
    const QSizeF drawn = QSizeF(m_image.size()) / dpr;
    const QPointF origin = mapToScene(QPointF(0, 0));
    const qreal x = std::round((origin.x() + (width() - drawn.width()) * 0.5) * dpr) / dpr - origin.x();
    const qreal y = std::round((origin.y() + (height() - drawn.height()) * 0.5) * dpr) / dpr - origin.y();
    return QRectF(QPointF(x, y), drawn);
}

QSGNode *VideoStreamItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *background = static_cast<QSGRectangleNode *>(oldNode);
    if (!background) {
        background = window()->createRectangleNode();
        background->setColor(Qt::black);
    }
    const QRectF bounds = boundingRect();
    background->setRect(bounds);

    auto *picture = static_cast<QSGImageNode *>(background->firstChild());
    const bool stale = picture && (m_image.isNull() || m_uploadedKey != m_image.cacheKey());
    if (stale) {
        background->removeChildNode(picture);
        delete picture;
        picture = nullptr;
        m_uploadedKey = 0;
    }
    if (m_image.isNull())
        return background;
    if (!picture) {
        picture = window()->createImageNode();
        picture->setOwnsTexture(true);
        picture->setFiltering(QSGTexture::Linear);
        // The node gets its texture before it joins the tree: renderers
        // look at a new node at once.
        // Pictures are opaque. The software renderer is told they have alpha
        // only so that it keeps the shared image as it is instead of
        // converting a copy for every view; OpenGL takes them as they are and
        // draws them without blending.
        const bool software = window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
        picture->setTexture(software ? window()->createTextureFromImage(forSoftwareRenderer(m_image),
                                                                        QQuickWindow::TextureHasAlphaChannel)
                                     : window()->createTextureFromImage(m_image));
        picture->setRect(pictureRect());
        background->appendChildNode(picture);
        m_uploadedKey = m_image.cacheKey();
    }
    picture->setRect(pictureRect());
    return background;
}

void VideoStreamItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The letterbox follows a resize at once, not at the next poll; until
    // then the picture is scaled to the new size.
    if (newGeometry.size() != oldGeometry.size()) {
        m_pictureSize = QSize();
        update();
    }
}
