/*
 * Coordinates the recording application's components from one process-wide object. Its constructor
 * builds the recording session last, from callbacks into the other members, then wires their
 * signals to each other and to the optional channel model, reads the saved UI language and starts
 * audio, encoder probing and device watching. Hotkeys arrive through an application-wide event
 * filter and, like the property setter, pass through selectSource, which updates the active source
 * and tells the take. runInitialization lists cameras on a worker thread whose result returns
 * through m_cameraScan to completeInitialization on the GUI thread, and device changes seen
 * meanwhile are replayed once that result lands.
 */
#include "app/ApplicationManager.h"

#include "app/InputChannelsModel.h"
#include "app/StoreIfChanged.h"
#include "app/cameras/CameraScanLister.h"
#include "capture/CameraCapture.h"
#include "capture/SystemDeviceWatcher.h"
#include "capture/ISource.h"
#include "platform/StandardLocations.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QDate>
#include <QDebug>
#include <QEvent>
#include <QGuiApplication>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <thread>
#include <utility>

namespace {

// The constructor's read and setCurrentLanguage's write use this same organization, application
// and key, so a stored language is found again on the next start.
const QString kSettingsOrganization = QStringLiteral("Korvex");
const QString kSettingsApplication = QStringLiteral("Korvex");
const QString kLanguageKey = QStringLiteral("UI/Language");

// Channels are numbered 1 to 4, so a hotkey or QML write of 0 or 5 leaves the active source as it
// was.
bool isChannelId(int channelId)
{
    return channelId >= 1 && channelId <= 4;
}

// A function-local static, created on first call, so setCameraLister can replace it even before
// the manager instance exists; runInitialization copies it, so a later replacement does not affect
// a scan already running.
CameraLister &installedCameraLister()
{
    static CameraLister lister = listCamerasForScan;
    return lister;
}

QStringList toStringList(const QVariantList &values)
{
    QStringList strings;
    strings.reserve(values.size());
    for (const QVariant &v : values)
        strings.append(v.toString());
    return strings;
}

} // namespace

// A function-local static, built on the first call with its initialization guarded by the
// language, and destroyed during static destruction.
ApplicationManager &ApplicationManager::instance()
{
    static ApplicationManager manager;
    return manager;
}

// Only scans started afterwards use the new lister, because runInitialization copies it before the
// worker starts.
void ApplicationManager::setCameraLister(CameraLister lister)
{
    installedCameraLister() = std::move(lister);
}

ApplicationManager::ApplicationManager()
    : QObject(nullptr)
{
    // Built after every component it calls, so it is destroyed before them.
    m_take = std::make_unique<RecordingSession>(takeCollaborators());
    m_take->setPerfLogFilePath(perfLogFilePath());
    // The wiring captures the take pointer, so it must follow the make_unique above.
    connectComponents();

    {
        // Scoped so the settings object goes right after the read; a missing key gives "EN",
        // matching the member's default.
        QSettings settings(kSettingsOrganization, kSettingsApplication);
        m_currentLanguage = settings.value(kLanguageKey, QStringLiteral("EN")).toString();
    }

    // Installed on the application object so source hotkeys reach eventFilter whichever window has
    // focus; with no application object no hotkeys are filtered.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);

    // Runs two seconds later on this object's event loop; because this is the context object, the
    // call is dropped if the manager is destroyed first.
    QTimer::singleShot(2000, this, [this] { verifyAndInstallDaVinciScript(); });

    // The default session name is "Session_" followed by today's date in yyyy-MM-dd form.
    m_activeSessionName = QStringLiteral("Session_") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));

    // Both device lists, then the master input "Default system input"; then
    // the meters and the take's audio run on the engine's own tick.
    m_audio.initialize();
    m_audio.startTicking();
    // Runs after connectComponents, so any encoderCapabilitiesChanged it emits reaches the name
    // publisher.
    m_hardware.refreshEncoderCapabilities();

    // A camera plugged in after start-up is offered in the source dialog
    // without a restart; without a watcher the list is still refreshed
    // whenever the dialog opens.
    setDeviceWatcher(createSystemDeviceWatcher());
}

ApplicationManager::~ApplicationManager()
{
    // The scan worker may still be listing cameras; its result is dropped
    // with this object, but the thread itself must end first.
    joinCameraScan();
    // A take still running at exit is stopped like the operator would, so its
    // files and timelines are completed while every component still exists.
    m_take.reset();
}

