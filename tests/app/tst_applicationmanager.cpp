/*
 * Exercises the application manager singleton and the components it hands to QML: the take, audio
 * engine, camera assignments, hardware capabilities and recording settings. Every test reaches the
 * same ApplicationManager::instance(), so state carries over from one test function to the next.
 * init restores the active source and the four source keys before each function, and tests that
 * change settings, cameras or the benchmark put them back at their end. Keybinds is checked both
 * on its own (captureAction, isTextEntry, sourceForEvent) and through the manager's event filter,
 * including real key delivery into a QML window. Benchmark tests replace the speed measurement
 * through setMeasure, which controls both its results and its timing.
 */
#include "app/ApplicationManager.h"
#include "app/InputChannelsModel.h"
#include "app/Keybinds.h"
#include "encoding/BenchmarkStore.h"
#include "platform/StandardLocations.h"
#include "FakeCameraDevices.h"
#include "WarningGuard.h"

#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>

// Focus objects named like the platform's text entries, and one that is not.
class ProbeTextInput : public QObject { Q_OBJECT };
class ProbeTextEdit : public QObject { Q_OBJECT };
class ProbeLineEdit : public QObject { Q_OBJECT };
class ProbeTextField : public QObject { Q_OBJECT };
class ProbeSpinBox : public QObject { Q_OBJECT };
class ProbeButton : public QObject { Q_OBJECT };
// Differs from ProbeTextInput only in letter case; textEntryFocus expects it not to count as a
// text entry, so the class-name match must be case-sensitive.
class Probetextinput : public QObject { Q_OBJECT };

// Qt Test runs these private slots in the order they are declared, calls init before each test
// function and before each data row, and feeds each foo_data's rows to foo by column name.
class TestApplicationManager : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void initialValues();
    void componentsAreExposed();
    void audioTickRunsInTheEngine();
    void notifyContract_data();
    void notifyContract();
    void applyRecommendedSettings_data();
    void applyRecommendedSettings();
    void activeSourceRange_data();
    void activeSourceRange();
    void qualityPresetSetsRates_data();
    void qualityPresetSetsRates();
    void losslessHandsBackTheMode();
    void bitRateZeroRefused_data();
    void bitRateZeroRefused();

    void sourceKeys();
    void keyToString_data();
    void keyToString();
    void textEntryFocus_data();
    void textEntryFocus();
    void hotkeyDecision_data();
    void hotkeyDecision();
    void hotkeyCapture_data();
    void hotkeyCapture();
    void filterConsumesHotkeys();
    void filterIgnoresTypingInQml();

    void mixerStripsAndCameraDefaults();
    void channelsModelLinkIsGuarded();

    void benchmarkWaitsForTakes();

    void recordAsReachesTheTake_data();
    void recordAsReachesTheTake();

private:
    // Always the one process-wide instance: anything a test writes here is still there for every
    // later test, which is why tests restore what they change.
    ApplicationManager &manager() { return ApplicationManager::instance(); }
    QObject *qmlObject(const QByteArray &component);
};

// Resets the shared state the hotkey tests depend on: capture mode off, active source 1, and
// source indices 0..3 bound to Qt::Key_1..Qt::Key_4, so pressing digit n selects source n.
void TestApplicationManager::init()
{
    ApplicationManager &m = manager();
    m.setIsCapturingKeybind(false);
    m.setActiveSourceId(1);
    for (int i = 0; i < 4; ++i)
        m.setSourceKey(i, Qt::Key_1 + i);
}

void TestApplicationManager::initialValues()
{
    ApplicationManager &m = manager();
    QCOMPARE(m.take().isRecording(), false);
    QCOMPARE(m.take().countdownSeconds(), 3);
    QCOMPARE(m.take().timecode(), QStringLiteral("00:00:00:00"));
    // The default session name is "Session_" followed by today's date in yyyy-MM-dd form, so this
    // check follows the current date.
    QCOMPARE(m.activeSessionName(), QStringLiteral("Session_") + QDate::currentDate().toString("yyyy-MM-dd"));
    QCOMPARE(m.recordingSettings().recordingPath(), StandardLocations::defaultRecordingPath());
    QVERIFY(m.recordingSettings().recordingPath().endsWith(QLatin1String("/Korvex")));
    QCOMPARE(m.audioEngine().masterAudioDevice(), QStringLiteral("Default system input"));
    QCOMPARE(m.audioEngine().audioInputDevices().value(0).toString(), QStringLiteral("Default system input"));
    QCOMPARE(m.audioEngine().audioOutputDevices().value(0).toString(), QStringLiteral("Default system output"));
    QCOMPARE(m.splashStatusText(), QStringLiteral("Initializing..."));
    QCOMPARE(m.take().cpuUsage(), QStringLiteral("CPU: 0%"));
    QCOMPARE(m.take().ramUsage(), QStringLiteral("RAM: 0 MB"));
    // Outside a take, with no camera delivering, the measured rate is zero.
    QCOMPARE(m.take().currentFps(), 0.0);
    // Index 8 of the frame-rate list is the recommendation before any benchmark has run; the first
    // row of applyRecommendedSettings_data maps it to 60 fps.
    QCOMPARE(m.hardware().recommendedFramerateIndex(), 8);
    QCOMPARE(RecordingSession::kSequenceFps, 30.0);
    QCOMPARE(RecordingSession::kSequenceWidth, 1920);
    QCOMPARE(RecordingSession::kSequenceHeight, 1080);
    QVERIFY(m.perfLogFilePath().endsWith(QLatin1String("/perf_log.csv")));
    // At start the metrics log is only a path and the file must not exist yet;
    // benchmarkWaitsForTakes deletes the file at its end so that this check still holds on the
    // next run.
    QVERIFY(!QFile::exists(m.perfLogFilePath()));
}

