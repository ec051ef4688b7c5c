/*
 * Checks InputChannelsModel, a fixed list of four rows in which channel id n is row n - 1 and
 * roles are numbered from 257. It covers the starting values, lookups outside the rows, and the
 * bookkeeping of which channels have active video. It also checks which setters emit dataChanged
 * only on a real change and which emit on every call. Each dataChanged must name just the row and
 * roles it touched, with dataChanged coming before activeVideoCountChanged. The rest covers how
 * stereo and mono levels are stored, that setData accepts only names, and how a whole
 * ChannelStripState update reports exactly the fields that differ.
 */
#include "app/InputChannelsModel.h"
#include "platform/StandardLocations.h"

#include <QSignalSpy>
#include <QTest>

class TestInputChannelsModel : public QObject
{
    Q_OBJECT

private slots:
    void initialRows();
    void roleNames();
    void rowCountAndDataOutsideRows();
    void activeVideoBookkeeping();
    void hasActiveVideoNotifiesOnlyOnChange();
    void signalLostNotifiesOnlyOnChange();
    void settersAlwaysNotify_data();
    void settersAlwaysNotify();
    void unknownIdsChangeNothing_data();
    void unknownIdsChangeNothing();
    void audioLevels_data();
    void audioLevels();
    void setDataOnlyRenames();
    void flags();
    void stripStartsAtTheEngineDefaults();
    void stripNotifiesWhatChanged_data();
    void stripNotifiesWhatChanged();
    void stripOfUnknownIdChangesNothing();
};

// There are four fixed rows: ids 1 to 4, names "Source n", the formats listed below, and status
// "OFFLINE". The level and video roles must carry float and bool types, not just convertible
// values. The storage path must be the platform default, and it must not be a Windows drive path.
void TestInputChannelsModel::initialRows()
{
    InputChannelsModel model;
    QCOMPARE(model.rowCount(), 4);
    const QStringList formats{"1080p60", "1080p60", "4K30", "1440p60"};
    for (int row = 0; row < 4; ++row) {
        const QModelIndex i = model.index(row);
        QCOMPARE(i.data(InputChannelsModel::ChannelIdRole).toInt(), row + 1);
        QCOMPARE(i.data(InputChannelsModel::ChannelNameRole).toString(), QStringLiteral("Source %1").arg(row + 1));
        QCOMPARE(i.data(InputChannelsModel::FormatRole).toString(), formats.at(row));
        QCOMPARE(i.data(InputChannelsModel::StatusRole).toString(), QStringLiteral("OFFLINE"));
        QCOMPARE(i.data(InputChannelsModel::IsRecordingRole).toBool(), false);
        QCOMPARE(i.data(InputChannelsModel::AudioLevelRole).typeId(), QMetaType::Float);
        QCOMPARE(i.data(InputChannelsModel::AudioLevelRole).toFloat(), 0.0f);
        QCOMPARE(i.data(InputChannelsModel::AudioLevelRightRole).toFloat(), 0.0f);
        QCOMPARE(i.data(InputChannelsModel::HasActiveVideoRole).typeId(), QMetaType::Bool);
        QCOMPARE(i.data(InputChannelsModel::IsoEnabledRole).toBool(), true); // every camera gets its file
        QCOMPARE(i.data(InputChannelsModel::StoragePathRole).toString(), StandardLocations::defaultRecordingPath());
        QVERIFY(!i.data(InputChannelsModel::StoragePathRole).toString().startsWith(QLatin1String("C:")));
    }
    QCOMPARE(model.activeVideoCount(), 0);
    // With no active video, the first free channel is 1.
    QCOMPARE(model.firstInactiveChannelId(), 1);
    QVERIFY(model.activeChannelIds().isEmpty());
}

