/*
 * Owns the audio inputs (one master capture and one per channel), the mixer they feed, the monitor
 * output and the writing of a take's WAV files. A QTimer drives updateAudioLevel, which asks the
 * mixer for what is due up to now, publishes levels, keeps the span in m_recent and, while a take
 * is writing, hands it to writeToTake, which places samples on the take's frame grid from
 * firstFrame on. startWriting opens the files and replays m_recent so audio mixed before the call
 * lands in the take; stopWriting fixes the end frame, pumps the mix until the files reach it or a
 * deadline passes, then trims or pads them to the exact length. The clock, the sleep and the
 * capture factory can be replaced through setClock and setCaptureFactory.
 */
#include "audio/AudioEngine.h"

#include "audio/AudioFormat.h"
#include "audio/AudioTiming.h"
#include "audio/TakeAudioWriter.h"
#include "audio/WavWriter.h"
#include "audio/sdl/AudioCapture.h"
#include "audio/sdl/AudioDeviceList.h"

#include <QDebug>

#include <limits>
#include <thread>

// By default the clock is AudioTiming::steadyNowNs and sleeping blocks the calling thread;
// setClock replaces both.
AudioEngine::AudioEngine(QObject *parent)
    : QObject(parent)
    , m_nowNs(&AudioTiming::steadyNowNs)
    , m_sleepNs([](int64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); })
{
}

// A running take is finished first, then each capture leaves the mixer before it is closed and
// destroyed, so the mixer never keeps a pointer to a freed capture.
AudioEngine::~AudioEngine()
{
    stopWriting(m_nowNs());
    closeMonitor();
    if (m_masterAudioSource) {
        m_mixer.removeMasterInput(m_masterAudioSource.get());
        m_masterAudioSource->close();
        m_masterAudioSource.reset();
    }
    for (auto &[id, capture] : m_channelAudioSources) {
        m_mixer.removeChannelInput(id);
        capture->close();
    }
    m_channelAudioSources.clear();
}

// Empty, "None" and "Off" all mean no input, so no capture is opened for them.
bool AudioEngine::namesDevice(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String("None") && name != QLatin1String("Off");
}

// Clearing the name makes setMasterAudioDevice see a change, so the remembered device is reopened
// even when a capture is already open.
void AudioEngine::initialize()
{
    refreshAudioInputDevices();
    refreshAudioOutputDevices();
    const QString remembered = m_masterAudioDevice;
    m_masterAudioDevice.clear();
    setMasterAudioDevice(remembered);
}

// Qt::UniqueConnection keeps a repeated call from connecting the timeout twice; start restarts the
// timer with the new interval.
void AudioEngine::startTicking(int intervalMs)
{
    if (!m_tick.isActive())
        connect(&m_tick, &QTimer::timeout, this, &AudioEngine::updateAudioLevel, Qt::UniqueConnection);
    m_tick.start(intervalMs);
}

void AudioEngine::refreshAudioInputDevices()
{
    m_audioInputDevices.clear();
    for (const QString &name : AudioDeviceList::inputDevices())
        m_audioInputDevices << name;
    emit audioInputDevicesChanged();
}

void AudioEngine::refreshAudioOutputDevices()
{
    m_audioOutputDevices.clear();
    for (const QString &name : AudioDeviceList::outputDevices())
        m_audioOutputDevices << name;
    emit audioOutputDevicesChanged();
}

// The mixer lets go of the input before the capture is closed and freed.
void AudioEngine::removeChannelCapture(int channelId)
{
    const auto it = m_channelAudioSources.find(channelId);
    if (it == m_channelAudioSources.end())
        return;
    m_mixer.removeChannelInput(channelId);
    it->second->close();
    m_channelAudioSources.erase(it);
}