// The object QML reaches as AppManager.<component>, or the manager itself for "".
QObject *TestApplicationManager::qmlObject(const QByteArray &component)
{
    // An empty name stands for the manager itself; notifyContract_data uses it for the manager's
    // own properties.
    if (component.isEmpty())
        return &manager();
    // Reads the named Q_PROPERTY and converts it to QObject *; an unknown name gives an invalid
    // QVariant, which converts to a null pointer.
    return manager().property(component.constData()).value<QObject *>();
}

// The components QML binds to are the manager's own, for its whole life.
void TestApplicationManager::componentsAreExposed()
{
    ApplicationManager &m = manager();
    const QMetaObject *mo = m.metaObject();
    const std::pair<const char *, QObject *> components[] = {
        {"take", &m.take()},
        {"audio", &m.audioEngine()},
        {"cameras", &m.cameraAssignments()},
        {"encoders", &m.hardware()},
        {"settings", &m.recordingSettings()},
    };
    for (const auto &[name, object] : components) {
        // indexOfProperty returns -1 for an unknown name, which yields an invalid QMetaProperty;
        // QVERIFY2 then reports the failure under the component's name.
        const QMetaProperty p = mo->property(mo->indexOfProperty(name));
        QVERIFY2(p.isValid(), name);
        // CONSTANT and read-only means QML never has to re-evaluate bindings to these objects, and
        // the identity compared below holds for the manager's whole life.
        QVERIFY2(p.isConstant(), name);
        QVERIFY2(!p.isWritable(), name);
        QCOMPARE(qmlObject(name), object);
    }
}

// The meters and the take's audio move on the engine's own tick: each tick
// sends every channel's level, also with no input open.
void TestApplicationManager::audioTickRunsInTheEngine()
{
    AudioEngine &audio = manager().audioEngine();
    QSignalSpy levels(&audio, &AudioEngine::channelAudioLevelChanged);
    // QTRY_VERIFY keeps processing events until the count is reached or the default timeout
    // expires, so the shared engine must tick without the test driving it.
    QTRY_VERIFY(levels.count() >= 8);

    // an engine nobody starts stays still: tests drive its tick themselves
    AudioEngine idle;
    QSignalSpy idleLevels(&idle, &AudioEngine::channelAudioLevelChanged);
    // Waiting until the shared engine has sent another batch proves time has passed, so a
    // still-zero count on the fresh engine shows it never ticks on its own.
    QTRY_VERIFY(levels.count() >= 16);
    QCOMPARE(idleLevels.count(), 0);
    // Only after startTicking does the fresh engine begin emitting levels.
    idle.startTicking(5);
    QTRY_VERIFY(idleLevels.count() >= 8);
}

// Every writable property QML reaches on the manager and its components: an
// equal write emits nothing, a different one emits its notify signal once and
// reads back.
void TestApplicationManager::notifyContract_data()
{
    QTest::addColumn<QByteArray>("component");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("other");
    // Counts every writable property found; the check against 27 fails whenever a property is
    // added or removed, so that this table gets revisited.
    int writable = 0;
    for (const QByteArray &component : {QByteArray(), QByteArray("take"), QByteArray("audio"), QByteArray("cameras"),
                                       QByteArray("encoders"), QByteArray("settings")}) {
        const QMetaObject *mo = qmlObject(component)->metaObject();
        // Starting at propertyOffset skips inherited properties such as QObject's objectName, so
        // only each class's own properties become rows.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            if (!p.isWritable())
                continue;
            ++writable;
            QVariant other;
            // Chooses a value that differs from the current one by type: a bool is flipped, an int
            // becomes 7, a string becomes a fixed text. Any other type fails data building, so a
            // new property type needs a case here.
            switch (p.metaType().id()) {
            case QMetaType::Bool: other = !p.read(qmlObject(component)).toBool(); break; // a switch that starts on too
            case QMetaType::Int: other = 7; break;
            case QMetaType::QString: other = QStringLiteral("Changed value"); break;
            default: QFAIL(qPrintable(QStringLiteral("no case for %1").arg(p.name())));
            }
            // activeSourceId takes only 1..4 (see activeSourceRange), so 7 would be refused; 3 is
            // in range and differs from the 1 that init sets.
            if (QByteArray(p.name()) == "activeSourceId")
                other = 3;
            // Rows are named component/property, for example "/activeSourceId" for the manager's
            // own property, since its component name is empty.
            QTest::newRow((component + '/' + p.name()).constData()) << component << QByteArray(p.name()) << other;
        }
    }
    QCOMPARE(writable, 27);
}

void TestApplicationManager::notifyContract()
{
    QFETCH(QByteArray, component);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, other);
    // The object is looked up again for each row rather than stored in the data, because a QObject
    // pointer is not a column type here.
    QObject &m = *qmlObject(component);
    const QMetaObject *mo = m.metaObject();
    const QMetaProperty p = mo->property(mo->indexOfProperty(property));
    QVERIFY(p.hasNotifySignal());
    // Kept so the final write restores the property and later rows and tests see the singleton
    // unchanged.
    const QVariant original = p.read(&m);

    QSignalSpy spy(&m, p.notifySignal());
    // Writing the same master input again retries the open while no capture
    // is open (there is no sound server here), and announces the attempt.
    const int equalWrite = property == "masterAudioDevice" ? 1 : 0;
    // An equal write must succeed and emit nothing, apart from the master-input retry counted in
    // equalWrite.
    QVERIFY(p.write(&m, original));
    QCOMPARE(spy.count(), equalWrite);
    spy.clear();

    // A differing write must emit the notify signal exactly once.
    QVERIFY(p.write(&m, other));
    QCOMPARE(spy.count(), 1);
    // Live monitoring cannot stay on without a monitor output: the write still notifies once, but
    // the value reads back false, so the read-back and restore steps below do not apply.
    if (property == "liveMonitoringEnabled" && !manager().audioEngine().isMonitorOutputOpen()) {
        // no output opens here: the switch reads off again and the notice says why
        QCOMPARE(p.read(&m), QVariant(false));
        QVERIFY(manager().audioEngine().monitoringNotice().contains(QStringLiteral("did not open")));
        return;
    }
    QCOMPARE(p.read(&m), other);
    // Writing the new value a second time is an equal write and must not emit again.
    QVERIFY(p.write(&m, other));
    QCOMPARE(spy.count(), 1 + equalWrite);

    // Restoring the original is one more change and one more signal, which leaves the object as it
    // was before the row.
    QVERIFY(p.write(&m, original));
    QCOMPARE(spy.count(), 2 + equalWrite);
    QCOMPARE(p.read(&m), original);
}

