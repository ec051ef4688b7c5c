/*
 * Holds the four InputChannel rows in a list and serves them to views by role. Each id-based
 * setter finds its row with rowOf, changes one field and announces it through notifyRow as a
 * single-row dataChanged. The grid properties (active count, first inactive id, active and tiled
 * ids) are recomputed from hasActiveVideo and videoFailure on every read, so the setters of those
 * two fields also emit activeVideoCountChanged. Some setters skip unchanged values and others
 * always emit. The mixer strip is stored as one ChannelStripState and compared field by field.
 */
#include "app/InputChannelsModel.h"

#include "platform/StandardLocations.h"

InputChannelsModel::InputChannelsModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // Indexed by the loop counter, so this array needs at least as many entries as the loop makes
    // rows.
    static const char *const formats[] = {"1080p60", "1080p60", "4K30", "1440p60"};
    // Looked up once and shared by every row.
    const QString storagePath = StandardLocations::defaultRecordingPath();
    for (int i = 0; i < 4; ++i) {
        InputChannel row;
        row.channelId = i + 1;
        row.channelName = QStringLiteral("Source %1").arg(i + 1);
        row.format = QString::fromLatin1(formats[i]);
        row.status = QStringLiteral("OFFLINE");
        row.storagePath = storagePath;
        // Rows go in at the end in loop order, which gives ids 1..4 in rows 0..3, the order that
        // rowOf and the id lists depend on.
        const int at = static_cast<int>(m_channels.size());
        beginInsertRows(QModelIndex(), at, at);
        m_channels.append(row);
        endInsertRows();
    }
}

InputChannelsModel::~InputChannelsModel() = default;

int InputChannelsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_channels.size());
}

QVariant InputChannelsModel::data(const QModelIndex &index, int role) const
{
    // The row range check keeps an index that outlived its row from reading out of bounds.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_channels.size())
        return QVariant();
    const InputChannel &c = m_channels.at(index.row());
    switch (role) {
    case ChannelIdRole: return c.channelId;
    case ChannelNameRole: return c.channelName;
    case FormatRole: return c.format;
    case StatusRole: return c.status;
    case IsRecordingRole: return c.isRecording;
    case AudioLevelRole: return c.audioLevel;
    case AudioLevelRightRole: return c.audioLevelRight;
    case IsoEnabledRole: return c.isoEnabled;
    case StorageEnabledRole: return c.storageEnabled;
    case StoragePathRole: return c.storagePath;
    case HasActiveVideoRole: return c.hasActiveVideo;
    case HasActiveAudioRole: return c.hasActiveAudio;
    case VideoFailureRole: return c.videoFailure;
    case SignalLostRole: return c.signalLost;
    // Strip roles read from the nested ChannelStripState that updateChannelStrip keeps.
    case AudioInputRole: return c.strip.audioInput;
    case AudioVolumeRole: return c.strip.audioVolume;
    case AudioMutedRole: return c.strip.audioMuted;
    case AudioSoloRole: return c.strip.audioSolo;
    case SeparateTrackRole: return c.strip.separateTrack;
    case CameraLinkRole: return c.strip.cameraLink;
    case AudioFailureRole: return c.strip.audioFailure;
    case AudioTrimDbRole: return c.strip.audioTrimDb;
    case AudioLowCutRole: return c.strip.audioLowCut;
    default: return QVariant();
    }
}

bool InputChannelsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the name is editable through views; any other role is refused with false. Unlike
    // setChannelName, this emits even when the name is unchanged.
    if (role != ChannelNameRole || !index.isValid() || index.row() < 0 || index.row() >= m_channels.size())
        return false;
    m_channels[index.row()].channelName = value.toString();
    emit dataChanged(index, index, {ChannelNameRole});
    return true;
}

Qt::ItemFlags InputChannelsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid item reports itself editable, although setData accepts only ChannelNameRole.
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

