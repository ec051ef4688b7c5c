#pragma once

#include "app/InputChannelsModel.h"
#include "app/Keybinds.h"
#include "app/cameras/CameraAssignments.h"
#include "app/cameras/CameraEdit.h"
#include "app/cameras/CameraSignalWatch.h"
#include "TakeStandIn.h"

#include <QJSEngine>
#include <QMap>
#include <QObject>

#include <memory>

class QQmlEngine;

// What the monitoring views and the source dialog reach on AppManager: the
// real CameraAssignments (AppManager.cameras) with the virtual test cameras, a
// settable take (AppManager.take), and the manager's own active source,
// hotkeys, UI language and camera edit, over the real channel model.
// Published like the program publishes its backend: "AppManager" singleton,
// "ChannelsModel" context property, VideoStreamItem. GUI thread only.
class CameraTestBackend : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CameraAssignments *cameras READ camerasObject CONSTANT)
    Q_PROPERTY(TakeStandIn *take READ takeObject CONSTANT)
    Q_PROPERTY(int activeSourceId READ activeSourceId WRITE setActiveSourceId NOTIFY activeSourceChanged)
    Q_PROPERTY(QString currentLanguage MEMBER m_language NOTIFY currentLanguageChanged)
    Q_PROPERTY(bool isCapturingKeybind MEMBER m_capturingKeybind NOTIFY isCapturingKeybindChanged)

public:
    static CameraTestBackend &instance();
    // Registers the types and singletons; call once the application exists.
    static void prepareApplication();
    static void exposeTo(QQmlEngine &engine);

    int activeSourceId() const { return m_activeSourceId; }
    void setActiveSourceId(int id);

    Q_INVOKABLE CameraEdit *beginCameraEdit(int channelId)
    {
        m_cameraEdit = std::make_unique<CameraEdit>(m_cameras, &m_model, channelId);
        QJSEngine::setObjectOwnership(m_cameraEdit.get(), QJSEngine::CppOwnership);
        return m_cameraEdit.get();
    }
    Q_INVOKABLE QString getSourceKeyName(int index) const;
    Q_INVOKABLE void setSourceKey(int index, int key) { m_keys[index] = key; }
    Q_INVOKABLE int getSourceKey(int index) const { return m_keys.value(index, 0); }
    Q_INVOKABLE QString captureSourceKey(int index, int key)
    {
        const Keybinds::CaptureAction action = Keybinds::captureAction(key);
        if (action == Keybinds::CaptureAction::Assign)
            setSourceKey(index, key);
        if (action != Keybinds::CaptureAction::Ignore && m_capturingKeybind) {
            m_capturingKeybind = false;
            emit isCapturingKeybindChanged();
        }
        return Keybinds::captureActionName(action);
    }

    // Test helpers: back to no cameras, no program changes, English.
    Q_INVOKABLE void reset();
    Q_INVOKABLE int frameWidthOnChannel(int id) const;
    // Leaves a stale choice on the channel: assigned, then stopped.
    Q_INVOKABLE void makeStale(int channelId, const QString &link);
    // Plugs test cameras in or out: from now on the system lists this many
    // (KORVEX_TEST_CAMERAS); reset() puts back the count the test started with.
    Q_INVOKABLE void setTestCameraCount(int count);
    // Pulls a test camera's plug (its stream ends as on ENODEV) or puts it
    // back; reset() puts every one back.
    Q_INVOKABLE void unplugTestCamera(int camera);
    Q_INVOKABLE void plugTestCamera(int camera);
    // Lists the camera with compressed formats (CompressedTestCamera) after
    // the test cameras, or no longer; reset() takes it away.
    Q_INVOKABLE void listCompressedTestCamera(bool listed);
    // Starts or ends a take as the camera assignments see it (the "Record
    // as" choice is fixed during a take) and as AppManager.take shows it.
    Q_INVOKABLE void setTakeRunning(bool running);

    CameraAssignments &cameras() { return m_cameras; }
    InputChannelsModel &model() { return m_model; }

signals:
    void activeSourceChanged();
    void currentLanguageChanged();
    void isCapturingKeybindChanged();

private:
    CameraTestBackend();
    CameraAssignments *camerasObject() { return &m_cameras; }
    TakeStandIn *takeObject() { return &m_take; }

    CameraAssignments m_cameras;
    InputChannelsModel m_model;
    TakeStandIn m_take;
    // Marks lost cameras on the model and opens them again, as the manager's does.
    CameraSignalWatch m_signals{m_cameras};
    std::unique_ptr<CameraEdit> m_cameraEdit; // after the cameras and the model it uses
    int m_activeSourceId = 1;
    QString m_language = QStringLiteral("EN");
    bool m_capturingKeybind = false;
    QMap<int, int> m_keys;
    const QByteArray m_startCameraCount;
};