// Qt::UserRole is 256, so ChannelIdRole is 257 and each later name is one more, in exactly this
// order. Inserting a role anywhere shifts every role after it.
void TestInputChannelsModel::roleNames()
{
    InputChannelsModel model;
    const QHash<int, QByteArray> names = model.roleNames();
    const QList<QByteArray> expected{"channelId", "channelName", "format", "status", "isRecording", "audioLevel",
                                     "audioLevelRight", "isoEnabled", "storageEnabled", "storagePath",
                                     "hasActiveVideo", "hasActiveAudio", "audioInput", "audioVolume",
                                     "audioMuted", "audioSolo", "separateTrack", "cameraLink", "audioFailure",
                                     "videoFailure", "audioTrimDb", "audioLowCut", "signalLost"};
    QCOMPARE(names.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(names.value(257 + i), expected.at(i));
}

// A flat list: a valid parent has no child rows. DisplayRole and role 256 are not served. Only
// rows 0 to 3 exist, so index(4) is invalid.
void TestInputChannelsModel::rowCountAndDataOutsideRows()
{
    InputChannelsModel model;
    QCOMPARE(model.rowCount(model.index(0)), 0);
    QVERIFY(!model.index(0).data(Qt::DisplayRole).isValid());
    QVERIFY(!model.index(0).data(256).isValid());
    // With 23 roles the last is 279, so this asks for 280.
    QVERIFY(!model.index(0).data(Qt::UserRole + 1 + int(model.roleNames().size())).isValid()); // past the last role
    QVERIFY(!model.data(QModelIndex(), InputChannelsModel::ChannelIdRole).isValid());
    QVERIFY(!model.index(4).isValid());
}

// activeChannelIds comes back in id order, not the order in which video was switched on: enabling
// 3, then 1, gives {1, 3}. Positions outside the list give -1. firstInactiveChannelId is the
// lowest id without video, or -1 once all four have video.
void TestInputChannelsModel::activeVideoBookkeeping()
{
    InputChannelsModel model;
    model.setHasActiveVideo(3, true);
    model.setHasActiveVideo(1, true);
    QCOMPARE(model.activeChannelIds(), (QList<int>{1, 3}));
    QCOMPARE(model.activeVideoCount(), 2);
    QCOMPARE(model.firstInactiveChannelId(), 2);
    QCOMPARE(model.getActiveChannelIdAt(0), 1);
    QCOMPARE(model.getActiveChannelIdAt(1), 3);
    QCOMPARE(model.getActiveChannelIdAt(2), -1);
    QCOMPARE(model.getActiveChannelIdAt(-1), -1);
    QVERIFY(model.hasActiveVideo(3));
    QVERIFY(!model.hasActiveVideo(2));

    model.setHasActiveVideo(2, true);
    model.setHasActiveVideo(4, true);
    QCOMPARE(model.firstInactiveChannelId(), -1);

    // Turning off channel 3 makes it the lowest id without video again.
    model.disableChannelVideo(3);
    QCOMPARE(model.activeChannelIds(), (QList<int>{1, 2, 4}));
    QCOMPARE(model.firstInactiveChannelId(), 3);
}

// Setting video that is already on emits nothing. The one change emits dataChanged for row 1
// naming only HasActiveVideoRole, and then activeVideoCountChanged. Disabling twice adds a single
// count change.
void TestInputChannelsModel::hasActiveVideoNotifiesOnlyOnChange()
{
    InputChannelsModel model;
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy count(&model, &InputChannelsModel::activeVideoCountChanged);
    QList<int> order;
    // Spies cannot show the order of emission between two signals, so these connections record it.
    connect(&model, &QAbstractItemModel::dataChanged, this, [&order] { order.append(1); });
    connect(&model, &InputChannelsModel::activeVideoCountChanged, this, [&order] { order.append(2); });

    model.setHasActiveVideo(2, true);
    model.setHasActiveVideo(2, true);
    QCOMPARE(data.count(), 1);
    QCOMPARE(count.count(), 1);
    QCOMPARE(order, (QList<int>{1, 2}));
    QCOMPARE(data.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(data.at(0).at(2).value<QList<int>>(), (QList<int>{InputChannelsModel::HasActiveVideoRole}));

    model.disableChannelVideo(2);
    model.disableChannelVideo(2);
    QCOMPARE(count.count(), 2);
}

// A lost camera keeps its tile (the channel stays active); only its flag changes.
void TestInputChannelsModel::signalLostNotifiesOnlyOnChange()
{
    // Losing the signal keeps the channel active and the count unchanged; only SignalLostRole
    // changes. A repeated value and the unknown id 9 emit nothing.
    InputChannelsModel model;
    model.setHasActiveVideo(2, true);
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy count(&model, &InputChannelsModel::activeVideoCountChanged);

    model.setSignalLost(2, true);
    model.setSignalLost(2, true);
    model.setSignalLost(9, true);
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(data.at(0).at(2).value<QList<int>>(), (QList<int>{InputChannelsModel::SignalLostRole}));
    QVERIFY(model.isSignalLost(2));
    QVERIFY(!model.isSignalLost(1));
    QVERIFY(!model.isSignalLost(9));
    QCOMPARE(model.index(1).data(InputChannelsModel::SignalLostRole).toBool(), true);
    QCOMPARE(model.activeChannelIds(), (QList<int>{2}));
    QCOMPARE(count.count(), 0);

    model.setSignalLost(2, false);
    QCOMPARE(data.count(), 2);
    QVERIFY(!model.isSignalLost(2));
}

// These setters emit dataChanged on every call, even when the value is already set. Each row gives
// the setter's key, its role, and the value channel 3 should hold afterwards.
void TestInputChannelsModel::settersAlwaysNotify_data()
{
    QTest::addColumn<QString>("setter");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("iso off") << "iso" << int(InputChannelsModel::IsoEnabledRole) << QVariant(false);
    QTest::newRow("storage") << "storage" << int(InputChannelsModel::StorageEnabledRole) << QVariant(true);
    QTest::newRow("path") << "path" << int(InputChannelsModel::StoragePathRole) << QVariant(QStringLiteral("/media/take"));
    QTest::newRow("audio") << "audio" << int(InputChannelsModel::HasActiveAudioRole) << QVariant(true);
    QTest::newRow("name") << "name" << int(InputChannelsModel::ChannelNameRole) << QVariant(QStringLiteral("Wide"));
    QTest::newRow("recording") << "recording" << int(InputChannelsModel::IsRecordingRole) << QVariant(true);
}

// Maps a key to one setter call with fixed arguments. "video" and "level" are used only by the
// unknown-id test, and an unmatched key does nothing.
static void applySetter(InputChannelsModel &model, const QString &setter, int id)
{
    if (setter == QLatin1String("iso"))
        model.setIsoEnabled(id, false); // on from the start
    else if (setter == QLatin1String("storage"))
        model.setStorageEnabled(id, true);
    else if (setter == QLatin1String("path"))
        model.setStoragePath(id, QStringLiteral("/media/take"));
    else if (setter == QLatin1String("audio"))
        model.setHasActiveAudio(id, true);
    else if (setter == QLatin1String("name"))
        model.setChannelName(id, QStringLiteral("Wide"));
    else if (setter == QLatin1String("recording"))
        model.setChannelRecording(id, true);
    else if (setter == QLatin1String("video"))
        model.setHasActiveVideo(id, true);
    else if (setter == QLatin1String("level"))
        model.updateChannelAudioLevel(id, 0.5f, 0.25f);
}

// The same setter runs twice on channel 3. Both calls must emit for row 2 only, each naming just
// that role. Row 1 keeping a different value shows that no other row was written.
void TestInputChannelsModel::settersAlwaysNotify()
{
    QFETCH(QString, setter);
    QFETCH(int, role);
    QFETCH(QVariant, expected);
    InputChannelsModel model;
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    applySetter(model, setter, 3);
    applySetter(model, setter, 3);
    QCOMPARE(data.count(), 2);
    for (const QList<QVariant> &args : data) {
        QCOMPARE(args.at(0).toModelIndex(), model.index(2));
        QCOMPARE(args.at(1).toModelIndex(), model.index(2));
        QCOMPARE(args.at(2).value<QList<int>>(), QList<int>{role});
    }
    QCOMPARE(model.index(2).data(role), expected);
    QVERIFY(model.index(1).data(role) != expected);
}

// Ids 0 and 5 lie outside the four channels 1 to 4.
void TestInputChannelsModel::unknownIdsChangeNothing_data()
{
    QTest::addColumn<QString>("setter");
    QTest::addColumn<int>("id");
    for (const char *setter : {"iso", "storage", "path", "audio", "name", "recording", "video", "level"}) {
        QTest::addRow("%s id 0", setter) << setter << 0;
        QTest::addRow("%s id 5", setter) << setter << 5;
    }
}

// Setters ignore unknown ids without emitting. Getters for an unknown id return defaults: an empty
// name, and false even for ISO, which is on for real channels. Channel 1 is untouched.
void TestInputChannelsModel::unknownIdsChangeNothing()
{
    QFETCH(QString, setter);
    QFETCH(int, id);
    InputChannelsModel model;
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy count(&model, &InputChannelsModel::activeVideoCountChanged);
    applySetter(model, setter, id);
    QCOMPARE(data.count(), 0);
    QCOMPARE(count.count(), 0);
    QCOMPARE(model.getChannelName(id), QString());
    QVERIFY(!model.isIsoEnabled(id));
    QVERIFY(!model.isStorageEnabled(id));
    QVERIFY(!model.isChannelRecording(id));
    QVERIFY(!model.hasActiveVideo(id));
    QCOMPARE(model.getChannelName(1), QStringLiteral("Source 1"));
}

// A negative right level means mono, so the right meter repeats the left. Right 0 is taken as a
// real silent right channel.
void TestInputChannelsModel::audioLevels_data()
{
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("right");
    QTest::addColumn<float>("expectedRight");
    QTest::newRow("stereo") << 0.5f << 0.25f << 0.25f;
    QTest::newRow("mono") << 0.5f << -1.0f << 0.5f;
    QTest::newRow("silent right") << 0.7f << 0.0f << 0.0f;
}

// Both levels arrive in one dataChanged that lists the left role, then the right role.
void TestInputChannelsModel::audioLevels()
{
    QFETCH(float, left);
    QFETCH(float, right);
    QFETCH(float, expectedRight);
    InputChannelsModel model;
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    model.updateChannelAudioLevel(2, left, right);
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.at(0).at(2).value<QList<int>>(),
             (QList<int>{InputChannelsModel::AudioLevelRole, InputChannelsModel::AudioLevelRightRole}));
    QCOMPARE(model.index(1).data(InputChannelsModel::AudioLevelRole).toFloat(), left);
    QCOMPARE(model.index(1).data(InputChannelsModel::AudioLevelRightRole).toFloat(), expectedRight);
}

// setData accepts only ChannelNameRole on a valid index and converts the value to text, so 42
// becomes "42". Other roles and an invalid index return false and emit nothing.
void TestInputChannelsModel::setDataOnlyRenames()
{
    InputChannelsModel model;
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(!model.setData(model.index(0), QStringLiteral("4K"), InputChannelsModel::FormatRole));
    QVERIFY(!model.setData(QModelIndex(), QStringLiteral("x"), InputChannelsModel::ChannelNameRole));
    QCOMPARE(data.count(), 0);
    QCOMPARE(model.index(0).data(InputChannelsModel::FormatRole).toString(), QStringLiteral("1080p60"));

    QVERIFY(model.setData(model.index(1), 42, InputChannelsModel::ChannelNameRole));
    QCOMPARE(model.getChannelName(2), QStringLiteral("42"));
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.at(0).at(2).value<QList<int>>(), QList<int>{InputChannelsModel::ChannelNameRole});
}

