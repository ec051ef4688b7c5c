// The channel model's strip roles follow the audio engine and the camera
// links on every path that changes them, and only on a real change.

#include "app/ChannelStripFeed.h"
#include "app/InputChannelsModel.h"
#include "audio/AudioEngine.h"

#include <QMap>
#include <QSignalSpy>
#include <QTest>

#include <functional>

// Each test wires a real AudioEngine to an InputChannelsModel through a ChannelStripFeed and
// checks the roles the model reports for each channel.
class TestChannelStripFeed : public QObject
{
    Q_OBJECT

private slots:
    void linkingTheModelShowsTheCurrentStrips();
    void engineChangesReachTheRoles_data();
    void engineChangesReachTheRoles();
    void masterVolumeNotifiesOnlyOnChange();
    void destroyedModelIsSkipped();
};

namespace {
// The third argument of dataChanged is the list of roles that changed. This returns that list for
// the `at`-th recorded emission.
QList<int> rolesOf(const QSignalSpy &spy, int at)
{
    return spy.at(at).at(2).value<QList<int>>();
}
}

// The engine is changed before any model exists, so setModel itself must copy the engine's current
// state into every strip. Channel 2 staying unmuted shows that the mute reached only channel 1.
void TestChannelStripFeed::linkingTheModelShowsTheCurrentStrips()
{
    AudioEngine audio;
    // QMap::value gives 0 for a missing id, so only channel 4 reports a camera link (3). Every
    // other channel reports 0.
    QMap<int, int> links{{4, 3}};
    ChannelStripFeed feed(audio, [&links](int id) { return links.value(id); });
    audio.setChannelAudioVolume(2, 0.5f);
    audio.setChannelAudioMute(1, true);
    audio.setChannelSeparateAudioEnabled(3, true);
    audio.setAudioInputForChannel(4, QStringLiteral("None"));

    InputChannelsModel model;
    feed.setModel(&model);
    QCOMPARE(model.channelStrip(1).audioMuted, true);
    QCOMPARE(model.channelStrip(2).audioVolume, 0.5f);
    QCOMPARE(model.channelStrip(3).separateTrack, true);
    QCOMPARE(model.channelStrip(4).audioInput, QStringLiteral("None"));
    QCOMPARE(model.channelStrip(4).cameraLink, 3);
    QCOMPARE(model.channelStrip(2).audioMuted, false);
}

void TestChannelStripFeed::engineChangesReachTheRoles_data()
{
    QTest::addColumn<std::function<void(AudioEngine &)>>("change");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    using Change = std::function<void(AudioEngine &)>;
    QTest::newRow("fader") << Change([](AudioEngine &a) { a.setChannelAudioVolume(2, 0.3f); })
                           << int(InputChannelsModel::AudioVolumeRole) << QVariant(0.3f);
    QTest::newRow("fader clamped") << Change([](AudioEngine &a) { a.setChannelAudioVolume(2, 7.0f); })
                                   << int(InputChannelsModel::AudioVolumeRole) << QVariant(1.0f);
    QTest::newRow("mute") << Change([](AudioEngine &a) { a.setChannelAudioMute(2, true); })
                          << int(InputChannelsModel::AudioMutedRole) << QVariant(true);
    QTest::newRow("solo") << Change([](AudioEngine &a) { a.setChannelAudioSolo(2, true); })
                          << int(InputChannelsModel::AudioSoloRole) << QVariant(true);
    QTest::newRow("separate track") << Change([](AudioEngine &a) { a.setChannelSeparateAudioEnabled(2, true); })
                                    << int(InputChannelsModel::SeparateTrackRole) << QVariant(true);
    QTest::newRow("trim") << Change([](AudioEngine &a) { a.setChannelGainTrim(2, -7.5f); })
                          << int(InputChannelsModel::AudioTrimDbRole) << QVariant(-7.5f);
    QTest::newRow("trim limited") << Change([](AudioEngine &a) { a.setChannelGainTrim(2, 40.0f); })
                                  << int(InputChannelsModel::AudioTrimDbRole) << QVariant(20.0f);
    QTest::newRow("low-cut") << Change([](AudioEngine &a) { a.setChannelLowCut(2, true); })
                             << int(InputChannelsModel::AudioLowCutRole) << QVariant(true);
    QTest::newRow("input") << Change([](AudioEngine &a) { a.setAudioInputForChannel(2, QStringLiteral("Off")); })
                           << int(InputChannelsModel::AudioInputRole) << QVariant(QStringLiteral("Off"));
}

void TestChannelStripFeed::engineChangesReachTheRoles()
{
    QFETCH(std::function<void(AudioEngine &)>, change);
    QFETCH(int, role);
    QFETCH(QVariant, value);
    AudioEngine audio;
    InputChannelsModel model;
    // An empty link lookup is passed; none of these changes involve camera links.
    ChannelStripFeed feed(audio, {});
    feed.setModel(&model);
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy strips(&audio, &AudioEngine::channelStripChanged);

    change(audio);
    QCOMPARE(strips.count(), 1);
    QCOMPARE(strips.at(0).at(0).toInt(), 2);
    QCOMPARE(data.count(), 1);
    // Channel ids start at 1 and rows at 0, so channel 2 is row 1.
    QCOMPARE(data.at(0).at(0).toModelIndex(), model.index(1));
    QCOMPARE(rolesOf(data, 0), QList<int>{role});
    QCOMPARE(model.index(1).data(role), value);

    // the same change again is no change: no signal, no repaint
    change(audio);
    QCOMPARE(strips.count(), 1);
    QCOMPARE(data.count(), 1);
}

// masterVolumeChanged compares the value after clamping. 0.8 is already the value, so nothing is
// emitted. -3.0 becomes 0 and emits. -1.0 also becomes 0, so it is no change.
void TestChannelStripFeed::masterVolumeNotifiesOnlyOnChange()
{
    AudioEngine audio;
    QSignalSpy master(&audio, &AudioEngine::masterVolumeChanged);
    audio.setMasterAudioVolume(0.8f); // the default
    QCOMPARE(master.count(), 0);
    audio.setMasterAudioVolume(0.4f);
    QCOMPARE(master.count(), 1);
    QCOMPARE(audio.property("masterVolume").toFloat(), 0.4f);
    audio.setMasterAudioVolume(-3.0f);
    QCOMPARE(master.count(), 2);
    QCOMPARE(audio.property("masterVolume").toFloat(), 0.0f);
    audio.setMasterAudioVolume(-1.0f); // clamps to the same 0
    QCOMPARE(master.count(), 2);
}

// The first model is destroyed while it is still set on the feed. The later mute must reach only
// the engine, and the second model must pick it up when it is linked.
void TestChannelStripFeed::destroyedModelIsSkipped()
{
    AudioEngine audio;
    ChannelStripFeed feed(audio, {});
    {
        InputChannelsModel model;
        feed.setModel(&model);
    }
    audio.setChannelAudioMute(1, true); // must not reach the destroyed model
    InputChannelsModel second;
    feed.setModel(&second);
    QCOMPARE(second.channelStrip(1).audioMuted, true);
}

// A QCoreApplication is enough here; none of these tests need a GUI.
QTEST_GUILESS_MAIN(TestChannelStripFeed)
#include "tst_channel_strip_feed.moc"