QHash<int, QByteArray> InputChannelsModel::roleNames() const
{
    // These names are the properties QML delegates bind to; a role served by data() but left out
    // here stays invisible to QML. Each role of the enum appears once.
    return {
        {ChannelIdRole, "channelId"},
        {ChannelNameRole, "channelName"},
        {FormatRole, "format"},
        {StatusRole, "status"},
        {IsRecordingRole, "isRecording"},
        {AudioLevelRole, "audioLevel"},
        {AudioLevelRightRole, "audioLevelRight"},
        {IsoEnabledRole, "isoEnabled"},
        {StorageEnabledRole, "storageEnabled"},
        {StoragePathRole, "storagePath"},
        {HasActiveVideoRole, "hasActiveVideo"},
        {HasActiveAudioRole, "hasActiveAudio"},
        {AudioInputRole, "audioInput"},
        {AudioVolumeRole, "audioVolume"},
        {AudioMutedRole, "audioMuted"},
        {AudioSoloRole, "audioSolo"},
        {SeparateTrackRole, "separateTrack"},
        {CameraLinkRole, "cameraLink"},
        {AudioFailureRole, "audioFailure"},
        {VideoFailureRole, "videoFailure"},
        {AudioTrimDbRole, "audioTrimDb"},
        {AudioLowCutRole, "audioLowCut"},
        {SignalLostRole, "signalLost"},
    };
}

int InputChannelsModel::activeVideoCount() const
{
    int count = 0;
    for (const InputChannel &c : m_channels)
        count += c.hasActiveVideo ? 1 : 0;
    return count;
}

int InputChannelsModel::firstInactiveChannelId() const
{
    // a channel whose camera did not open keeps its tile and its choice
    for (const InputChannel &c : m_channels) {
        // Example: channel 1 running, channel 2 failed to open, channel 3 idle gives 3. When every
        // channel is running or failed, the result is -1.
        if (!c.hasActiveVideo && c.videoFailure.isEmpty())
            return c.channelId;
    }
    return -1;
}

QList<int> InputChannelsModel::tiledChannelIds() const
{
    QList<int> ids;
    for (const InputChannel &c : m_channels) {
        // The complement of firstInactiveChannelId's test: in the example above this gives [1, 2].
        if (c.hasActiveVideo || !c.videoFailure.isEmpty())
            ids.append(c.channelId);
    }
    return ids;
}

QString InputChannelsModel::videoFailure(int id) const
{
    const InputChannel *c = channel(id);
    return c ? c->videoFailure : QString();
}

bool InputChannelsModel::isSignalLost(int id) const
{
    const InputChannel *c = channel(id);
    return c && c->signalLost;
}

void InputChannelsModel::setSignalLost(int id, bool lost)
{
    const int row = rowOf(id);
    // Skipping an unchanged value avoids a dataChanged that no delegate needs.
    if (row < 0 || m_channels.at(row).signalLost == lost)
        return;
    m_channels[row].signalLost = lost;
    notifyRow(row, {SignalLostRole});
}

void InputChannelsModel::setVideoFailure(int id, const QString &failure)
{
    const int row = rowOf(id);
    if (row < 0 || m_channels.at(row).videoFailure == failure)
        return;
    m_channels[row].videoFailure = failure;
    notifyRow(row, {VideoFailureRole});
    // The count itself does not change, but a failure adds or removes a tile and can change the
    // first inactive id, and all those properties share this signal.
    emit activeVideoCountChanged();
}

QList<int> InputChannelsModel::activeChannelIds() const
{
    QList<int> ids;
    for (const InputChannel &c : m_channels) {
        if (c.hasActiveVideo)
            ids.append(c.channelId);
    }
    return ids;
}

int InputChannelsModel::rowOf(int id) const
{
    // A linear scan that returns the first row holding id, or -1; with four rows this is cheap.
    for (int row = 0; row < m_channels.size(); ++row) {
        if (m_channels.at(row).channelId == id)
            return row;
    }
    return -1;
}

const InputChannel *InputChannelsModel::channel(int id) const
{
    const int row = rowOf(id);
    // The pointer points into m_channels, so callers read through it at once and keep it no
    // longer.
    return row < 0 ? nullptr : &m_channels.at(row);
}

void InputChannelsModel::notifyRow(int row, const QList<int> &roles)
{
    // Column 0 is the only column of a list model.
    const QModelIndex at = index(row, 0);
    emit dataChanged(at, at, roles);
}

void InputChannelsModel::setIsoEnabled(int id, bool enabled)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    // No equality check here: the row is announced even when the value is the same.
    m_channels[row].isoEnabled = enabled;
    notifyRow(row, {IsoEnabledRole});
}

void InputChannelsModel::setStorageEnabled(int id, bool enabled)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_channels[row].storageEnabled = enabled;
    notifyRow(row, {StorageEnabledRole});
}

void InputChannelsModel::setStoragePath(int id, const QString &path)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_channels[row].storagePath = path;
    notifyRow(row, {StoragePathRole});
}