void ApplicationManager::connectComponents()
{
    // The take is the sender, so the connection is removed when the take is destroyed and the
    // captured raw pointer is never used after that.
    RecordingSession *take = m_take.get();
    // The benchmark never measures during a take: it pauses as the take
    // starts and goes on once the stop has finished the take's files. The
    // take is the sender, as it may emit from its own destructor when the
    // manager goes away.
    connect(take, &RecordingSession::isRecordingChanged, this, [this, take] {
        // a channel's "Record as" choice is fixed for the take
        m_cameras.setTakeRunning(take->isRecording());
        if (take->isRecording()) {
            m_hardware.setTakeRunning(true);
            return;
        }
        // On stop the resume is queued behind the rest of the stop's work in this event-loop pass;
        // the state is read again when it runs, because a new take may have started and m_take is
        // null while the destructor tears it down.
        QTimer::singleShot(0, this, [this] { m_hardware.setTakeRunning(m_take && m_take->isRecording()); });
    });
    // the chosen encoder is kept by name, so its row follows the list
    const auto publishEncoderNames = [this] {
        QStringList names;
        // Rebuilt from the whole option list each time, in the order of m_hardware.options(), the
        // same list encoderRow indexes.
        for (const EncoderOption &option : m_hardware.options())
            names << QString::fromStdString(option.encoderName);
        m_settings.setEncoderNames(names);
    };
    connect(&m_hardware, &HardwareCapabilities::encoderCapabilitiesChanged, this, publishEncoderNames);
    // Published once now, so the settings have names before any encoderCapabilitiesChanged fires.
    publishEncoderNames();
    // a rate changed during a take takes effect at once
    connect(&m_settings, &RecordingSettings::targetBitrateKbpsChanged, take,
            [this] { m_take->setBitrate(m_settings.targetBitrateKbps()); });
    // The settings ask for the recommended rows when they need them instead of holding a copy, so
    // each read follows the current hardware probe.
    m_settings.setRecommendationSource([this] {
        return RecordingSettings::Recommendation{m_hardware.recommendedResolutionIndex(),
                                                 m_hardware.recommendedFramerateIndex()};
    });

    connect(&m_resolveScript, &ResolveScriptInstaller::daVinciScriptInstalled, this,
            &ApplicationManager::daVinciScriptInstalled);

    connect(&m_audio, &AudioEngine::channelAudioLevelChanged, this, [this](int channelId, float left, float right) {
        // m_channelsModel is a QPointer, so each forwarder drops updates while no model is set or
        // after the model has been destroyed.
        if (m_channelsModel)
            m_channelsModel->updateChannelAudioLevel(channelId, left, right);
    });
    connect(&m_audio, &AudioEngine::channelAudioActiveChanged, this, [this](int channelId, bool hasAudio) {
        if (m_channelsModel)
            m_channelsModel->setHasActiveAudio(channelId, hasAudio);
    });

    connect(&m_cameras, &CameraAssignments::channelVideoChanged, this, [this](int channelId, bool hasVideo) {
        if (m_channelsModel)
            m_channelsModel->setHasActiveVideo(channelId, hasVideo);
        // Any video change can change the fastest running camera, so the Auto rate is recomputed
        // over all four channels.
        updateHighestCameraFps();
    });
    // A changed camera link alters that channel's strip cameraLink field, so the feed re-reads the
    // channel.
    connect(&m_cameras, &CameraAssignments::channelCameraLinkChanged, &m_stripFeed, &ChannelStripFeed::refresh);
    connect(&m_cameraSignals, &CameraSignalWatch::signalLostChanged, this, [this](int channelId, bool lost) {
        if (m_channelsModel)
            m_channelsModel->setSignalLost(channelId, lost);
    });
    // A camera's loss and return reach the operator the way the take's notices do.
    connect(&m_cameraSignals, &CameraSignalWatch::notice, m_take.get(), &RecordingSession::recordingNotice);
    connect(&m_cameras, &CameraAssignments::channelCameraFailureChanged, this,
            [this](int channelId, const QString &failure) {
                if (m_channelsModel)
                    m_channelsModel->setVideoFailure(channelId, failure);
            });
}

// "Auto" in the frame-rate list follows the fastest camera that runs.
void ApplicationManager::updateHighestCameraFps()
{
    // Starting at 0 means the settings receive 0 when no camera runs; cameras at 25 and 59.94 fps
    // give 59.94.
    double highest = 0.0;
    for (int channelId = 1; channelId <= 4; ++channelId) {
        if (m_cameras.isCameraRunningForChannel(channelId))
            highest = std::max(highest, double(m_cameras.getCameraFramerateForChannel(channelId)));
    }
    m_settings.setHighestCameraFps(highest);
}