// An invalid index has no flags. Every row is editable, enabled and selectable, which setData's
// renaming relies on.
void TestInputChannelsModel::flags()
{
    InputChannelsModel model;
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    const Qt::ItemFlags f = model.flags(model.index(0));
    QVERIFY(f.testFlag(Qt::ItemIsEditable));
    QVERIFY(f.testFlag(Qt::ItemIsEnabled));
    QVERIFY(f.testFlag(Qt::ItemIsSelectable));
}

// A fresh strip matches the engine's defaults: no input, volume 0.8 stored as a float, unmuted, no
// solo, no separate track, no camera link.
void TestInputChannelsModel::stripStartsAtTheEngineDefaults()
{
    InputChannelsModel model;
    const QModelIndex i = model.index(0);
    QCOMPARE(i.data(InputChannelsModel::AudioInputRole).toString(), QString());
    QCOMPARE(i.data(InputChannelsModel::AudioVolumeRole).typeId(), QMetaType::Float);
    QCOMPARE(i.data(InputChannelsModel::AudioVolumeRole).toFloat(), 0.8f);
    QCOMPARE(i.data(InputChannelsModel::AudioMutedRole).toBool(), false);
    QCOMPARE(i.data(InputChannelsModel::AudioSoloRole).toBool(), false);
    QCOMPARE(i.data(InputChannelsModel::SeparateTrackRole).toBool(), false);
    QCOMPARE(i.data(InputChannelsModel::CameraLinkRole).toInt(), 0);
}