// The operator's rate control before the preset, the preset, what follows.
void TestApplicationManager::qualityPresetSetsRates_data()
{
    QTest::addColumn<QString>("modeBefore");
    QTest::addColumn<int>("qualityIndex");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("cqp");
    // Columns: mode before, preset index, expected target and max kbps, mode and CQP level
    // afterwards. For example, index 3 sets 30000 / 45000 and keeps the operator's mode.
    QTest::newRow("low") << "CBR" << 0 << 4000 << 6000 << "CBR" << 20;
    QTest::newRow("medium keeps VBR") << "VBR" << 1 << 8000 << 12000 << "VBR" << 20;
    QTest::newRow("high is the default pair") << "CBR" << 2 << 16000 << 24000 << "CBR" << 20;
    QTest::newRow("ultra") << "CBR" << 3 << 30000 << 45000 << "CBR" << 20;
    QTest::newRow("operator's own CQP kept") << "CQP" << 3 << 30000 << 45000 << "CQP" << 20;
    QTest::newRow("lossless is CQP 0") << "VBR" << 4 << 8000 << 12000 << "CQP" << 0;
    QTest::newRow("outside the list changes nothing") << "VBR" << 7 << 8000 << 12000 << "VBR" << 20;
}

void TestApplicationManager::qualityPresetSetsRates()
{
    QFETCH(QString, modeBefore);
    QFETCH(int, qualityIndex);
    QFETCH(int, target);
    QFETCH(int, max);
    QFETCH(QString, mode);
    QFETCH(int, cqp);
    ApplicationManager &m = manager();
    // Every row starts from Medium with CQP 20, so the target spy can tell whether the preset
    // changed anything: only rows that end at 8000 expect no signal.
    m.recordingSettings().setRecordingQualityIndex(1); // 8000 / 12000
    m.recordingSettings().setRateControlMode(modeBefore);
    m.recordingSettings().setCqpLevel(20);

    QSignalSpy targetSpy(&m.recordingSettings(), &RecordingSettings::targetBitrateKbpsChanged);
    // Index 4 switches to CQP level 0 and leaves the rates alone. Index 7 is stored as the index
    // but changes neither the rates nor the mode.
    m.recordingSettings().setRecordingQualityIndex(qualityIndex);
    QCOMPARE(m.recordingSettings().recordingQualityIndex(), qualityIndex);
    QCOMPARE(m.recordingSettings().targetBitrateKbps(), target);
    QCOMPARE(m.recordingSettings().maxBitrateKbps(), max);
    QCOMPARE(m.recordingSettings().rateControlMode(), mode);
    QCOMPARE(m.recordingSettings().cqpLevel(), cqp);
    // An unchanged target bit rate must not emit, so only rows whose target differs from 8000
    // expect one signal.
    QCOMPARE(targetSpy.count(), target == 8000 ? 0 : 1);

    // Puts back High, CBR and level 20, the values the "high is the default pair" row describes,
    // for later tests.
    m.recordingSettings().setRecordingQualityIndex(2);
    m.recordingSettings().setRateControlMode(QStringLiteral("CBR"));
    m.recordingSettings().setCqpLevel(20);
}

void TestApplicationManager::losslessHandsBackTheMode()
{
    ApplicationManager &m = manager();
    m.recordingSettings().setRecordingQualityIndex(2);
    m.recordingSettings().setRateControlMode(QStringLiteral("VBR"));
    m.recordingSettings().setCqpLevel(23);

    // Entering Lossless forces CQP 0 but has to remember VBR and 23, because the next step expects
    // both back.
    m.recordingSettings().setRecordingQualityIndex(4);
    QCOMPARE(m.recordingSettings().rateControlMode(), QStringLiteral("CQP"));
    QCOMPARE(m.recordingSettings().cqpLevel(), 0);
    // leaving Lossless for a bit-rate preset restores the mode and level
    m.recordingSettings().setRecordingQualityIndex(0);
    QCOMPARE(m.recordingSettings().rateControlMode(), QStringLiteral("VBR"));
    QCOMPARE(m.recordingSettings().cqpLevel(), 23);
    QCOMPARE(m.recordingSettings().targetBitrateKbps(), 4000);

    // a level the operator typed while in Lossless is theirs and stays
    m.recordingSettings().setRecordingQualityIndex(4);
    // A level typed while in Lossless replaces the remembered one and also keeps CQP as the mode
    // after leaving, as the checks below show.
    m.recordingSettings().setCqpLevel(18);
    m.recordingSettings().setRecordingQualityIndex(2);
    QCOMPARE(m.recordingSettings().rateControlMode(), QStringLiteral("CQP"));
    QCOMPARE(m.recordingSettings().cqpLevel(), 18);
    QCOMPARE(m.recordingSettings().targetBitrateKbps(), 16000);

    // Restores the default mode and level for the tests that follow.
    m.recordingSettings().setRateControlMode(QStringLiteral("CBR"));
    m.recordingSettings().setCqpLevel(20);
}

void TestApplicationManager::bitRateZeroRefused_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("value");
    QTest::newRow("target 0") << QByteArray("targetBitrateKbps") << 0;
    QTest::newRow("target negative") << QByteArray("targetBitrateKbps") << -500;
    QTest::newRow("max 0") << QByteArray("maxBitrateKbps") << 0;
    QTest::newRow("max negative") << QByteArray("maxBitrateKbps") << -1;
}