void InputChannelsModel::setHasActiveVideo(int id, bool hasVideo)
{
    const int row = rowOf(id);
    // The early return matters here because activeVideoCountChanged makes every grid property be
    // recomputed.
    if (row < 0 || m_channels.at(row).hasActiveVideo == hasVideo)
        return;
    m_channels[row].hasActiveVideo = hasVideo;
    notifyRow(row, {HasActiveVideoRole});
    emit activeVideoCountChanged();
}

void InputChannelsModel::setHasActiveAudio(int id, bool hasAudio)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_channels[row].hasActiveAudio = hasAudio;
    notifyRow(row, {HasActiveAudioRole});
}

int InputChannelsModel::getActiveChannelIdAt(int activeIndex) const
{
    // Indexes the running channels in row order. Example: with channels 2 and 4 running, index 0
    // gives 2, index 1 gives 4, and index 2 gives -1.
    const QList<int> ids = activeChannelIds();
    if (activeIndex < 0 || activeIndex >= ids.size())
        return -1;
    return ids.at(activeIndex);
}

void InputChannelsModel::setChannelName(int id, const QString &name)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_channels[row].channelName = name;
    notifyRow(row, {ChannelNameRole});
}

QString InputChannelsModel::getChannelName(int id) const
{
    const InputChannel *c = channel(id);
    return c ? c->channelName : QString();
}

bool InputChannelsModel::isIsoEnabled(int id) const
{
    const InputChannel *c = channel(id);
    return c && c->isoEnabled;
}

bool InputChannelsModel::isStorageEnabled(int id) const
{
    const InputChannel *c = channel(id);
    return c && c->storageEnabled;
}

bool InputChannelsModel::isChannelRecording(int id) const
{
    const InputChannel *c = channel(id);
    return c && c->isRecording;
}

bool InputChannelsModel::hasActiveVideo(int id) const
{
    const InputChannel *c = channel(id);
    return c && c->hasActiveVideo;
}

void InputChannelsModel::disableChannelVideo(int id)
{
    // Going through setHasActiveVideo keeps the unchanged-value check and the count signal.
    setHasActiveVideo(id, false);
}

void InputChannelsModel::setChannelRecording(int id, bool recording)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_channels[row].isRecording = recording;
    notifyRow(row, {IsRecordingRole});
}

void InputChannelsModel::updateChannelAudioLevel(int id, float levelLeft, float levelRight)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    m_channels[row].audioLevel = levelLeft;
    // Example: (0.6, -1) stores 0.6 on both sides; (0.6, 0.3) is stored as given.
    m_channels[row].audioLevelRight = levelRight < 0.0f ? levelLeft : levelRight;
    notifyRow(row, {AudioLevelRole, AudioLevelRightRole});
}

void InputChannelsModel::updateChannelStrip(int id, const ChannelStripState &strip)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    // Each field is compared with the strip already shown, so roles holds only what changed;
    // floats are compared exactly.
    ChannelStripState &shown = m_channels[row].strip;
    QList<int> roles;
    if (shown.audioInput != strip.audioInput)
        roles.append(AudioInputRole);
    if (shown.audioVolume != strip.audioVolume)
        roles.append(AudioVolumeRole);
    if (shown.audioMuted != strip.audioMuted)
        roles.append(AudioMutedRole);
    if (shown.audioSolo != strip.audioSolo)
        roles.append(AudioSoloRole);
    if (shown.separateTrack != strip.separateTrack)
        roles.append(SeparateTrackRole);
    if (shown.cameraLink != strip.cameraLink)
        roles.append(CameraLinkRole);
    if (shown.audioFailure != strip.audioFailure)
        roles.append(AudioFailureRole);
    if (shown.audioTrimDb != strip.audioTrimDb)
        roles.append(AudioTrimDbRole);
    if (shown.audioLowCut != strip.audioLowCut)
        roles.append(AudioLowCutRole);
    if (roles.isEmpty())
        return;
    // The whole strip is assigned at once, after the comparison, since the comparison needs the
    // old values.
    shown = strip;
    notifyRow(row, roles);
}

ChannelStripState InputChannelsModel::channelStrip(int id) const
{
    const InputChannel *c = channel(id);
    // An unknown id gets a default-constructed strip (fader at 0.8, no input, no camera link), not
    // an error.
    return c ? c->strip : ChannelStripState();
}
