#pragma once

#include "capture/ICaptureStream.h"
#include "capture/VideoDeviceInfo.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CameraCapture;

// One channel's camera choice, as the caller asked for it.
struct CameraAssignment
{
    QString link;
    QString name;
    int width = 1920;
    int height = 1080;
    float framerate = 30.0f;
    QString colorRange = QStringLiteral("Default");
    QString busInfo; // where the device was attached when chosen, empty when unknown
    // The format it was opened in, by the device's name for it ("MJPEG",
    // "YUY2"); empty when the device listed none.
    QString formatName;
    // "Record as" (RecordAsChoice): "encode", or "camera" (only with a
    // compressed format).
    QString recordAs = QStringLiteral("encode");
};

// Puts cameras on channels and takes them off again, remembers each channel's
// choice, answers the camera and format questions of the interface from the
// start-up scan, keeps the channel audio-to-camera binding and builds the
// device inventory document. The camera list comes from the start-up scan
// and is listed again (refreshCameraList) when the source dialog opens and
// when the system reports a device plugged in or out. Owned by the
// application manager; QML reaches it as AppManager.cameras. The manager connects channelVideoChanged to the
// channel model's setHasActiveVideo.
// Threads: GUI thread only. Camera sources are shared: cameraSourceForChannel
// hands out a reference, so a replaced source stays alive until its last
// reader lets go.
// The "Record as" choice stays with the channel's assignment: a new camera or
// format keeps it, a raw format turns "camera" back to "encode". While a take
// runs (setTakeRunning) the choice is fixed: setRecordAsForChannel refuses,
// and a raw format chosen meanwhile turns it back only once the take ends.
class CameraAssignments : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList availableCameras READ getAvailableCameras NOTIFY availableCamerasChanged)