void TestApplicationManager::bitRateZeroRefused()
{
    QFETCH(QByteArray, property);
    QFETCH(int, value);
    RecordingSettings &r = manager().recordingSettings();
    // Each row names the property, so target and max share one code path through the meta-object
    // and its notify signal.
    const QMetaProperty p = r.metaObject()->property(r.metaObject()->indexOfProperty(property));
    const QVariant before = p.read(&r);
    QSignalSpy spy(&r, p.notifySignal());
    WarningGuard guard;
    // The write's result is not checked: the test judges only by the unchanged value, the absence
    // of a signal, and exactly one warning containing "refused".
    p.write(&r, value);
    QCOMPARE(p.read(&r), before);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(guard.warnings().size(), 1);
    QVERIFY(guard.warnings().first().contains(QLatin1String("refused")));

    // CQP 0 is a real level (lossless), not a bit rate
    r.setCqpLevel(0);
    QCOMPARE(r.cqpLevel(), 0);
    r.setCqpLevel(20);
}

// The benchmark's recommendation (from a measured speed) is what
// applyRecommendedSettings gives the recording resolution and frame rate:
// the indices of the settings window's lists, the same the card's combos
// take, and selectedGlobalFps shows the recommended rate. Applying again
// emits nothing.
void TestApplicationManager::applyRecommendedSettings_data()
{
    QTest::addColumn<double>("measuredFps"); // of the fastest encoder; < 0: no benchmark yet
    QTest::addColumn<int>("resolution");
    QTest::addColumn<int>("settingsFramerate");
    QTest::addColumn<double>("fps");
    QTest::newRow("before any benchmark") << -1.0 << 2 << 8 << 60.0;
    QTest::newRow("4K60") << 1200.0 << 0 << 8 << 60.0;
    QTest::newRow("1080p30") << 180.0 << 2 << 4 << 30.0;
    QTest::newRow("1080p25") << 128.0 << 2 << 2 << 25.0;
    QTest::newRow("1440p30") << 300.0 << 1 << 4 << 30.0;
    QTest::newRow("too slow for anything") << 10.0 << 4 << 0 << 23.976;
}

void TestApplicationManager::applyRecommendedSettings()
{
    QFETCH(double, measuredFps);
    QFETCH(int, resolution);
    QFETCH(int, settingsFramerate);
    QFETCH(double, fps);
    ApplicationManager &m = manager();
    // A negative speed skips the benchmark. Row order matters: the first row relies on no
    // benchmark having run yet in this process, and each later row runs its own.
    if (measuredFps >= 0.0) {
        m.hardware().setMeasure(
            [measuredFps](const EncoderOption &, const std::string &, std::stop_token) { return measuredFps; });
        QSignalSpy state(&m.hardware(), &HardwareCapabilities::benchmarkStateChanged);
        m.hardware().runHardwareBenchmark();
        QVERIFY(m.hardware().isBenchmarking());
        QTRY_VERIFY_WITH_TIMEOUT(!m.hardware().isBenchmarking(), 60000);
        // Exactly two state changes: one on start and one on finish.
        QCOMPARE(state.count(), 2);
        // The summary prints the speed with one decimal, so a speed of 128 appears as "Software
        // H.264 veryfast: 128.0 fps".
        QVERIFY(m.hardware().benchmarkSummary().contains(QStringLiteral("Software H.264 veryfast: %1 fps").arg(measuredFps, 0, 'f', 1)));
    }
    // Traced from the rows: 180 fps gives resolution index 2 and frame-rate index 4 (30 fps); 10
    // fps gives resolution 4 and frame-rate 0 (23.976 fps).
    QCOMPARE(m.hardware().recommendedResolutionIndex(), resolution);
    QCOMPARE(m.hardware().recommendedFramerateIndex(), settingsFramerate);

    // No row expects indices 3 or 6, so applying always changes the frame rate, and the resolution
    // changes unless a row expects 3.
    m.recordingSettings().setRecordingResolutionIndex(3);
    m.recordingSettings().setRecordingFramerateIndex(6);
    QSignalSpy resolutionSpy(&m.recordingSettings(), &RecordingSettings::recordingResolutionIndexChanged);
    QSignalSpy framerateSpy(&m.recordingSettings(), &RecordingSettings::recordingFramerateIndexChanged);
    m.recordingSettings().applyRecommendedSettings();
    QCOMPARE(m.recordingSettings().recordingResolutionIndex(), resolution);
    QCOMPARE(m.recordingSettings().recordingFramerateIndex(), settingsFramerate);
    QCOMPARE(m.recordingSettings().selectedGlobalFps(), fps);
    QCOMPARE(resolutionSpy.count(), resolution == 3 ? 0 : 1);
    QCOMPARE(framerateSpy.count(), 1);
    // A second apply finds nothing to change and must emit nothing more.
    m.recordingSettings().applyRecommendedSettings();
    QCOMPARE(resolutionSpy.count(), resolution == 3 ? 0 : 1);
    QCOMPARE(framerateSpy.count(), 1);
    // Back to resolution 2 and frame-rate 4, the values later tests assume.
    m.recordingSettings().setRecordingResolutionIndex(2);
    m.recordingSettings().setRecordingFramerateIndex(4);
}

void TestApplicationManager::activeSourceRange_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("emitted");
    // Starting from 1 (set by init): 4 is accepted and notifies once; 0, 5 and -3 lie outside 1..4
    // and are refused silently, leaving 1.
    QTest::newRow("same") << 1 << 1 << 0;
    QTest::newRow("4") << 4 << 4 << 1;
    QTest::newRow("0") << 0 << 1 << 0;
    QTest::newRow("5") << 5 << 1 << 0;
    QTest::newRow("-3") << -3 << 1 << 0;
}

void TestApplicationManager::activeSourceRange()
{
    QFETCH(int, value);
    QFETCH(int, expected);
    QFETCH(int, emitted);
    QSignalSpy spy(&manager(), &ApplicationManager::activeSourceChanged);
    manager().setActiveSourceId(value);
    QCOMPARE(manager().activeSourceId(), expected);
    QCOMPARE(spy.count(), emitted);
    // Switching sources outside a take records no cut.
    QVERIFY(manager().take().cutList().isEmpty());
}