TakeParameters ApplicationManager::takeParameters() const
{
    TakeParameters p;
    p.recordingPath = m_settings.recordingPath();
    p.activeSessionName = m_activeSessionName;
    p.activeSourceId = m_activeSourceId;
    p.quality = m_settings.takeQuality();
    // The encoder fields come from the hardware option at the clamped row, overriding whatever
    // takeQuality filled in for them.
    const EncoderOption option = m_hardware.option(encoderRow());
    p.quality.encoderName = option.encoderName;
    p.quality.useHevc = option.hevc;
    p.quality.hardwareDevice = option.device;
    p.frameRate = m_settings.takeFrameRate();
    p.width = m_settings.takeSize().width();
    p.height = m_settings.takeSize().height();
    // Channels with ISO turned off in the model record no file; with no model set, every channel
    // keeps its file.
    for (int channel = 1; channel <= 4; ++channel) {
        p.cameraColorRanges.insert(channel, m_cameras.getCameraColorRangeForChannel(channel));
        if (m_channelsModel && !m_channelsModel->isIsoEnabled(channel))
            p.camerasWithoutFile.append(channel);
    }
    // A channel in both lists is kept only in camerasWithoutFile: channel 2 without ISO and
    // recording its own format records no file at all.
    for (int channel : m_cameras.channelsRecordingOwnFormat())
        if (!p.camerasWithoutFile.contains(channel))
            p.camerasRecordingOwnFormat.append(channel);
    return p;
}

int ApplicationManager::encoderRow() const
{
    return RecordingSettings::encoderRow(m_settings.recordingEncoderIndex(), int(m_hardware.options().size()));
}

TimelineExportInput ApplicationManager::withCameraLinks(TimelineExportInput input) const
{
    // Links are inserted for all four channels, including channels with no camera, whatever the
    // input already held.
    for (int channelId = 1; channelId <= 4; ++channelId)
        input.channelCameraLinks.insert(channelId, m_cameras.getChannelCameraLink(channelId));
    return input;
}

TakeCollaborators ApplicationManager::takeCollaborators()
{
    // Each callback captures this and reads members when called, so the take sees current state;
    // the destructor resets m_take before the members these reach go away.
    TakeCollaborators c;
    c.parameters = [this] { return takeParameters(); };
    c.liveCamera = [this](int channelId) -> std::shared_ptr<ISource> {
        // A channel whose camera is not running gives null, so the take is never handed a stopped
        // source.
        if (!m_cameras.isCameraRunningForChannel(channelId))
            return nullptr;
        return m_cameras.cameraSourceForChannel(channelId);
    };
    c.speedPreset = [this](const std::vector<StreamLoad> &streams) {
        return m_hardware.speedPresetFor(encoderRow(), streams);
    };
    c.startAudio = [this](const QString &takeFolder, int64_t startNs, const BroadcastWavLabels &labels) {
        const AudioTakeFiles files = m_audio.startWriting(takeFolder, startNs, labels);
        // The start result carries no write error: QString() is passed there, and only the stop
        // result forwards the engine's writeError.
        return TakeAudioFiles{files.masterPath, files.masterOpened, files.channelPaths, QString()};
    };
    c.stopAudio = [this](int64_t endNs) {
        const AudioTakeFiles files = m_audio.stopWriting(endNs);
        return TakeAudioFiles{files.masterPath, files.masterOpened, files.channelPaths, files.writeError};
    };
    c.feedProgramAudio = [this](ProgramAudioSink sink) { m_audio.setTakeMasterListener(std::move(sink)); };
    c.audioBytesWritten = [this] { return m_audio.takeBytesWritten(); };
    c.audioFileCount = [this] { return m_audio.takeFileCount(); };
    c.audioWriteError = [this] { return m_audio.takeWriteError(); };
    c.setChannelRecording = [this](int channelId, bool recording) {
        if (m_channelsModel)
            m_channelsModel->setChannelRecording(channelId, recording);
    };
    c.sampleProcess = [this](QString &cpuText, QString &ramText) { m_diagnostics.sampleMetrics(cpuText, ramText); };
    c.exportTake = [this](const TimelineExportInput &input) {
        // Takes exported on their own gain the current camera links, just as generateTimeline's
        // export does.
        m_timelineExporter.exportTake(withCameraLinks(input));
    };
    return c;
}

// ---------------------------------------------------------------- hotkeys

