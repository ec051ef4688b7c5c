#pragma once

#include "app/CameraScan.h"
#include "app/ChannelStripFeed.h"
#include "app/Diagnostics.h"
#include "app/InputChannelsModel.h"
#include "app/Keybinds.h"
#include "app/cameras/CameraAssignments.h"
#include "app/cameras/CameraEdit.h"
#include "app/cameras/CameraSignalWatch.h"
#include "app/recording/RecordingSession.h"
#include "app/recording/RecordingSettings.h"
#include "app/recording/StartupRecovery.h"
#include "audio/AudioEngine.h"
#include "capture/IDeviceWatcher.h"
#include "encoding/HardwareCapabilities.h"
#include "export/ResolveScriptInstaller.h"
#include "export/TimelineExporter.h"
#include "platform/WorkerResult.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <thread>

// The single backend object: QML reaches it as the singleton AppManager, the
// remote control and the timeline export call it directly. It coordinates;
// the behaviour lives in the components it owns, which QML binds to directly
// through constant properties: `take` (RecordingSession), `audio`
// (AudioEngine), `cameras` (CameraAssignments), `encoders`
// (HardwareCapabilities) and `settings` (RecordingSettings). What is its own:
// the UI language, the splash text and the start-up camera scan, the hotkeys
// with the application-wide key filter, the active source and session name,
// the channel model link, the diagnostics and the Resolve script.
//
// Ownership and tear-down: the take is built last and destroyed first, so a
// take still running at exit is stopped (files closed, timelines exported)
// while the cameras, the audio engine and the exporter it calls still exist;
// then the cameras stop, then the audio engine closes the monitoring output
// and its captures.
//
// Threads: every member is used on the GUI thread (the components' own
// threads and timers are described in their headers). runInitialization()
// starts one worker thread that lists the cameras through the installed
// CameraLister, touches no member but the WorkerResult it posts to, which the
// GUI thread collects on its own timer. The manager owns that thread and
// joins it before it goes away (and before a second scan starts), so the
// worker never posts to a destroyed manager. The lister is copied on the GUI
// thread before the worker
// starts, so setCameraLister() needs no lock as long as it is called from the
// GUI thread. The device watcher reports on the GUI thread.
class ApplicationManager : public QObject
{
    Q_OBJECT

    Q_PROPERTY(RecordingSession *take READ takeObject CONSTANT)
    Q_PROPERTY(AudioEngine *audio READ audioObject CONSTANT)
    Q_PROPERTY(CameraAssignments *cameras READ camerasObject CONSTANT)
    Q_PROPERTY(HardwareCapabilities *encoders READ encodersObject CONSTANT)
    Q_PROPERTY(RecordingSettings *settings READ settingsObject CONSTANT)
    Q_PROPERTY(StartupRecovery *recovery READ recoveryObject CONSTANT)

    Q_PROPERTY(QString activeSessionName READ activeSessionName WRITE setActiveSessionName NOTIFY activeSessionNameChanged)
    Q_PROPERTY(int activeSourceId READ activeSourceId WRITE setActiveSourceId NOTIFY activeSourceChanged)
    Q_PROPERTY(QString splashStatusText READ splashStatusText NOTIFY splashStatusTextChanged)
    Q_PROPERTY(bool isCapturingKeybind READ isCapturingKeybind WRITE setIsCapturingKeybind NOTIFY isCapturingKeybindChanged)
    Q_PROPERTY(QString currentLanguage READ currentLanguage WRITE setCurrentLanguage NOTIFY currentLanguageChanged)

public:
    // The process-wide instance, created on first access (after the
    // application object and SDL exist) and destroyed at process exit.
    static ApplicationManager &instance();

    // The worker's source of cameras. Default: the capture layer's listing
    // (V4L2 devices, then the virtual test cameras); tests install their own.
    static void setCameraLister(CameraLister lister);

    ~ApplicationManager() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    // The owned components, for QML (the properties above), the program's
    // other parts and tests.
    RecordingSession &take() { return *m_take; }
    AudioEngine &audioEngine() { return m_audio; }
    CameraAssignments &cameraAssignments() { return m_cameras; }
    // Each channel's camera signal (live or lost), for the tiles and the remote.
    CameraSignalWatch &cameraSignals() { return m_cameraSignals; }
    HardwareCapabilities &hardware() { return m_hardware; }
    RecordingSettings &recordingSettings() { return m_settings; }
    ResolveScriptInstaller &resolveScriptInstaller() { return m_resolveScript; }
    StartupRecovery &recovery() { return m_recovery; }
    const Keybinds &keybinds() const { return m_keybinds; }
    Diagnostics &diagnostics() { return m_diagnostics; }

    QString activeSessionName() const { return m_activeSessionName; }
    Q_INVOKABLE void setActiveSessionName(const QString &name);
    int activeSourceId() const { return m_activeSourceId; }
    void setActiveSourceId(int sourceId);
    QString splashStatusText() const { return m_splashStatusText; }
    bool isCapturingKeybind() const { return m_isCapturingKeybind; }
    void setIsCapturingKeybind(bool capturing);
    QString currentLanguage() const { return m_currentLanguage; }
    // Stored under "UI/Language" in the settings store; any string is kept.
    void setCurrentLanguage(const QString &language);

    // Guarded, non-owning link to the channel model; reads as null once the
    // model is destroyed.
    void setChannelsModel(InputChannelsModel *model);
    InputChannelsModel *channelsModel() const { return m_channelsModel.data(); }

    // Replaces the watcher whose reports of cameras plugged in or out list
    // the cameras again (at construction: the system's), and starts it.
    void setDeviceWatcher(std::unique_ptr<IDeviceWatcher> watcher);