// The old capture is always dropped, so choosing the same name again reopens the device. A stored
// failure is removed on every call and the strip is told when that clears one. A name that opens
// nothing, such as "Off", leaves the channel without audio and without a failure.
void AudioEngine::setAudioInputForChannel(int channelId, const QString &deviceName)
{
    const bool renamed = !m_channelAudioInputNames.contains(channelId)
                         || m_channelAudioInputNames.value(channelId) != deviceName;
    m_channelAudioInputNames[channelId] = deviceName;
    if (renamed)
        emit channelStripChanged(channelId);
    removeChannelCapture(channelId);
    const QString failedBefore = m_channelAudioFailures.take(channelId);
    if (!namesDevice(deviceName)) {
        emit channelAudioActiveChanged(channelId, false);
        if (!failedBefore.isEmpty())
            emit channelStripChanged(channelId);
        return;
    }

    std::unique_ptr<AudioCapture> capture = makeCapture();
    // The default entry is passed as an empty name.
    const std::string sdlName = deviceName == QLatin1String(AudioDeviceList::kDefaultInput)
                                    ? std::string()
                                    : deviceName.toStdString();
    if (capture->open(sdlName, 2)) {
        // The mixer gets the raw pointer before ownership moves into the map; moving the
        // unique_ptr does not move the capture, so that pointer stays valid.
        m_mixer.setChannelInput(channelId, capture.get());
        m_channelAudioSources[channelId] = std::move(capture);
        qDebug() << "[ApplicationManager] Audio input for channel" << channelId << "connected:" << deviceName;
        emit channelAudioActiveChanged(channelId, true);
        if (!failedBefore.isEmpty())
            emit channelStripChanged(channelId);
        return;
    }
    qWarning() << "[ApplicationManager] Failed to start audio input for channel" << channelId << "on" << deviceName;
    // The strip keeps the chosen name and says it did not open; the channel has no audio.
    m_channelAudioFailures.insert(channelId, QStringLiteral("%1: the input did not open").arg(deviceName));
    emit channelAudioActiveChanged(channelId, false);
    emit channelStripChanged(channelId);
}

QString AudioEngine::getChannelAudioFailure(int channelId) const
{
    return m_channelAudioFailures.value(channelId);
}

QString AudioEngine::getChannelAudioInput(int channelId) const
{
    return m_channelAudioInputNames.value(channelId);
}

// The fader is read back from the mixer before and after, so a call that leaves the mixer's value
// as it was emits nothing; the trim and master setters work the same way.
void AudioEngine::setChannelAudioVolume(int channelId, float volume)
{
    const float before = m_mixer.channelFader(channelId);
    m_mixer.setChannelFader(channelId, volume);
    if (m_mixer.channelFader(channelId) != before)
        emit channelStripChanged(channelId);
}

float AudioEngine::getChannelAudioVolume(int channelId) const
{
    return m_mixer.channelFader(channelId);
}

float AudioEngine::getChannelAudioFader(int channelId) const
{
    return m_mixer.channelFader(channelId);
}

void AudioEngine::setChannelGainTrim(int channelId, float db)
{
    const float before = m_mixer.channelTrimDb(channelId);
    m_mixer.setChannelTrim(channelId, db);
    if (m_mixer.channelTrimDb(channelId) != before)
        emit channelStripChanged(channelId);
}

float AudioEngine::getChannelGainTrim(int channelId) const
{
    return m_mixer.channelTrimDb(channelId);
}

void AudioEngine::setChannelLowCut(int channelId, bool enabled)
{
    if (m_mixer.isChannelLowCut(channelId) == enabled)
        return;
    m_mixer.setChannelLowCut(channelId, enabled);
    emit channelStripChanged(channelId);
}

bool AudioEngine::isChannelLowCut(int channelId) const
{
    return m_mixer.isChannelLowCut(channelId);
}

void AudioEngine::setChannelAudioMute(int channelId, bool mute)
{
    if (m_mixer.isChannelMuted(channelId) == mute)
        return;
    m_mixer.setChannelMute(channelId, mute);
    emit channelStripChanged(channelId);
}

bool AudioEngine::isChannelAudioMuted(int channelId) const
{
    return m_mixer.isChannelMuted(channelId);
}