void TestApplicationManager::sourceKeys()
{
    ApplicationManager &m = manager();
    for (int i = 0; i < 4; ++i)
        QCOMPARE(m.getSourceKey(i), 49 + i);
    // An index outside 0..3 reads as key 0 with an empty name, rather than failing.
    QCOMPARE(m.getSourceKey(4), 0);
    QCOMPARE(m.getSourceKey(-1), 0);
    QCOMPARE(m.getSourceKeyName(2), QStringLiteral("3"));
    QCOMPARE(m.getSourceKeyName(4), QString());

    QSignalSpy spy(&m, &ApplicationManager::keybindsChanged);
    // Out-of-range writes are ignored without a signal and do not leak into a neighbouring slot:
    // index 3 keeps its key.
    m.setSourceKey(4, 65);
    m.setSourceKey(-1, 65);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(m.getSourceKey(3), 52);

    // Key 0 unbinds a source, and an unbound source has an empty key name.
    m.setSourceKey(0, 0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m.getSourceKey(0), 0);
    QCOMPARE(m.getSourceKeyName(0), QString());
    // Writing the same key again is still a keybind change.
    m.setSourceKey(0, 0);
    QCOMPARE(spy.count(), 2);
}

// The one rule both hotkey dialogs follow for a key pressed while a card
// listens: Escape cancels, a lone modifier or an unidentified key keeps
// listening, anything else becomes source 2's key.
void TestApplicationManager::hotkeyCapture_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("action");
    using A = Keybinds::CaptureAction;
    // The enum is stored as a plain int so the column needs no extra metatype registration, and it
    // is cast back for the comparison.
    QTest::addColumn<int>("rule");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << "cancel" << int(A::Cancel);
    QTest::newRow("Shift") << int(Qt::Key_Shift) << "ignore" << int(A::Ignore);
    QTest::newRow("Control") << int(Qt::Key_Control) << "ignore" << int(A::Ignore);
    QTest::newRow("Alt") << int(Qt::Key_Alt) << "ignore" << int(A::Ignore);
    QTest::newRow("Meta") << int(Qt::Key_Meta) << "ignore" << int(A::Ignore);
    QTest::newRow("AltGr") << int(Qt::Key_AltGr) << "ignore" << int(A::Ignore);
    QTest::newRow("AltGr as mode switch") << int(Qt::Key_Mode_switch) << "ignore" << int(A::Ignore);
    QTest::newRow("Super") << int(Qt::Key_Super_L) << "ignore" << int(A::Ignore);
    QTest::newRow("unknown key") << int(Qt::Key_unknown) << "ignore" << int(A::Ignore);
    // A key code of 0 counts as unidentified, so capture keeps listening.
    QTest::newRow("no key code") << 0 << "ignore" << int(A::Ignore);
    QTest::newRow("F5") << int(Qt::Key_F5) << "assign" << int(A::Assign);
    QTest::newRow("letter") << int(Qt::Key_A) << "assign" << int(A::Assign);
    QTest::newRow("digit") << int(Qt::Key_7) << "assign" << int(A::Assign);
    QTest::newRow("space") << int(Qt::Key_Space) << "assign" << int(A::Assign);
    QTest::newRow("keypad enter") << int(Qt::Key_Enter) << "assign" << int(A::Assign);
}

void TestApplicationManager::hotkeyCapture()
{
    QFETCH(int, key);
    QFETCH(QString, action);
    QFETCH(int, rule);
    // The static rule is checked first; the manager's captureSourceKey below must then act on the
    // same decision.
    QCOMPARE(int(Keybinds::captureAction(key)), rule);

    ApplicationManager &m = manager();
    m.setIsCapturingKeybind(true);
    QSignalSpy keybinds(&m, &ApplicationManager::keybindsChanged);
    // Index 1 is source 2. The manager returns the action as "cancel", "ignore" or "assign".
    QCOMPARE(m.captureSourceKey(1, key), action);
    if (action == QLatin1String("assign")) {
        QCOMPARE(m.getSourceKey(1), key);
        QCOMPARE(keybinds.count(), 1);
    } else {
        // On cancel or ignore, source 2 keeps Qt::Key_2 from init and no keybind signal fires.
        QCOMPARE(m.getSourceKey(1), int(Qt::Key_2));
        QCOMPARE(keybinds.count(), 0);
    }
    // only an ignored key keeps the card listening
    QCOMPARE(m.isCapturingKeybind(), action == QLatin1String("ignore"));
}

void TestApplicationManager::keyToString_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    // Zero and negative key codes have no name and give an empty string.
    QTest::newRow("negative") << -5 << QString();
    QTest::newRow("zero") << 0 << QString();
    QTest::newRow("digit 0") << 48 << "0";
    QTest::newRow("digit 9") << 57 << "9";
    // The expected F1 text comes from the platform's native key-sequence text at run time, so the
    // row holds whatever the platform calls the key.
    QTest::newRow("F1") << int(Qt::Key_F1) << QKeySequence(Qt::Key_F1).toString(QKeySequence::NativeText);
    QTest::newRow("A") << int(Qt::Key_A) << "A";
}

void TestApplicationManager::keyToString()
{
    QFETCH(int, key);
    QFETCH(QString, expected);
    QCOMPARE(manager().keyToString(key), expected);
    // Guards against a pass where both sides are empty.
    if (key == Qt::Key_F1)
        QVERIFY(!expected.isEmpty());
}

void TestApplicationManager::textEntryFocus_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("textEntry");
    QTest::newRow("TextInput") << "ProbeTextInput" << true;
    QTest::newRow("TextEdit") << "ProbeTextEdit" << true;
    QTest::newRow("LineEdit") << "ProbeLineEdit" << true;
    QTest::newRow("TextField") << "ProbeTextField" << true;
    QTest::newRow("SpinBox") << "ProbeSpinBox" << true;
    QTest::newRow("Button") << "ProbeButton" << false;
    QTest::newRow("case-sensitive") << "Probetextinput" << false;
    // An empty name makes makeProbe return null, so no focus object counts as no text entry.
    QTest::newRow("none") << "" << false;
}

