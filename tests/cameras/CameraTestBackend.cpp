/*
 * Runs a single backend object that QML reaches as the AppManager singleton, built from the real
 * camera assignments, channel model and signal watch. The constructor connects camera and signal
 * changes to the channel model and records the test-camera count from the environment. The helpers
 * set faults, the device layer and that environment variable, then refresh the camera list.
 * reset() undoes every helper and restores the recorded count.
 */
#include "CameraTestBackend.h"

#include "CompressedTestCamera.h"

#include "capture/CameraCapture.h"
#include "capture/virtual/VirtualCameraFaults.h"
#include "preview/VideoStreamItem.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>

CameraTestBackend &CameraTestBackend::instance()
{
    // Created on the first call and never deleted, so every caller, including the source provider
    // lambda below, reaches the same object.
    static CameraTestBackend *backend = new CameraTestBackend;
    return *backend;
}

CameraTestBackend::CameraTestBackend()
    : m_startCameraCount(qgetenv("KORVEX_TEST_CAMERAS"))
{
    connect(&m_cameras, &CameraAssignments::channelVideoChanged, &m_model, &InputChannelsModel::setHasActiveVideo);
    connect(&m_signals, &CameraSignalWatch::signalLostChanged, &m_model, &InputChannelsModel::setSignalLost);
    m_take.countdownSeconds = 0;
    m_cameras.refreshCameraList();
}

void CameraTestBackend::prepareApplication()
{
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QCoreApplication::setOrganizationName(QStringLiteral("Korvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvex"));
    CameraTestBackend &backend = instance();
    qmlRegisterSingletonInstance("Korvex", 1, 0, "AppManager", &backend);
    qmlRegisterType<VideoStreamItem>("Korvex", 1, 0, "VideoStreamItem");
    VideoStreamItem::setSourceProvider(
        [](int id) -> std::shared_ptr<ISource> { return instance().cameras().cameraSourceForChannel(id); });
}

void CameraTestBackend::exposeTo(QQmlEngine &engine)
{
    engine.rootContext()->setContextProperty(QStringLiteral("ChannelsModel"), &instance().model());
    engine.addImportPath(QStringLiteral("qrc:/"));
}

void CameraTestBackend::setActiveSourceId(int id)
{
    // Ids outside 1..4 and the current id are ignored, so no signal fires; for example,
    // setActiveSourceId(5) changes nothing.
    if (id < 1 || id > 4 || id == m_activeSourceId)
        return;
    m_activeSourceId = id;
    emit activeSourceChanged();
}

QString CameraTestBackend::getSourceKeyName(int index) const
{
    // An index with no key gives 0, which yields an empty name rather than the text of
    // QKeySequence(0).
    const int key = m_keys.value(index, 0);
    return key ? QKeySequence(key).toString() : QString();
}

void CameraTestBackend::reset()
{
    VirtualCameraFaults::clear();
    for (int id = 1; id <= 4; ++id) {
        m_cameras.removeCameraFromChannel(id);
        m_model.setIsoEnabled(id, true);
        m_model.setChannelName(id, QStringLiteral("Source %1").arg(id));
    }
    m_activeSourceId = 1;
    emit activeSourceChanged();
    m_keys.clear();
    // Ends any take before the device layer and camera list are rebuilt.
    setTakeRunning(false);
    m_cameras.setDeviceLayer(CameraAssignments::systemDevices());
    // Restored before the refresh, so the new list uses the count the test started with.
    qputenv("KORVEX_TEST_CAMERAS", m_startCameraCount);
    m_cameras.refreshCameraList();
}

void CameraTestBackend::listCompressedTestCamera(bool listed)
{
    m_cameras.setDeviceLayer(listed ? CompressedTestCamera::layer(CameraAssignments::systemDevices())
                                    : CameraAssignments::systemDevices());
    m_cameras.refreshCameraList();
}

void CameraTestBackend::setTakeRunning(bool running)
{
    // The assignments are told on every call; isRecordingChanged fires only when the state flips.
    m_cameras.setTakeRunning(running);
    if (m_take.isRecording == running)
        return;
    m_take.isRecording = running;
    emit m_take.isRecordingChanged();
}

void CameraTestBackend::unplugTestCamera(int camera)
{
    VirtualCameraFaults::vanish(camera);
}

void CameraTestBackend::plugTestCamera(int camera)
{
    VirtualCameraFaults::reappear(camera);
}

void CameraTestBackend::setTestCameraCount(int count)
{
    // Only the variable changes here; no refreshCameraList runs.
    qputenv("KORVEX_TEST_CAMERAS", QByteArray::number(count));
}

int CameraTestBackend::frameWidthOnChannel(int id) const
{
    const auto source = m_cameras.cameraSourceForChannel(id);
    return source && source->isRunning() ? source->width() : 0;
}

void CameraTestBackend::makeStale(int channelId, const QString &link)
{
    // The link is assigned first, then replaced by an empty link in the same channel.
    m_cameras.setCameraForChannel(channelId, link, 640, 480, 30.0f, QStringLiteral("Default"));
    m_cameras.setCameraForChannel(channelId, QString(), 1920, 1080, 30.0f, QStringLiteral("Default"));
}