void AudioEngine::setChannelAudioSolo(int channelId, bool solo)
{
    if (m_mixer.isChannelSolo(channelId) == solo)
        return;
    m_mixer.setChannelSolo(channelId, solo);
    emit channelStripChanged(channelId);
}

bool AudioEngine::isChannelAudioSolo(int channelId) const
{
    return m_mixer.isChannelSolo(channelId);
}

void AudioEngine::setMasterAudioVolume(float volume)
{
    const float before = m_mixer.masterFader();
    m_mixer.setMasterFader(volume);
    if (m_mixer.masterFader() != before)
        emit masterVolumeChanged();
}

float AudioEngine::masterAudioVolume() const
{
    return m_mixer.masterFader();
}

float AudioEngine::masterAudioFader() const
{
    return m_mixer.masterFader();
}

// The files follow this only at the next startWriting, which opens them; the general signal goes
// out on every call, the strip signal only on a change.
void AudioEngine::setChannelSeparateAudioEnabled(int channelId, bool enabled)
{
    const bool changed = isChannelSeparateAudioEnabled(channelId) != enabled;
    m_separateAudioChannels[channelId] = enabled;
    emit separateAudioRecordingEnabledChanged();
    if (changed)
        emit channelStripChanged(channelId);
}

bool AudioEngine::isChannelSeparateAudioEnabled(int channelId) const
{
    return m_separateAudioChannels.value(channelId, false);
}

// True only when a capture is stored for the channel and is open.
bool AudioEngine::hasChannelAudioSource(int channelId) const
{
    const auto it = m_channelAudioSources.find(channelId);
    return it != m_channelAudioSources.end() && it->second->isOpen();
}

void AudioEngine::setSeparateAudioRecordingEnabled(bool enabled)
{
    if (m_separateAudioRecordingEnabled == enabled)
        return;
    m_separateAudioRecordingEnabled = enabled;
    emit separateAudioRecordingEnabledChanged();
}

// The early return needs a source as well as the same name, so a device that failed to open is
// tried again by naming it once more. A failed open keeps the name but leaves no master source.
void AudioEngine::setMasterAudioDevice(const QString &name)
{
    if (name == m_masterAudioDevice && m_masterAudioSource)
        return;
    if (m_masterAudioSource) {
        m_mixer.removeMasterInput(m_masterAudioSource.get());
        m_masterAudioSource->close();
        m_masterAudioSource.reset();
    }
    m_masterAudioDevice = name;
    if (namesDevice(name)) {
        std::unique_ptr<AudioCapture> capture = makeCapture();
        const std::string sdlName = name == QLatin1String(AudioDeviceList::kDefaultInput) ? std::string()
                                                                                           : name.toStdString();
        if (capture->open(sdlName, 2)) {
            m_mixer.addMasterInput(capture.get());
            m_masterAudioSource = std::move(capture);
            qDebug() << "[ApplicationManager] Master audio input connected:" << name;
        } else {
            qWarning() << "[ApplicationManager] Failed to start master audio input on" << name;
        }
    }
    emit masterAudioDeviceChanged();
}

bool AudioEngine::openMonitor()
{
    return m_monitor.open(m_masterAudioOutputDevice.toStdString());
}

void AudioEngine::closeMonitor()
{
    m_monitor.close();
}

// When opening fails the flag stays false, but liveMonitoringEnabledChanged still goes out so a
// switch bound to it goes back to off. A successful change or turning off leaves the notice empty,
// clearing any earlier one.
void AudioEngine::setLiveMonitoringEnabled(bool enabled)
{
    if (enabled == m_liveMonitoringEnabled)
        return;
    QString notice;
    if (enabled && !openMonitor()) {
        const QString device = m_masterAudioOutputDevice.isEmpty() ? QStringLiteral("Default system output")
                                                                   : m_masterAudioOutputDevice;
        qWarning().noquote() << "[ApplicationManager] Monitoring could not start: the output" << device
                             << "did not open";
        notice = QStringLiteral("Monitoring is off: the output \"%1\" did not open").arg(device);
        // the switch was turned on: it goes back to off
        emit liveMonitoringEnabledChanged();
    } else {
        m_liveMonitoringEnabled = enabled;
        if (!enabled)
            closeMonitor();
        emit liveMonitoringEnabledChanged();
    }
    if (notice != m_monitoringNotice) {
        m_monitoringNotice = notice;
        emit monitoringNoticeChanged();
    }
}