// Each row changes some strip fields and expects exactly these roles in this order. "mute+solo"
// changes two fields, and the roles are expected in muted-then-solo order.
void TestInputChannelsModel::stripNotifiesWhatChanged_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QList<int>>("roles");
    QTest::newRow("input") << "input" << QList<int>{InputChannelsModel::AudioInputRole};
    QTest::newRow("volume") << "volume" << QList<int>{InputChannelsModel::AudioVolumeRole};
    QTest::newRow("mute") << "mute" << QList<int>{InputChannelsModel::AudioMutedRole};
    QTest::newRow("solo") << "solo" << QList<int>{InputChannelsModel::AudioSoloRole};
    QTest::newRow("separate") << "separate" << QList<int>{InputChannelsModel::SeparateTrackRole};
    QTest::newRow("camera link") << "link" << QList<int>{InputChannelsModel::CameraLinkRole};
    QTest::newRow("trim") << "trim" << QList<int>{InputChannelsModel::AudioTrimDbRole};
    QTest::newRow("low-cut") << "lowcut" << QList<int>{InputChannelsModel::AudioLowCutRole};
    QTest::newRow("mute and solo") << "mute+solo"
                                   << QList<int>{InputChannelsModel::AudioMutedRole, InputChannelsModel::AudioSoloRole};
}