// Builds the probe whose class name matches; an unknown name gives nullptr, standing for no focus
// object at all.
static std::unique_ptr<QObject> makeProbe(const QString &className)
{
    if (className == QLatin1String("ProbeTextInput")) return std::make_unique<ProbeTextInput>();
    if (className == QLatin1String("ProbeTextEdit")) return std::make_unique<ProbeTextEdit>();
    if (className == QLatin1String("ProbeLineEdit")) return std::make_unique<ProbeLineEdit>();
    if (className == QLatin1String("ProbeTextField")) return std::make_unique<ProbeTextField>();
    if (className == QLatin1String("ProbeSpinBox")) return std::make_unique<ProbeSpinBox>();
    if (className == QLatin1String("ProbeButton")) return std::make_unique<ProbeButton>();
    if (className == QLatin1String("Probetextinput")) return std::make_unique<Probetextinput>();
    return nullptr;
}

void TestApplicationManager::textEntryFocus()
{
    QFETCH(QString, className);
    QFETCH(bool, textEntry);
    const std::unique_ptr<QObject> probe = makeProbe(className);
    QCOMPARE(Keybinds::isTextEntry(probe.get()), textEntry);

    Keybinds keys;
    // The event carries the text "2" as real typing would; a fresh Keybinds maps Qt::Key_2 to
    // source 2.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
    // With a text entry focused, sourceForEvent answers 0 (no hotkey) so the keystroke stays with
    // the field; otherwise it selects source 2.
    QCOMPARE(keys.sourceForEvent(&press, probe.get(), false), textEntry ? 0 : 2);
}

void TestApplicationManager::hotkeyDecision_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("capturing");
    QTest::addColumn<int>("source");
    // Modifiers do not stop a match (ctrl+1 selects source 1). A release, capture mode or the
    // unbound digit 5 each give 0.
    QTest::newRow("digit 3") << int(QEvent::KeyPress) << int(Qt::Key_3) << 0 << false << 3;
    QTest::newRow("ctrl+1") << int(QEvent::KeyPress) << int(Qt::Key_1) << int(Qt::ControlModifier) << false << 1;
    QTest::newRow("shift+alt+4") << int(QEvent::KeyPress) << int(Qt::Key_4) << int(Qt::ShiftModifier | Qt::AltModifier) << false << 4;
    QTest::newRow("release") << int(QEvent::KeyRelease) << int(Qt::Key_3) << 0 << false << 0;
    QTest::newRow("capturing") << int(QEvent::KeyPress) << int(Qt::Key_4) << 0 << true << 0;
    QTest::newRow("unbound") << int(QEvent::KeyPress) << int(Qt::Key_5) << 0 << false << 0;
}

void TestApplicationManager::hotkeyDecision()
{
    QFETCH(int, type);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, capturing);
    QFETCH(int, source);
    Keybinds keys;
    // Built without text, so the decision rests on type, key, modifiers and capture mode alone.
    QKeyEvent event(QEvent::Type(type), key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(keys.sourceForEvent(&event, nullptr, capturing), source);
}

void TestApplicationManager::filterConsumesHotkeys()
{
    ApplicationManager &m = manager();
    QObject target;
    QSignalSpy spy(&m, &ApplicationManager::activeSourceChanged);
    // Calls the filter directly; its return value tells whether the key was consumed instead of
    // being passed on.
    auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        return m.eventFilter(&target, &event);
    };

    QVERIFY(press(Qt::Key_3));
    QCOMPARE(m.activeSourceId(), 3);
    QCOMPARE(spy.count(), 1);
    // The active source again: consumed, nothing changes.
    QVERIFY(press(Qt::Key_3));
    QCOMPARE(spy.count(), 1);
    QVERIFY(press(Qt::Key_1, Qt::ControlModifier));
    QCOMPARE(m.activeSourceId(), 1);
    // Digit 7 is bound to no source, so it passes through.
    QVERIFY(!press(Qt::Key_7));

    m.setIsCapturingKeybind(true);
    // While capture is on, keys are not consumed, so the capture dialog can receive them.
    QVERIFY(!press(Qt::Key_4));
    QCOMPARE(m.activeSourceId(), 1);
    m.setIsCapturingKeybind(false);

    // First match wins when two sources share a key; 0 disables a source.
    m.setSourceKey(1, Qt::Key_1);
    m.setActiveSourceId(2);
    QVERIFY(press(Qt::Key_1));
    QCOMPARE(m.activeSourceId(), 1);
    // With source 1 unbound, Qt::Key_1 now matches only source 2.
    m.setSourceKey(0, 0);
    m.setActiveSourceId(3);
    QVERIFY(press(Qt::Key_1));
    QCOMPARE(m.activeSourceId(), 2);
    // With both sources unbound, the key passes through and source 2 stays active; init rebinds
    // the keys for the next test.
    m.setSourceKey(1, 0);
    QVERIFY(!press(Qt::Key_1));
    QCOMPARE(m.activeSourceId(), 2);

    // Non-key events pass through.
    QEvent other(QEvent::MouseButtonPress);
    QVERIFY(!m.eventFilter(&target, &other));
}