// A running monitor is closed and reopened on the new output; if that output fails, monitoring
// ends up off with a notice.
void AudioEngine::setMasterAudioOutputDevice(const QString &name)
{
    if (name == m_masterAudioOutputDevice)
        return;
    m_masterAudioOutputDevice = name;
    emit masterAudioOutputDeviceChanged();
    if (m_liveMonitoringEnabled) {
        setLiveMonitoringEnabled(false);
        setLiveMonitoringEnabled(true);
    }
}

void AudioEngine::setClock(std::function<int64_t()> nowNs, std::function<void(int64_t)> sleepNs)
{
    m_nowNs = std::move(nowNs);
    m_sleepNs = std::move(sleepNs);
}

void AudioEngine::setCaptureFactory(std::function<std::unique_ptr<AudioCapture>()> makeCapture)
{
    m_makeCapture = std::move(makeCapture);
}

std::unique_ptr<AudioCapture> AudioEngine::makeCapture()
{
    // The mix timeline starts before the first input does, so that input's
    // first samples have their place on it.
    if (!m_mixer.clockStarted())
        m_mixer.startClock(m_nowNs());
    // Without a factory from setCaptureFactory a default AudioCapture is made.
    return m_makeCapture ? m_makeCapture() : std::make_unique<AudioCapture>();
}

namespace {
constexpr int kMasterFileKey = -1; // channel ids are the other keys

// Frames [from, from + count) of a block in its own layout, as the stereo
// samples of a file; silence where the block has none.
std::vector<float> stereoSlice(const std::vector<float> &block, int64_t blockFrames, int64_t from, int64_t count)
{
    std::vector<float> out(size_t(count) * 2, 0.0f);
    if (block.empty() || blockFrames <= 0)
        return out;
    // Channels per frame come from the block's size, e.g. 1024 samples over 512 frames give 2; a
    // mono block is copied to both sides and channels past the second are dropped. The caller
    // keeps from + count within blockFrames.
    const int64_t c = int64_t(block.size()) / blockFrames;
    if (c < 1)
        return out;
    for (int64_t i = 0; i < count; ++i) {
        const float *frame = block.data() + (from + i) * c;
        out[size_t(2 * i)] = frame[0];
        out[size_t(2 * i + 1)] = c == 1 ? frame[0] : frame[1];
    }
    return out;
}
} // namespace

// Any running take is stopped at this start first. The master and each channel with a capture and
// separate audio turned on get a WAV file; a file that fails to open is left out and the take goes
// on without it. The take's grid starts at the mixer frame of startNs and has no end until
// stopWriting sets one.
AudioTakeFiles AudioEngine::startWriting(const QString &takeFolder, int64_t startNs,
                                         const std::optional<BroadcastWavLabels> &labels)
{
    // Each file gets a copy of the labels with its own channel text, e.g. "Master" or "Channel 2";
    // without labels nothing is set.
    const auto label = [&labels](WavWriter &writer, const std::string &channel) {
        if (!labels)
            return;
        BroadcastWavLabels fileLabels = *labels;
        fileLabels.channel = channel;
        writer.setBroadcastLabels(fileLabels);
    };
    stopWriting(startNs);
    m_takeFiles = AudioTakeFiles{};
    m_mixer.resetLevels();
    if (!m_mixer.clockStarted())
        m_mixer.startClock(m_nowNs());
    m_takeWriter = std::make_unique<TakeAudioWriter>();

    m_takeFiles.masterPath = takeFolder + QStringLiteral("/Master_Audio_Output.wav");
    auto master = std::make_unique<WavWriter>();
    label(*master, "Master");
    m_takeFiles.masterOpened = master->open(m_takeFiles.masterPath.toStdString(), AudioFormat::kSampleRate, 2);
    // The take logs which files opened (it gets them back from here), so the
    // messages appear once.
    if (m_takeFiles.masterOpened)
        m_takeWriter->addFile(kMasterFileKey, std::move(master));

    for (const auto &[id, capture] : m_channelAudioSources) {
        if (!m_separateAudioChannels.value(id, false))
            continue;
        // E.g. channel 2 in folder F gives "F/Channel_02_Audio.wav".
        const QString path = QStringLiteral("%1/Channel_%2_Audio.wav").arg(takeFolder).arg(id, 2, 10, QLatin1Char('0'));
        auto writer = std::make_unique<WavWriter>();
        label(*writer, "Channel " + std::to_string(id));
        if (!writer->open(path.toStdString(), AudioFormat::kSampleRate, 2))
            continue;
        m_takeFiles.channelPaths[id] = path;
        m_takeWriter->addFile(id, std::move(writer));
    }
    m_takeWriter->start();
    m_writing = true;
    m_take = TakeSpan{};
    m_take.startNs = startNs;
    m_take.firstFrame = m_mixer.frameAt(startNs);
    m_take.endFrame = std::numeric_limits<int64_t>::max();
    // What the mix already passed of the take.
    for (const RecentMix::Entry &entry : m_recent.entries())
        writeToTake(entry);
    return m_takeFiles;
}