bool ApplicationManager::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are examined; every other event goes to the base filter so normal delivery
    // continues.
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // The focus object is looked up only under a QGuiApplication; in a core-only application null
    // is passed.
    QObject *focus = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::focusObject()
                                                                                     : nullptr;
    const int source = m_keybinds.sourceForEvent(event, focus, m_isCapturingKeybind);
    // sourceForEvent returns 0 when the key selects no source, and the event continues; a source
    // key is consumed even when selectSource finds that source already active.
    if (source == 0)
        return QObject::eventFilter(watched, event);
    selectSource(source);
    return true;
}

void ApplicationManager::setSourceKey(int sourceIndex, int key)
{
    // When Keybinds reports that nothing was stored, neither the signal nor the log line follows.
    if (!m_keybinds.setSourceKey(sourceIndex, key))
        return;
    emit keybindsChanged();
    // sourceIndex is zero-based, so index 0 logs as CAM 1.
    qDebug() << "[ApplicationManager] Keybind set for CAM" << sourceIndex + 1 << "->" << Keybinds::keyToString(key);
}

int ApplicationManager::getSourceKey(int sourceIndex) const { return m_keybinds.sourceKey(sourceIndex); }
QString ApplicationManager::getSourceKeyName(int sourceIndex) const { return m_keybinds.sourceKeyName(sourceIndex); }
QString ApplicationManager::keyToString(int key) const { return Keybinds::keyToString(key); }

QString ApplicationManager::captureSourceKey(int sourceIndex, int key)
{
    const Keybinds::CaptureAction action = Keybinds::captureAction(key);
    // Assign stores the key before the capture ends, so keybindsChanged precedes
    // isCapturingKeybindChanged; Cancel only ends the capture, and Ignore changes nothing.
    if (action == Keybinds::CaptureAction::Assign)
        setSourceKey(sourceIndex, key);
    if (action != Keybinds::CaptureAction::Ignore)
        setIsCapturingKeybind(false);
    return Keybinds::captureActionName(action);
}

bool ApplicationManager::selectSource(int sourceId)
{
    // Ids outside 1 to 4 and a repeat of the active id are rejected, so the take hears only real
    // changes.
    if (!isChannelId(sourceId) || sourceId == m_activeSourceId)
        return false;
    m_activeSourceId = sourceId;
    // The signal fires before the take is told, so QML already sees the new id when the take
    // reacts.
    emit activeSourceChanged();
    m_take->onActiveSourceChanged(sourceId);
    return true;
}

// The setter discards selectSource's result; QML learns of a change only through
// activeSourceChanged.
void ApplicationManager::setActiveSourceId(int sourceId) { selectSource(sourceId); }

// ---------------------------------------------------------------- own properties

void ApplicationManager::setActiveSessionName(const QString &name)
{
    if (storeIfChanged(m_activeSessionName, name))
        emit activeSessionNameChanged();
}

void ApplicationManager::setIsCapturingKeybind(bool capturing)
{
    if (storeIfChanged(m_isCapturingKeybind, capturing))
        emit isCapturingKeybindChanged();
}

void ApplicationManager::setCurrentLanguage(const QString &language)
{
    // An unchanged language skips both the settings write and the signal.
    if (m_currentLanguage == language)
        return;
    m_currentLanguage = language;
    // Written at once, so the choice persists even if the program does not exit normally.
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.setValue(kLanguageKey, language);
    emit currentLanguageChanged();
}

// ---------------------------------------------------------------- initialization

void ApplicationManager::setSplashStatusText(const QString &text)
{
    if (storeIfChanged(m_splashStatusText, text))
        emit splashStatusTextChanged();
}

void ApplicationManager::runInitialization()
{
    setSplashStatusText(QStringLiteral("Scanning for devices..."));
    // A previous scan thread is joined first, because assigning to a joinable std::thread would
    // terminate the process.
    joinCameraScan();
    // Changes flagged for an earlier scan are cleared, so only those seen during this scan trigger
    // the later refresh.
    m_devicesChangedDuringScan = false;
    // Copied here on the GUI thread, so the worker never reads the shared static.
    CameraLister lister = installedCameraLister();
    // expect() runs before the worker exists, so the worker's post() can only follow it.
    m_cameraScan.expect();
    // The worker uses this only to post into m_cameraScan; the destructor's join keeps the manager
    // alive until the thread ends.
    m_cameraScanWorker = std::thread([this, lister = std::move(lister)] {
        // The device list shares its strings with the result; it is gone
        // before the result is handed over, so the GUI thread holds the last
        // references and this thread touches none of them afterwards.
        CameraScanResult result = scanCameras(lister);
        m_cameraScan.post(std::move(result));
    });
}