// Real delivery through the installed application filter: a hotkey never
// reaches a plain item, typing into a text field is never taken.
void TestApplicationManager::filterIgnoresTypingInQml()
{
    ApplicationManager &m = manager();
    // Any warning raised during the QML load or the key presses fails the test at the end.
    WarningGuard warnings;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // A window with a text field and a plain item that counts every key it receives, so the test
    // can see whether a key got past the filter.
    component.setData(R"(
        import QtQuick
        import QtQuick.Window
        Window {
            width: 200; height: 100; visible: true
            property alias field: field
            property alias plain: plain
            property int plainKeys: 0
            TextInput { id: field; width: 100; height: 20 }
            Item { id: plain; y: 40; width: 100; height: 20; Keys.onPressed: plainKeys++ }
        }
    )", QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    // Key clicks reach the focus item only once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->requestActivate();
    auto *field = root->property("field").value<QQuickItem *>();
    auto *plain = root->property("plain").value<QQuickItem *>();

    field->forceActiveFocus();
    QTRY_COMPARE(QGuiApplication::focusObject(), field);
    // Typing 2 into the field must insert the character and leave the active source at 1.
    QTest::keyClick(window, Qt::Key_2, Qt::NoModifier);
    QCOMPARE(field->property("text").toString(), QStringLiteral("2"));
    QCOMPARE(m.activeSourceId(), 1);

    plain->forceActiveFocus();
    QTRY_COMPARE(QGuiApplication::focusObject(), plain);
    // With the plain item focused, 4 is taken by the filter before the item's Keys handler runs,
    // so the counter stays 0.
    QTest::keyClick(window, Qt::Key_4, Qt::NoModifier);
    QCOMPARE(m.activeSourceId(), 4);
    QCOMPARE(root->property("plainKeys").toInt(), 0);
    // Digit 9 is bound to no source, so it reaches the item and the counter becomes 1.
    QTest::keyClick(window, Qt::Key_9, Qt::NoModifier);
    QCOMPARE(root->property("plainKeys").toInt(), 1);
    QVERIFY2(warnings.warnings().isEmpty(), qPrintable(warnings.warnings().join('\n')));
}

void TestApplicationManager::mixerStripsAndCameraDefaults()
{
    ApplicationManager &m = manager();
    // The default channel volume is 0.8; a volume of 1.5 reads back as fader 1.0, channel 9
    // reports the default, and a negative master volume reads back as fader 0.
    QCOMPARE(m.audioEngine().getChannelAudioVolume(2), 0.8f);
    m.audioEngine().setChannelAudioVolume(2, 1.5f);
    QCOMPARE(m.audioEngine().getChannelAudioFader(2), 1.0f);
    QCOMPARE(m.audioEngine().getChannelAudioVolume(9), 0.8f);
    m.audioEngine().setMasterAudioVolume(-1.0f);
    QCOMPARE(m.audioEngine().masterAudioFader(), 0.0f);
    QVERIFY(!m.audioEngine().isChannelSeparateAudioEnabled(3));
    m.audioEngine().setChannelSeparateAudioEnabled(3, true);
    QVERIFY(m.audioEngine().isChannelSeparateAudioEnabled(3));
    QCOMPARE(m.audioEngine().getChannelAudioInput(1), QString());

    // A channel with no camera reports the default 1920x1080 at 30 fps with a "Default" colour
    // range and an empty link.
    QCOMPARE(m.cameraAssignments().getCameraWidthForChannel(4), 1920);
    QCOMPARE(m.cameraAssignments().getCameraHeightForChannel(4), 1080);
    QCOMPARE(m.cameraAssignments().getCameraFramerateForChannel(4), 30.0f);
    QCOMPARE(m.cameraAssignments().getCameraColorRangeForChannel(4), QStringLiteral("Default"));
    QCOMPARE(m.cameraAssignments().getCameraLinkForChannel(4), QString());
    QCOMPARE(m.cameraAssignments().getChannelCameraLink(3), 0);
    m.cameraAssignments().setChannelCameraLink(3, 7);
    QCOMPARE(m.cameraAssignments().getChannelCameraLink(3), 7);
    QVERIFY(!m.cameraAssignments().cameraSourceForChannel(1));
    // A device the system layer does not know yields no formats.
    QVERIFY(m.cameraAssignments().getCameraFormats(QStringLiteral("/dev/video0")).isEmpty());
}

void TestApplicationManager::channelsModelLinkIsGuarded()
{
    ApplicationManager &m = manager();
    // The test owns the model; the manager receives only a pointer to it.
    auto model = std::make_unique<InputChannelsModel>();
    m.setChannelsModel(model.get());
    model->setHasActiveVideo(2, true);
    // Removing the camera clears the model's active-video flag for that channel.
    m.cameraAssignments().removeCameraFromChannel(2);
    QVERIFY(!model->hasActiveVideo(2));
    // Destroying the model must clear the manager's link, so the second removal below does not
    // reach a deleted object.
    model.reset();
    QCOMPARE(m.channelsModel(), nullptr);
    m.cameraAssignments().removeCameraFromChannel(2);
}