// The master key comes first and is always listed, followed by each channel whose file opened.
std::vector<int> AudioEngine::takeFileKeys() const
{
    std::vector<int> keys{kMasterFileKey};
    for (auto it = m_takeFiles.channelPaths.cbegin(); it != m_takeFiles.channelPaths.cend(); ++it)
        keys.push_back(it.key());
    return keys;
}

// Each file and the listener get the same silent stereo block, and the take's count of written
// frames moves on by frames.
void AudioEngine::writeSilenceToTake(int64_t frames)
{
    if (frames <= 0)
        return;
    const std::vector<float> silence(size_t(frames) * 2, 0.0f);
    for (const int key : takeFileKeys())
        m_takeWriter->write(key, silence);
    if (m_takeMasterListener)
        m_takeMasterListener(silence.data(), frames);
    m_take.written += frames;
}

void AudioEngine::writeToTake(const RecentMix::Entry &entry)
{
    // next is the grid frame the files end at; from skips what is already written and to stops at
    // endFrame. E.g. firstFrame 1000 and written 200 give next 1200; an entry of 400 frames from
    // 1100 writes 300 frames from offset 100, and one starting at 1300 first pads 100 silent
    // frames.
    const int64_t next = m_take.firstFrame + m_take.written;
    const int64_t from = std::max(entry.firstFrame, next);
    const int64_t to = std::min(entry.firstFrame + entry.frames, m_take.endFrame);
    if (to <= from)
        return;
    if (from > next) {
        // The mix passed the take's first moments before the take began and
        // no longer holds them.
        qWarning() << "[ApplicationManager] The first" << (from - next) * 1000 / AudioFormat::kSampleRate
                   << "ms of the take's audio were mixed before the take began; they are silent";
        m_take.paddedFrames += from - next;
        writeSilenceToTake(from - next);
    }
    const int64_t offset = from - entry.firstFrame;
    std::vector<float> master = stereoSlice(entry.master, entry.frames, offset, to - from);
    if (m_takeMasterListener)
        m_takeMasterListener(master.data(), to - from);
    m_takeWriter->write(kMasterFileKey, std::move(master));
    for (auto it = m_takeFiles.channelPaths.cbegin(); it != m_takeFiles.channelPaths.cend(); ++it) {
        const auto block = entry.channels.find(it.key());
        // A channel missing from the entry gets silence through an empty block.
        const std::vector<float> none;
        m_takeWriter->write(it.key(),
                            stereoSlice(block == entry.channels.end() ? none : block->second, entry.frames, offset, to - from));
    }
    m_take.written += to - from;
}