void ApplicationManager::recoverInterruptedTakes()
{
    // Recovery uses the recording folder chosen in the settings at the moment of this call.
    m_recovery.start(m_settings.recordingPath());
}

void ApplicationManager::joinCameraScan()
{
    // Only a thread that was started and not yet joined is joined; joining a non-joinable
    // std::thread throws.
    if (m_cameraScanWorker.joinable())
        m_cameraScanWorker.join();
}

void ApplicationManager::completeInitialization(CameraScanResult result)
{
    m_cameras.setScanResults(result.cameras, result.formats);
    // std::exchange reads and clears the flag in one step; a change seen during the scan causes a
    // fresh listing so the scan's older snapshot does not stay.
    if (std::exchange(m_devicesChangedDuringScan, false))
        m_cameras.refreshCameraList();
    setSplashStatusText(QStringLiteral("DONE"));
}

void ApplicationManager::setDeviceWatcher(std::unique_ptr<IDeviceWatcher> watcher)
{
    // Assigning destroys any previous watcher, which also removes that watcher's connection to
    // this object.
    m_deviceWatcher = std::move(watcher);
    if (!m_deviceWatcher)
        return;
    connect(m_deviceWatcher.get(), &IDeviceWatcher::devicesChanged, this, &ApplicationManager::onVideoDevicesChanged);
    m_deviceWatcher->start();
}

void ApplicationManager::onVideoDevicesChanged()
{
    // While the start-up scan is pending a refresh would be overwritten by the scan's older list,
    // so the change is only flagged for completeInitialization.
    if (m_cameraScan.isExpecting()) {
        m_devicesChangedDuringScan = true;
        return;
    }
    m_cameras.refreshCameraList();
    // Lost cameras are retried after the list is refreshed, so a camera plugged back in can be
    // reopened.
    m_cameraSignals.retryLostCameras();
}

void ApplicationManager::setChannelsModel(InputChannelsModel *model)
{
    m_channelsModel = model;
    // The strip feed gets the same model and refreshes every row from it.
    m_stripFeed.setModel(model);
    if (model) {
        // The current signal-lost state is pushed to the new model for all four channels, since
        // the connection forwards only later changes.
        for (int channelId = 1; channelId <= 4; ++channelId)
            model->setSignalLost(channelId, m_cameraSignals.isSignalLost(channelId));
    }
}

// ---------------------------------------------------------------- diagnostics

void ApplicationManager::openLogFile() { m_diagnostics.openLog(); }
void ApplicationManager::clearLogFile() { m_diagnostics.clearLog(); }
QStringList ApplicationManager::getRecentLogs() const { return m_diagnostics.recentLogs(); }
QString ApplicationManager::manualFilePath(const QString &lang) const { return m_diagnostics.manualFilePath(lang); }
void ApplicationManager::openManualFile(const QString &lang) { m_diagnostics.openManual(lang); }
QString ApplicationManager::getManualContent(const QString &lang) const { return m_diagnostics.manualContent(lang); }

// ---------------------------------------------------------------- export

void ApplicationManager::generateTimeline()
{
    // The take's export input is built with the value 10000 and given the current camera links, as
    // the take's own export does.
    m_timelineExporter.exportTake(withCameraLinks(m_take->exportInput(10000)));
}

bool ApplicationManager::installDaVinciIntegration() { return m_resolveScript.install(); }
bool ApplicationManager::verifyAndInstallDaVinciScript() { return m_resolveScript.verifyAndInstall(); }

// ---------------------------------------------------------------- cameras

CameraEdit *ApplicationManager::beginCameraEdit(int channelId)
{
    // Assigning the new edit destroys the previous one; the model pointer passed in may be null.
    m_cameraEdit = std::make_unique<CameraEdit>(m_cameras, m_channelsModel.data(), channelId);
    // CppOwnership stops the QML engine from deleting the returned object, which the unique_ptr
    // owns.
    QJSEngine::setObjectOwnership(m_cameraEdit.get(), QJSEngine::CppOwnership);
    return m_cameraEdit.get();
}

void ApplicationManager::saveDevicesInfoFile()
{
    // The audio device list is converted to strings for the camera side's inventory file.
    m_cameras.saveDevicesInfoFile(toStringList(m_audio.audioInputDevices()));
}

QByteArray ApplicationManager::devicesInfoDocument() const
{
    return m_cameras.buildDevicesInfoDocument(toStringList(m_audio.audioInputDevices()));
}