    // Formats of the listed cameras by device link.
    QVariantMap cameraFormatsCache() const { return m_cameras.cameraFormatsCache(); }
    // The CSV file the take's metrics intervals write during a take.
    QString perfLogFilePath() const { return m_diagnostics.perfLogFilePath(); }

    // The inventory document from a fresh listing of the cameras, so one
    // plugged in after start-up is there too (the file and the remote's list).
    QByteArray devicesInfoDocument() const;
    Q_INVOKABLE void saveDevicesInfoFile();

    // Hotkeys
    Q_INVOKABLE void setSourceKey(int sourceIndex, int key);
    Q_INVOKABLE int getSourceKey(int sourceIndex) const;
    Q_INVOKABLE QString getSourceKeyName(int sourceIndex) const;
    Q_INVOKABLE QString keyToString(int key) const;
    // A key pressed on a listening hotkey card (settings window, source
    // dialog), by the one rule of Keybinds::captureAction: "cancel" ends the
    // capture and keeps the old key, "ignore" keeps listening, "assign" sets
    // the key for sourceIndex and ends the capture. Returns the action.
    Q_INVOKABLE QString captureSourceKey(int sourceIndex, int key);

    // Diagnostics
    Q_INVOKABLE void openLogFile();
    Q_INVOKABLE void clearLogFile();
    Q_INVOKABLE QStringList getRecentLogs() const;
    Q_INVOKABLE QString manualFilePath(const QString &lang = QString()) const;
    Q_INVOKABLE void openManualFile(const QString &lang = QString());
    Q_INVOKABLE QString getManualContent(const QString &lang = QString()) const;

    // The timeline of the current (or last) take, at a fixed 10 s length.
    Q_INVOKABLE void generateTimeline();
    // DaVinci Resolve script
    Q_INVOKABLE bool installDaVinciIntegration();
    Q_INVOKABLE bool verifyAndInstallDaVinciScript();

    Q_INVOKABLE void runInitialization();
    // Recovers the takes a crash left incomplete under the recording folder,
    // in the background; each one becomes a notice (AppManager.recovery).
    // The program calls it at start-up; test programs that build the
    // manager leave it off.
    void recoverInterruptedTakes();

    // The source dialog's visit to a channel as one transaction (apply each
    // choice live, then commit or roll back); see CameraEdit. Replaces the
    // previous edit, which QML then sees as null. The manager owns it.
    Q_INVOKABLE CameraEdit *beginCameraEdit(int channelId);

    // What a take started now would record with (the take reads it at its start).
    TakeParameters takeParameters() const;

signals:
    void activeSessionNameChanged();
    void daVinciScriptInstalled(bool isAutoRepair);
    void activeSourceChanged();
    void splashStatusTextChanged();
    void keybindsChanged();
    void isCapturingKeybindChanged();
    void currentLanguageChanged();

private:
    ApplicationManager();
    Q_DISABLE_COPY_MOVE(ApplicationManager)

    // The start-up camera scan's result, on the GUI thread.
    void completeInitialization(CameraScanResult result);
    // The system reported cameras plugged in or out: list them again, or
    // after the start-up scan when it is still under way (its older listing
    // would otherwise replace the newer one).
    void onVideoDevicesChanged();

    RecordingSession *takeObject() const { return m_take.get(); }
    AudioEngine *audioObject() { return &m_audio; }
    CameraAssignments *camerasObject() { return &m_cameras; }
    HardwareCapabilities *encodersObject() { return &m_hardware; }
    RecordingSettings *settingsObject() { return &m_settings; }
    StartupRecovery *recoveryObject() { return &m_recovery; }

    // The one way the active source changes: the property setter and the
    // hotkey filter both come here. Returns false when nothing changed.
    bool selectSource(int sourceId);
    void setSplashStatusText(const QString &text);
    void joinCameraScan();
    void connectComponents();
    void updateHighestCameraFps();
    // The encoder row a take records with: the chosen one, or the last of a shorter list.
    int encoderRow() const;
    TakeCollaborators takeCollaborators();
    TimelineExportInput withCameraLinks(TimelineExportInput input) const;

    QString m_activeSessionName;
    int m_activeSourceId = 1;

    Diagnostics m_diagnostics;
    Keybinds m_keybinds;
    bool m_isCapturingKeybind = false;

    QString m_splashStatusText = QStringLiteral("Initializing...");
    QString m_currentLanguage = QStringLiteral("EN");
    QPointer<InputChannelsModel> m_channelsModel;

    // Components, in construction order; destroyed in reverse (see above).
    RecordingSettings m_settings;
    // Joins its worker before the exporter's folders and the settings go.
    StartupRecovery m_recovery;
    HardwareCapabilities m_hardware;
    TimelineExporter m_timelineExporter;
    ResolveScriptInstaller m_resolveScript{this};
    AudioEngine m_audio;
    CameraAssignments m_cameras;
    // Lost cameras and their return; it reopens them through m_cameras.
    CameraSignalWatch m_cameraSignals{m_cameras};
    // Mirrors the mixer strips into the channel model's roles.
    ChannelStripFeed m_stripFeed{m_audio, [this](int channelId) { return m_cameras.getChannelCameraLink(channelId); }};
    // The source dialog's current transaction, if any.
    std::unique_ptr<CameraEdit> m_cameraEdit;
    std::unique_ptr<RecordingSession> m_take;

    // The start-up camera scan (see runInitialization()); joined on destruction.
    std::thread m_cameraScanWorker;
    WorkerResult<CameraScanResult> m_cameraScan{
        [this](CameraScanResult result) { completeInitialization(std::move(result)); }};
    bool m_devicesChangedDuringScan = false;
    // Reports cameras plugged in or out while the program runs.
    std::unique_ptr<IDeviceWatcher> m_deviceWatcher;
};