void TestInputChannelsModel::stripNotifiesWhatChanged()
{
    QFETCH(QString, field);
    QFETCH(QList<int>, roles);
    InputChannelsModel model;
    // Starting from channel 3's current strip means only the chosen fields differ.
    ChannelStripState strip = model.channelStrip(3);
    if (field == QLatin1String("input"))
        strip.audioInput = QStringLiteral("USB Mic");
    if (field == QLatin1String("volume"))
        strip.audioVolume = 0.25f;
    // contains() rather than == lets "mute+solo" set both this field and solo.
    if (field.contains(QLatin1String("mute")))
        strip.audioMuted = true;
    if (field.contains(QLatin1String("solo")))
        strip.audioSolo = true;
    if (field == QLatin1String("separate"))
        strip.separateTrack = true;
    if (field == QLatin1String("link"))
        strip.cameraLink = 2;
    if (field == QLatin1String("trim"))
        strip.audioTrimDb = -4.5f;
    if (field == QLatin1String("lowcut"))
        strip.audioLowCut = true;

    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    // One dataChanged for row 2 must list exactly the changed roles, and every role must then read
    // back the strip's value.
    model.updateChannelStrip(3, strip);
    QCOMPARE(data.count(), 1);
    QCOMPARE(data.at(0).at(0).toModelIndex(), model.index(2));
    QCOMPARE(data.at(0).at(1).toModelIndex(), model.index(2));
    QCOMPARE(data.at(0).at(2).value<QList<int>>(), roles);
    const QModelIndex i = model.index(2);
    QCOMPARE(i.data(InputChannelsModel::AudioInputRole).toString(), strip.audioInput);
    QCOMPARE(i.data(InputChannelsModel::AudioVolumeRole).toFloat(), strip.audioVolume);
    QCOMPARE(i.data(InputChannelsModel::AudioMutedRole).toBool(), strip.audioMuted);
    QCOMPARE(i.data(InputChannelsModel::AudioSoloRole).toBool(), strip.audioSolo);
    QCOMPARE(i.data(InputChannelsModel::SeparateTrackRole).toBool(), strip.separateTrack);
    QCOMPARE(i.data(InputChannelsModel::CameraLinkRole).toInt(), strip.cameraLink);
    QCOMPARE(i.data(InputChannelsModel::AudioTrimDbRole).toFloat(), strip.audioTrimDb);
    QCOMPARE(i.data(InputChannelsModel::AudioLowCutRole).toBool(), strip.audioLowCut);
    // the other rows keep their strips
    QCOMPARE(model.index(1).data(InputChannelsModel::CameraLinkRole).toInt(), 0);
    QCOMPARE(model.index(1).data(InputChannelsModel::AudioMutedRole).toBool(), false);

    // the same strip again is no change
    model.updateChannelStrip(3, strip);
    QCOMPARE(data.count(), 1);
}

// Ids 0 and 5 are ignored without emitting. channelStrip(5) returns a default strip, so the mute
// set here is not stored anywhere.
void TestInputChannelsModel::stripOfUnknownIdChangesNothing()
{
    InputChannelsModel model;
    QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
    ChannelStripState strip;
    strip.audioMuted = true;
    model.updateChannelStrip(0, strip);
    model.updateChannelStrip(5, strip);
    QCOMPARE(data.count(), 0);
    QCOMPARE(model.channelStrip(5).audioMuted, false);
    for (int row = 0; row < 4; ++row)
        QCOMPARE(model.index(row).data(InputChannelsModel::AudioMutedRole).toBool(), false);
}

// A QCoreApplication is enough here; none of these tests need a GUI.
QTEST_GUILESS_MAIN(TestInputChannelsModel)
#include "tst_inputchannelsmodel.moc"
