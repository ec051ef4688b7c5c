#include "audio/AudioEngine.h"
#include "audio/sdl/AudioSystem.h"

#include <QSignalSpy>
#include <QtTest>

#include <SDL.h>

// Devices that do not open show as failures: a channel input keeps its name
// with the reason and has no audio; monitoring goes back to off with a notice
// and a warning naming the output. SDL runs its dummy driver (no capture, only
// the default output), so the named devices here cannot open on any machine.
class TestAudioFailures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(AudioSystem::initialize(), SDL_GetError()); }
    void cleanupTestCase() { SDL_Quit(); }

    void anInputThatDoesNotOpenHasNoAudio()
    {
        AudioEngine engine;
        QSignalSpy active(&engine, &AudioEngine::channelAudioActiveChanged);
        QSignalSpy strip(&engine, &AudioEngine::channelStripChanged);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Failed to start audio input for channel 2 on \"No Such Input\""));
        engine.setAudioInputForChannel(2, QStringLiteral("No Such Input"));
        QCOMPARE(engine.getChannelAudioInput(2), QStringLiteral("No Such Input"));
        QCOMPARE(engine.getChannelAudioFailure(2), QStringLiteral("No Such Input: the input did not open"));
        QVERIFY(!engine.hasChannelAudioSource(2));
        QCOMPARE(active.size(), 1);
        QCOMPARE(active.at(0), QVariantList({2, false}));
        QVERIFY(!strip.isEmpty());
        QCOMPARE(strip.last().at(0).toInt(), 2);

        // choosing no input clears the failure
        strip.clear();
        engine.setAudioInputForChannel(2, QString());
        QCOMPARE(engine.getChannelAudioFailure(2), QString());
        QCOMPARE(active.last(), QVariantList({2, false}));
        QVERIFY(!strip.isEmpty());
    }

    void monitoringThatDoesNotOpenGoesBackToOff()
    {
        AudioEngine engine;
        engine.setMasterAudioOutputDevice(QStringLiteral("No Such Output"));
        QSignalSpy enabled(&engine, &AudioEngine::liveMonitoringEnabledChanged);
        QSignalSpy notice(&engine, &AudioEngine::monitoringNoticeChanged);
        QTest::ignoreMessage(QtWarningMsg,
                             "[ApplicationManager] Monitoring could not start: the output No Such Output did not open");
        engine.setLiveMonitoringEnabled(true);
        QVERIFY(!engine.liveMonitoringEnabled());
        QVERIFY(!engine.isMonitorOutputOpen());
        QCOMPARE(enabled.size(), 1); // the switch that was turned on reads the value again: off
        QCOMPARE(notice.size(), 1);
        QCOMPARE(engine.monitoringNotice(), QStringLiteral("Monitoring is off: the output \"No Such Output\" did not open"));

        // the default output opens under the dummy driver: the notice goes
        engine.setMasterAudioOutputDevice(QString());
        engine.setLiveMonitoringEnabled(true);
        QVERIFY(engine.liveMonitoringEnabled());
        QVERIFY(engine.isMonitorOutputOpen());
        QCOMPARE(engine.monitoringNotice(), QString());
        QCOMPARE(notice.size(), 2);
        engine.setLiveMonitoringEnabled(false);
        QVERIFY(!engine.isMonitorOutputOpen());
    }
};

QTEST_GUILESS_MAIN(TestAudioFailures)
#include "tst_audio_failures.moc"