public:
    // The device operations, replaceable for tests. Defaults: CameraCapture's
    // inventory and open on the system's devices.
    struct DeviceLayer
    {
        std::function<std::vector<VideoDeviceInfo>()> listDevices;
        std::function<std::vector<VideoFormatInfo>(const std::wstring &)> listFormats;
        std::function<CaptureStart(CameraCapture &, const std::wstring &, const VideoFormatInfo &)> open;
    };
    static DeviceLayer systemDevices();

    explicit CameraAssignments(QObject *parent = nullptr);
    explicit CameraAssignments(DeviceLayer devices, QObject *parent = nullptr);
    ~CameraAssignments() override;

    // Replaces the device operations (tests: cameras with formats the test
    // cameras do not list). Channels keep the cameras they run.
    void setDeviceLayer(DeviceLayer devices) { m_devices = std::move(devices); }

    // The start-up scan's results ({"name","link"} maps; link -> format maps).
    void setScanResults(const QVariantList &cameras, const QVariantMap &formatsByLink);
    // Lists the cameras and their formats again through the device layer (the
    // listing the remote control's device inventory uses), so a camera plugged
    // in or pulled out since the last listing is offered or no longer offered.
    // Channels keep the cameras they run.
    Q_INVOKABLE void refreshCameraList();
    Q_INVOKABLE QVariantList getAvailableCameras() const { return m_cameraListCache; }
    Q_INVOKABLE QVariantList getCameraFormats(const QString &deviceLink) const;
    // Every listed camera's format maps by link.
    QVariantMap cameraFormatsCache() const { return m_cameraFormatsCache; }

    // Opens the camera in the format closest to the request
    // (CameraFormatChoice): formatName ("MJPEG") opens a format of that name
    // when the camera lists one; empty chooses by size and rate alone.
    Q_INVOKABLE void setCameraForChannel(int channelId, const QString &deviceLink, int width = 1920, int height = 1080,
                             float framerate = 30.0f, const QString &colorRange = QStringLiteral("Default"),
                             const QString &formatName = QString());
    Q_INVOKABLE void removeCameraFromChannel(int channelId);
    // Opens the channel's camera again after it was lost, in its chosen
    // format and into the same source, so whoever listens to that source (a
    // take's track) keeps receiving frames. The camera is looked for at its
    // path, then by its name and bus on another path (the assignment then
    // follows it there). Fails, changing nothing, when the channel has no
    // source or the camera is not connected.
    CaptureStart reopenCameraForChannel(int channelId);
    // Puts back a stale assignment (a camera choice without a running source)
    // exactly as given: any source of the channel is stopped, nothing is opened
    // and the channel model is left alone.
    Q_INVOKABLE void restoreStaleCameraForChannel(int channelId, const QString &deviceLink, int width, int height,
                                      float framerate, const QString &colorRange,
                                      const QString &formatName = QString(),
                                      const QString &recordAs = QStringLiteral("encode"));

    Q_INVOKABLE QString getCameraLinkForChannel(int channelId) const;
    Q_INVOKABLE QString getCameraNameForChannel(int channelId) const;
    Q_INVOKABLE int getCameraWidthForChannel(int channelId) const;
    Q_INVOKABLE int getCameraHeightForChannel(int channelId) const;
    Q_INVOKABLE float getCameraFramerateForChannel(int channelId) const;
    Q_INVOKABLE QString getCameraColorRangeForChannel(int channelId) const;
    // The format the channel's camera was opened in ("MJPEG"); empty without one.
    Q_INVOKABLE QString getCameraFormatNameForChannel(int channelId) const;

    // "Record as": "encode" (also for a channel without a camera) or "camera".
    Q_INVOKABLE QString getRecordAsForChannel(int channelId) const;
    // Sets it; false, changing nothing, for another value, a channel without
    // a camera, "camera" with a format that is not compressed, or while a
    // take runs (a warning says which). Setting the current value is true.
    Q_INVOKABLE bool setRecordAsForChannel(int channelId, const QString &recordAs);
    // What the tile shows: the compression ("MJPEG", "H.264") of a channel
    // recorded as the camera's own, empty when it is encoded.
    Q_INVOKABLE QString recordAsTagForChannel(int channelId) const;
    // "Encode" or "Camera's own (MJPEG)" / "Camera's own (H.264)".
    Q_INVOKABLE QString recordAsLabelForChannel(int channelId) const;
    // The "Record as" entries a format offers ({"value", "text"} maps).
    Q_INVOKABLE QVariantList recordAsOptions(const QString &formatName) const;
    // The channels (ascending) whose camera is recorded as the camera's own.
    QList<int> channelsRecordingOwnFormat() const;
    // A take started or ended; see the class comment.
    void setTakeRunning(bool running);
    bool isTakeRunning() const { return m_takeRunning; }
    // True while the channel has a source that is running.
    Q_INVOKABLE bool isCameraRunningForChannel(int channelId) const;
    // Why the camera last chosen for the channel did not open ("<link>:
    // <reason>"); empty once a camera runs or the channel has none.
    Q_INVOKABLE QString cameraFailureForChannel(int channelId) const;

    // The camera (0 none, 1..4) whose file a channel's audio belongs to.
    Q_INVOKABLE void setChannelCameraLink(int channelId, int cameraId);
    Q_INVOKABLE int getChannelCameraLink(int channelId) const;

    // The inventory document: compact JSON with sorted keys; audioDevices in order.
    QByteArray buildDevicesInfoDocument(const QStringList &audioDevices) const;
    // Writes it to "devices_info.json" in the device inventory folder (the
    // current folder in a build tree, $XDG_DATA_HOME/korvex when installed);
    // a warning in the message log when the file cannot be opened.
    void saveDevicesInfoFile(const QStringList &audioDevices) const;

    // A reference to the channel's source, empty when it has none.
    std::shared_ptr<CameraCapture> cameraSourceForChannel(int channelId) const;
    // Every channel's source (the recording session records the running ones).
    std::map<int, std::shared_ptr<CameraCapture>> cameraSources() const { return m_cameraSources; }

signals:
    // The camera list or a listed camera's formats changed (only on a real change).
    void availableCamerasChanged();
    // The channel model's hasActiveVideo should become hasVideo.
    void channelVideoChanged(int channelId, bool hasVideo);
    // The channel's camera link changed (only on a real change).
    void channelCameraLinkChanged(int channelId);
    // cameraFailureForChannel changed (only on a real change).
    void channelCameraFailureChanged(int channelId, const QString &failure);
    // The channel's "Record as" choice or its format changed (only on a real change).
    void channelRecordAsChanged(int channelId);

private:
    void stopSource(int channelId);
    void setFailure(int channelId, const QString &failure);
    QString deviceName(const QString &link, int channelId) const;
    QString deviceBusInfo(const QString &link) const;
    // Stores the channel's assignment and says when its record-as tag changed.
    // Tells the channel's running camera whether anyone needs its whole decoded picture.
    void applyDecodeNeed(int channelId);
    void storeAssignment(int channelId, CameraAssignment assignment);
    void eraseAssignment(int channelId);

    DeviceLayer m_devices;
    std::map<int, std::shared_ptr<CameraCapture>> m_cameraSources;
    std::map<int, CameraAssignment> m_cameraAssignments;
    std::map<int, int> m_channelCameraLinks;
    std::map<int, QString> m_failures;
    QVariantList m_cameraListCache;
    QVariantMap m_cameraFormatsCache;
    bool m_takeRunning = false;
};
