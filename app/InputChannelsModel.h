#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// A channel's mixer strip as the mixer panel shows it: the audio engine's
// per-channel state and the camera bound to the channel's audio.
struct ChannelStripState
{
    QString audioInput;         // the input device's name, empty for none
    QString audioFailure;       // why that input did not open, empty while it is open
    float audioTrimDb = 0.0f;   // gain trim before the fader, -20..20 dB
    bool audioLowCut = false;   // the 80 Hz low-cut before the fader
    float audioVolume = 0.8f;   // fader value 0..1
    bool audioMuted = false;
    bool audioSolo = false;
    bool separateTrack = false; // recorded to its own WAV file too
    int cameraLink = 0;         // 0 none, 1..4 the camera channel
};

// One row of the channel model: display state of an input channel.
struct InputChannel
{
    int channelId = 0;
    QString channelName;
    QString format;
    QString status;
    bool isRecording = false;
    float audioLevel = 0.0f;
    float audioLevelRight = 0.0f;
    bool isoEnabled = true; // its camera is recorded to its own file in a take
    bool storageEnabled = false;
    QString storagePath;
    bool hasActiveVideo = false;
    bool hasActiveAudio = false;
    // Why the channel's camera did not open; empty when it runs or has none.
    QString videoFailure;
    // Its camera stopped delivering mid-run (unplugged, failed, stalled): the
    // tile shows "NO SIGNAL" until frames flow again.
    bool signalLost = false;
    ChannelStripState strip;
};

// The four fixed input channels (ids 1..4, in that row order for the whole
// run), seen by QML as ChannelsModel. Rows are never added, removed or moved
// after construction. Setters that target a channel id act on the first row
// with that id and ignore unknown ids silently. GUI thread only.
class InputChannelsModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int activeVideoCount READ activeVideoCount NOTIFY activeVideoCountChanged)
    Q_PROPERTY(int firstInactiveChannelId READ firstInactiveChannelId NOTIFY activeVideoCountChanged)
    Q_PROPERTY(QList<int> activeChannelIds READ activeChannelIds NOTIFY activeVideoCountChanged)
    // The channels the monitoring grid shows a tile for: those with video and
    // those whose camera did not open (their tile says so).
    Q_PROPERTY(int tiledChannelCount READ tiledChannelCount NOTIFY activeVideoCountChanged)
    Q_PROPERTY(QList<int> tiledChannelIds READ tiledChannelIds NOTIFY activeVideoCountChanged)

public:
    enum Role {
        ChannelIdRole = Qt::UserRole + 1,
        ChannelNameRole,
        FormatRole,
        StatusRole,
        IsRecordingRole,
        AudioLevelRole,
        AudioLevelRightRole,
        IsoEnabledRole,
        StorageEnabledRole,
        StoragePathRole,
        HasActiveVideoRole,
        HasActiveAudioRole,
        // the mixer strip (ChannelStripState), kept by updateChannelStrip()
        AudioInputRole,
        AudioVolumeRole,
        AudioMutedRole,
        AudioSoloRole,
        SeparateTrackRole,
        CameraLinkRole,
        AudioFailureRole,
        // why the channel's camera did not open
        VideoFailureRole,
        AudioTrimDbRole,
        AudioLowCutRole,
        SignalLostRole,
    };

    explicit InputChannelsModel(QObject *parent = nullptr);
    ~InputChannelsModel() override;

    // QAbstractListModel
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    int activeVideoCount() const;
    int firstInactiveChannelId() const;
    QList<int> activeChannelIds() const;
    int tiledChannelCount() const { return int(tiledChannelIds().size()); }
    QList<int> tiledChannelIds() const;

    Q_INVOKABLE void setIsoEnabled(int id, bool enabled);
    Q_INVOKABLE void setStorageEnabled(int id, bool enabled);
    Q_INVOKABLE void setStoragePath(int id, const QString &path);
    Q_INVOKABLE void setHasActiveVideo(int id, bool hasVideo);
    Q_INVOKABLE void setHasActiveAudio(int id, bool hasAudio);
    Q_INVOKABLE int getActiveChannelIdAt(int activeIndex) const;
    Q_INVOKABLE void setChannelName(int id, const QString &name);
    Q_INVOKABLE QString getChannelName(int id) const;
    Q_INVOKABLE bool isIsoEnabled(int id) const;
    Q_INVOKABLE bool isStorageEnabled(int id) const;
    Q_INVOKABLE bool isChannelRecording(int id) const;
    Q_INVOKABLE bool hasActiveVideo(int id) const;
    Q_INVOKABLE QString videoFailure(int id) const;
    Q_INVOKABLE bool isSignalLost(int id) const;
    Q_INVOKABLE void disableChannelVideo(int id);

    // Backend operations, not for QML.
    void setChannelRecording(int id, bool recording);
    void setVideoFailure(int id, const QString &failure);
    void setSignalLost(int id, bool lost);
    // A negative right level means a mono source: both sides get the left one.
    void updateChannelAudioLevel(int id, float levelLeft, float levelRight);
    // Stores a channel's strip; one dataChanged with the roles whose value
    // changed, none when nothing did.
    void updateChannelStrip(int id, const ChannelStripState &strip);
    ChannelStripState channelStrip(int id) const;

signals:
    void activeVideoCountChanged();

private:
    int rowOf(int id) const;
    const InputChannel *channel(int id) const;
    void notifyRow(int row, const QList<int> &roles);

    QList<InputChannel> m_channels;
};