// The automatic benchmark never measures during a take: a take starting
// interrupts the measurement under way and pauses the benchmark, which takes
// that measurement again after the take and stores its result.
void TestApplicationManager::benchmarkWaitsForTakes()
{
    ApplicationManager &m = manager();
    // Waits up to 60 s for encoder probing to finish, since the benchmark needs the probed
    // encoders.
    QTRY_VERIFY_WITH_TIMEOUT(!m.hardware().isProbing() && !m.hardware().encoderCapabilities().isEmpty(), 60000);
    // Deletes any stored benchmark result so the automatic benchmark has work to do.
    QSettings(QStringLiteral("Korvex"), QStringLiteral("Korvex")).remove(QStringLiteral("EncoderBenchmark"));
    // The number of measurements one full run makes, used for the final count.
    const int jobs = int(BenchmarkRun::jobsFor(m.hardware().options()).size());

    std::mutex lock;
    std::condition_variable_any changed;
    int calls = 0;
    int callsDuringTake = 0;
    bool takeRunning = false;
    // The second measurement lasts until something interrupts it.
    m.hardware().setMeasure([&](const EncoderOption &, const std::string &, std::stop_token interrupt) {
        std::unique_lock guard(lock);
        callsDuringTake += takeRunning ? 1 : 0;
        if (++calls == 2)
            changed.wait(guard, interrupt, [] { return false; });
        return 100.0;
    });
    const auto callCount = [&] {
        std::lock_guard guard(lock);
        return calls;
    };
    QTemporaryDir root;
    // Points the take at a temporary directory so recording writes nothing into the real recording
    // path.
    m.recordingSettings().setRecordingPath(root.path());

    m.hardware().setAutomaticBenchmark(true);
    QVERIFY(m.hardware().isBenchmarking());
    // Reached once the second measurement is blocked inside the wait.
    QTRY_COMPARE(callCount(), 2);
    {
        // Set before startRecording so that any measurement begun during the take is counted.
        std::lock_guard guard(lock);
        takeRunning = true;
    }
    m.take().startRecording();
    QVERIFY(m.take().isRecording());
    QCOMPARE(m.hardware().benchmarkSummary(), QStringLiteral("Benchmark waits for the take to end"));
    QVERIFY(m.hardware().benchmarkUnavailableReason().startsWith(QStringLiteral("Not available during a take")));
    // Polled because the pause takes effect only once the interrupted measurement has returned.
    QTRY_VERIFY(m.hardware().isBenchmarkPaused());
    // No new measurement started while the take ran.
    QCOMPARE(callCount(), 2);
    QVERIFY(m.hardware().isBenchmarking());
    m.take().stopRecording();
    {
        std::lock_guard guard(lock);
        takeRunning = false;
    }
    QTRY_VERIFY(!m.hardware().isBenchmarking());
    // Every job is measured once, and the interrupted one once more: with 3 jobs, 4 calls.
    QCOMPARE(callCount(), jobs + 1);
    QCOMPARE(callsDuringTake, 0);
    QVERIFY(m.hardware().benchmarkSummary().startsWith(QStringLiteral("Software H.264 veryfast: 100.0 fps")));
    // The finished result has been stored for the current machine.
    QVERIFY(BenchmarkStore::load(BenchmarkMachine::current(m.hardware().options())));

    // Turns the automatic benchmark off again and restores the default recording path for later
    // tests.
    m.hardware().setAutomaticBenchmark(false);
    m.recordingSettings().setRecordingPath(StandardLocations::defaultRecordingPath());
    // The take may have logged a metrics row beside the test program; the
    // next run starts without one.
    QFile::remove(m.perfLogFilePath());
}

// Each channel's camera and "Record as" choice as a take started now would
// get them: the channels recorded as the camera's own, those whose ISO box is
// off left out (they record no file).
void TestApplicationManager::recordAsReachesTheTake_data()
{
    QTest::addColumn<QStringList>("channels"); // per channel 1..4: "-" none, else "<format> <encode|camera>"
    QTest::addColumn<QList<int>>("isoOff");
    QTest::addColumn<QList<int>>("expected");
    // Traced example: in "mixed", channels 1 and 3 choose the camera's own MJPEG and H264, giving
    // {1, 3}; a camera's own YUY2 is refused and stays encoded.
    QTest::newRow("no cameras") << QStringList{"-", "-", "-", "-"} << QList<int>{} << QList<int>{};
    QTest::newRow("all encoded") << QStringList{"MJPEG encode", "YUY2 encode", "H264 encode", "-"} << QList<int>{}
                                 << QList<int>{};
    QTest::newRow("one camera's own") << QStringList{"YUY2 encode", "MJPEG camera", "-", "-"} << QList<int>{}
                                      << QList<int>{2};
    QTest::newRow("mixed") << QStringList{"MJPEG camera", "YUY2 encode", "H264 camera", "MJPEG encode"}
                           << QList<int>{} << QList<int>{1, 3};
    QTest::newRow("raw refuses camera's own") << QStringList{"YUY2 camera", "MJPEG camera", "-", "-"} << QList<int>{}
                                              << QList<int>{2};
    QTest::newRow("ISO off records no file") << QStringList{"MJPEG camera", "MJPEG camera", "-", "-"} << QList<int>{1}
                                             << QList<int>{2};
}

void TestApplicationManager::recordAsReachesTheTake()
{
    QFETCH(QStringList, channels);
    QFETCH(QList<int>, isoOff);
    QFETCH(QList<int>, expected);
    ApplicationManager &m = manager();
    CameraAssignments &cameras = m.cameraAssignments();
    FakeDevices fake;
    for (int id = 1; id <= 4; ++id)
        fake.addCamera(L"Cam", QStringLiteral("/dev/video%1").arg(id).toStdWString(),
                       {"1920x1080@30/1 MJPEG", "1920x1080@30/1 YUY2", "1920x1080@30/1 H264"});
    cameras.setDeviceLayer(fake.layer());
    auto model = std::make_unique<InputChannelsModel>();
    m.setChannelsModel(model.get());
    // Silences debug output while the cameras are assigned.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    for (int id = 1; id <= 4; ++id) {
        const QStringList choice = channels[id - 1].split(' ');
        // "-" splits into a single item, so that channel gets no camera.
        if (choice.size() != 2)
            continue;
        cameras.setCameraForChannel(id, QStringLiteral("/dev/video%1").arg(id), 1920, 1080, 30.0f,
                                    QStringLiteral("Default"), choice[0]);
        // A camera's own YUY2 is refused with a warning. QTest::ignoreMessage also fails the test
        // if that warning never appears, so the refusal is checked here too.
        if (choice[1] == QLatin1String("camera") && choice[0] == QLatin1String("YUY2"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("keeps its \"Record as\" choice")));
        cameras.setRecordAsForChannel(id, choice[1]);
    }
    // ISO is switched off only after the assignments, so those channels still have cameras but
    // record no file.
    for (int id : isoOff)
        model->setIsoEnabled(id, false);

    // The parameters a take started now would use.
    const TakeParameters p = m.takeParameters();
    QCOMPARE(p.camerasRecordingOwnFormat, expected);
    QCOMPARE(p.camerasWithoutFile, isoOff);

    // Removes the cameras, restores logging and the real device layer, so later tests see no fake
    // devices.
    for (int id = 1; id <= 4; ++id)
        cameras.removeCameraFromChannel(id);
    QLoggingCategory::setFilterRules(QString());
    cameras.setDeviceLayer(CameraAssignments::systemDevices());
}

// Creates the application object that the QML window and the event filter need, then runs the
// slots in order.
QTEST_MAIN(TestApplicationManager)
#include "tst_applicationmanager.moc"