// Returns an empty result when no take is being written. The end is fixed on the grid, then the
// mix is pumped every 5 ms, blocking the caller, until the files reach it or the deadline passes;
// the files are then cut back or padded so each holds exactly total frames.
AudioTakeFiles AudioEngine::stopWriting(int64_t endNs)
{
    if (!m_writing)
        return {};
    const int64_t total = std::max<int64_t>(0, AudioTiming::framesInNs(endNs - m_take.startNs));
    m_take.endFrame = m_take.firstFrame + total;
    // The mix gives up on a late source after its wait, so the audio before
    // the end is mixed by then; the deadline only guards against a clock
    // that stands still.
    const int64_t deadline = std::max(endNs, m_nowNs()) + AudioTiming::nsOfFrames(AudioTiming::kMixDelayFrames)
                             + int64_t(AudioTiming::kSourceWaitMs) * 1'000'000 + 250'000'000;
    for (;;) {
        updateAudioLevel();
        if (m_take.written >= total || m_nowNs() >= deadline)
            break;
        m_sleepNs(5'000'000);
    }
    if (m_take.written > total) {
        // The mix ran past the end before the take stopped: cut back.
        for (const int key : takeFileKeys())
            m_takeWriter->truncate(key, uint64_t(total) * 2);
        m_take.written = total;
    }
    if (m_take.written < total) {
        const int64_t missing = total - m_take.written;
        qWarning() << "[ApplicationManager]" << missing * 1000 / AudioFormat::kSampleRate
                   << "ms at the end of the take's audio never arrived; the files hold silence there";
        m_take.paddedFrames += missing;
        writeSilenceToTake(missing);
    }
    m_writing = false;
    // The failure is read after finish and copied into the result before the writer is freed.
    m_takeWriter->finish();
    m_takeFiles.writeError = QString::fromStdString(m_takeWriter->failure());
    m_takeWriter.reset();
    return m_takeFiles;
}
void AudioEngine::setTakeMasterListener(std::function<void(const float *stereo, int64_t frames)> listener)
{
    m_takeMasterListener = std::move(listener);
}

// Outside a take there is no writer, and this and the two getters below return nothing, 0 or an
// empty text.
void AudioEngine::waitUntilWritten()
{
    if (m_takeWriter)
        m_takeWriter->waitUntilWritten();
}

int64_t AudioEngine::takeBytesWritten() const
{
    return m_takeWriter ? int64_t(m_takeWriter->bytesWritten()) : 0;
}

QString AudioEngine::takeWriteError() const
{
    return m_takeWriter ? QString::fromStdString(m_takeWriter->failure()) : QString();
}

// Counts the files a take would open now: the master plus each channel with a capture and separate
// audio on, whether or not those files then open.
int AudioEngine::takeFileCount() const
{
    int files = 1;
    for (const auto &[id, capture] : m_channelAudioSources)
        files += m_separateAudioChannels.value(id, false) ? 1 : 0;
    return files;
}

void AudioEngine::updateAudioLevel()
{
    // Mixes everything due up to now into m_channelBlocks and m_masterBlock.
    const AudioMixer::MixSpan span = m_mixer.mix(m_nowNs(), m_channelBlocks, m_masterBlock);

    const ChannelLevels master = m_mixer.masterLevels();
    m_masterAudioLevel = master.left;
    m_masterAudioLevelRight = master.right;
    emit masterAudioLevelChanged();
    // Levels for channels 1 to 4 go out on every tick, with or without an input.
    for (int id = 1; id <= 4; ++id) {
        const ChannelLevels levels = m_mixer.channelLevels(id);
        emit channelAudioLevelChanged(id, levels.left, levels.right);
    }

    if (span.frames > 0) {
        // Only a span with frames is kept in m_recent, the history startWriting replays, and
        // written to a running take.
        const RecentMix::Entry &entry = m_recent.add(span, m_masterBlock, m_channelBlocks);
        if (m_writing)
            writeToTake(entry);
    }

    // The monitor plays the master block as mixed this tick.
    if (m_liveMonitoringEnabled && m_monitor.isOpen() && !m_masterBlock.empty())
        m_monitor.play(m_masterBlock);
}
