#pragma once

#include <QImage>
#include <QQuickItem>
#include <QRectF>
#include <QSize>

#include <functional>
#include <memory>

class ISource;

// Shows one channel's live camera picture letterboxed on black. All views poll
// on one shared 33 ms clock (PreviewClock), so a window redraws once per tick,
// through the process-wide source provider (in the program: the application
// manager's cameraSourceForChannel). A view that can be seen asks its channel
// for a picture of the size it draws it at (device pixels); the channel's
// scaler makes each camera frame once at the largest such size, off the GUI
// thread, and every view of the channel shares that image (SharedChannelFrames).
// A view that cannot be seen (hidden, no area, clipped away, its window hidden,
// minimized or covered) asks for nothing and keeps its last picture until it
// can be seen again.
// Threads: GUI thread only (updatePaintNode runs while the GUI thread waits).
class VideoStreamItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(int channelIndex READ channelIndex WRITE setChannelIndex NOTIFY channelIndexChanged)

public:
    using SourceProvider = std::function<std::shared_ptr<ISource>(int channelId)>;
    // Set once by the shell before any item polls; without one every item stays black.
    static void setSourceProvider(SourceProvider provider);

    explicit VideoStreamItem(QQuickItem *parent = nullptr);
    ~VideoStreamItem() override;

    int channelIndex() const { return m_channelIndex; }
    void setChannelIndex(int channelIndex);

    // The picture shown now (null while black).
    QImage image() const { return m_image; }
    // The size the picture is drawn at, in device pixels: the camera's frame
    // fitted into the item. Empty while the view cannot be seen or has no camera.
    QSize pictureSize() const { return m_pictureSize; }
    // Polls in which the view asked its channel for a picture (a view that
    // cannot be seen asks for none).
    quint64 fetchCount() const { return m_fetches; }

    // Where an image of imageSize is drawn inside bounds: scaled to fit,
    // aspect kept, centred.
    static QRectF letterboxRect(const QSizeF &imageSize, const QSizeF &bounds);

signals:
    void channelIndexChanged();

public slots:
    void onTimeout();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // Where the picture goes: a picture of the view's own size at whole device
    // pixels (drawn without scaling), any other letterboxed.
    QRectF pictureRect() const;

    int m_channelIndex = 0;
    QImage m_image;
    QSize m_pictureSize;
    quint64 m_fetches = 0;
    qint64 m_uploadedKey = 0;
};
