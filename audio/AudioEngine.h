#pragma once

#include "audio/AudioMixer.h"
#include "audio/BroadcastWav.h"
#include "audio/RecentMix.h"
#include "audio/sdl/MonitorOutput.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class AudioCapture;
class TakeAudioWriter;

// Files of one take's audio, as opened by startWriting() or completed by
// stopWriting(). Paths are empty / absent for files that did not open.
struct AudioTakeFiles
{
    QString masterPath;              // the master mix file (always attempted)
    bool masterOpened = false;       // the master file could be created
    QMap<int, QString> channelPaths; // channel id -> its own file
    QString writeError;              // at the stop: the first file that could not be written, "path: reason"
};

// The sound side of the application: device lists, one capture per channel
// input plus the master input, the mixer with its meters, the monitoring
// output and, during a take, the WAV writers. QML reaches it as
// AppManager.audio. The channel model is not known here: per-channel meter
// levels go out through channelAudioLevelChanged every tick, the
// active-audio flag through channelAudioActiveChanged and a change of a
// strip's input, trim, low-cut, fader, mute, solo or separate track through
// channelStripChanged.
//
// A take's files hold the mix from the take's start instant to its end
// instant (steady clock, the clock of the video): frame for frame, so their
// length is the take's. The mix may trail the clock (it waits for late
// sources, see AudioMixer): stopWriting() waits for what belongs before the
// end, at most as long as the mix waits for a source, and pads only what
// never came. A channel's own file, once opened, runs to the end of the take
// (a separate flag changed meanwhile applies to the next take).
//
// Threads: every member runs on the GUI thread, including updateAudioLevel()
// (driven by the engine's own 25 ms timer once startTicking() is called; a
// test that never calls it drives the tick itself). The other threads are SDL's
// capture callbacks (see AudioCapture), SDL's output thread and, during a
// take, the thread that owns the WAV files (see TakeAudioWriter; the tick
// hands it copies of the blocks). The take master listener is called on the
// GUI thread, from the tick and from startWriting / stopWriting. Lock order mixer lock, then a capture's
// queue lock. SDL's audio subsystem must be
// initialised before refresh*/initialize() or any device is opened.
//
// The tick allocates: every mix is copied into the history of the last
// seconds (RecentMix: the master block and a map of the channel blocks) and,
// during a take, copied once more per file into the writer thread's queue.
// It runs on the GUI thread, not in an audio callback, so this costs time
// on that thread but cannot make an audio device starve; only the mix's own
// output blocks are reused from tick to tick.
class AudioEngine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList audioInputDevices READ audioInputDevices NOTIFY audioInputDevicesChanged)
    Q_PROPERTY(QVariantList audioOutputDevices READ audioOutputDevices NOTIFY audioOutputDevicesChanged)
    Q_PROPERTY(QString masterAudioDevice READ masterAudioDevice WRITE setMasterAudioDevice NOTIFY masterAudioDeviceChanged)
    Q_PROPERTY(QString masterAudioOutputDevice READ masterAudioOutputDevice WRITE setMasterAudioOutputDevice NOTIFY masterAudioOutputDeviceChanged)
    Q_PROPERTY(bool liveMonitoringEnabled READ liveMonitoringEnabled WRITE setLiveMonitoringEnabled NOTIFY liveMonitoringEnabledChanged)
    // Why monitoring went back to off; empty once it opens or is switched off.
    Q_PROPERTY(QString monitoringNotice READ monitoringNotice NOTIFY monitoringNoticeChanged)
    Q_PROPERTY(float masterAudioLevel READ masterAudioLevel NOTIFY masterAudioLevelChanged)
    Q_PROPERTY(float masterAudioLevelRight READ masterAudioLevelRight NOTIFY masterAudioLevelChanged)
    Q_PROPERTY(bool separateAudioRecordingEnabled READ separateAudioRecordingEnabled WRITE setSeparateAudioRecordingEnabled NOTIFY separateAudioRecordingEnabledChanged)
    // The master fader value 0..1 (what masterAudioVolume() returns).
    Q_PROPERTY(float masterVolume READ masterAudioVolume NOTIFY masterVolumeChanged)

public:
    explicit AudioEngine(QObject *parent = nullptr);
    ~AudioEngine() override;

    // Start-up: fill both device lists, then open the master input
    // "Default system input" through the masterAudioDevice setter.
    void initialize();
    // Starts the engine's own tick (updateAudioLevel every intervalMs).
    void startTicking(int intervalMs = 25);

    QVariantList audioInputDevices() const { return m_audioInputDevices; }
    QVariantList audioOutputDevices() const { return m_audioOutputDevices; }
    QString masterAudioDevice() const { return m_masterAudioDevice; }
    void setMasterAudioDevice(const QString &name);
    QString masterAudioOutputDevice() const { return m_masterAudioOutputDevice; }
    void setMasterAudioOutputDevice(const QString &name);
    bool liveMonitoringEnabled() const { return m_liveMonitoringEnabled; }
    // On opens the monitoring output; when it does not open, monitoring
    // stays off, monitoringNotice says why and a warning names the device.
    void setLiveMonitoringEnabled(bool enabled);
    QString monitoringNotice() const { return m_monitoringNotice; }
    float masterAudioLevel() const { return m_masterAudioLevel; }
    float masterAudioLevelRight() const { return m_masterAudioLevelRight; }
    bool separateAudioRecordingEnabled() const { return m_separateAudioRecordingEnabled; }
    void setSeparateAudioRecordingEnabled(bool enabled);

    Q_INVOKABLE void refreshAudioInputDevices();
    Q_INVOKABLE void refreshAudioOutputDevices();
    Q_INVOKABLE void setAudioInputForChannel(int channelId, const QString &deviceName);
    Q_INVOKABLE QString getChannelAudioInput(int channelId) const;
    // Why the channel's chosen input did not open; empty while it is open or
    // the channel has none.
    Q_INVOKABLE QString getChannelAudioFailure(int channelId) const;
    Q_INVOKABLE void setChannelAudioVolume(int channelId, float volume);
    Q_INVOKABLE float getChannelAudioVolume(int channelId) const;
    Q_INVOKABLE float getChannelAudioFader(int channelId) const;
    // Gain trim in dB (-20 .. +20) and the 80 Hz low-cut, both on the
    // channel's input before its fader: the mix, the meters and the
    // channel's own file all carry them.
    Q_INVOKABLE void setChannelGainTrim(int channelId, float db);
    Q_INVOKABLE float getChannelGainTrim(int channelId) const;
    Q_INVOKABLE void setChannelLowCut(int channelId, bool enabled);
    Q_INVOKABLE bool isChannelLowCut(int channelId) const;
    Q_INVOKABLE void setChannelAudioMute(int channelId, bool mute);
    Q_INVOKABLE bool isChannelAudioMuted(int channelId) const;
    Q_INVOKABLE void setChannelAudioSolo(int channelId, bool solo);
    Q_INVOKABLE bool isChannelAudioSolo(int channelId) const;
    Q_INVOKABLE void setMasterAudioVolume(float volume);
    Q_INVOKABLE float masterAudioVolume() const;
    Q_INVOKABLE float masterAudioFader() const;
    Q_INVOKABLE void setChannelSeparateAudioEnabled(int channelId, bool enabled);
    Q_INVOKABLE bool isChannelSeparateAudioEnabled(int channelId) const;

    // True when the channel has an open capture attached.
    bool hasChannelAudioSource(int channelId) const;
    // True while the monitoring output device is actually open.
    bool isMonitorOutputOpen() const { return m_monitor.isOpen(); }

    // Take start at startNs (steady clock, ns): resets the meters and opens
    // "<takeFolder>/Master_Audio_Output.wav" plus
    // "<takeFolder>/Channel_CC_Audio.wav" for every channel that has an input
    // and its separate flag set. The files start with the audio of startNs
    // (also when the mix has passed it already). Returns the files that opened.
    // With labels every file is a Broadcast WAV carrying them, its channel
    // named "Master" or "Channel N".
    AudioTakeFiles startWriting(const QString &takeFolder, int64_t startNs,
                                const std::optional<BroadcastWavLabels> &labels = std::nullopt);
    // Take stop at endNs: waits (at most the mix's wait for a late source)
    // until the audio before endNs is mixed, pads what never came with
    // silence, closes every file (headers get their final sizes) and returns
    // the files written. Each file then holds
    // round((endNs - startNs) * 48000 / 1e9) frames. Safe to call twice.
    AudioTakeFiles stopWriting(int64_t endNs);
    bool isWriting() const { return m_writing; }
    // Every block the take's master file gets (the silence in place of audio
    // that never came included) also goes to `listener`, interleaved stereo,
    // on the GUI thread, as it is queued for the file: from the take's start
    // instant on, so a take's camera files carry the same samples. The cut
    // of a mix that ran past the end is the listener's own (it ends with the
    // video). Set before startWriting; an empty one ends it.
    void setTakeMasterListener(std::function<void(const float *stereo, int64_t frames)> listener);
    // Blocks until the take's files hold every block mixed so far.
    void waitUntilWritten();
    // Sample bytes written to the running take's files so far; 0 outside a take.
    int64_t takeBytesWritten() const;
    // The first of the running take's files that could not be written, as
    // "path: reason"; empty while all went well or outside a take.
    QString takeWriteError() const;
    // The WAV files a take started now would write: the master and every
    // channel with an input and its separate flag set.
    int takeFileCount() const;
    // Frames of the last (or running) take that never arrived and were padded.
    int64_t takePaddedFrames() const { return m_take.paddedFrames; }

    // The steady clock in ns and a way to wait on it; tests replace both.
    void setClock(std::function<int64_t()> nowNs, std::function<void(int64_t ns)> sleepNs);
    // Makes the capture of a new input (an AudioCapture by default); tests
    // hand out captures they feed themselves.
    void setCaptureFactory(std::function<std::unique_ptr<AudioCapture>()> makeCapture);

public slots:
    // One 25 ms tick: mix the frames due, update the meters, write the take's
    // files and feed the monitoring output.
    void updateAudioLevel();

signals:
    void audioInputDevicesChanged();
    void audioOutputDevicesChanged();
    void masterAudioDeviceChanged();
    void masterAudioOutputDeviceChanged();
    void liveMonitoringEnabledChanged();
    void monitoringNoticeChanged();
    void masterAudioLevelChanged();
    void separateAudioRecordingEnabledChanged();
    void channelAudioLevelChanged(int channelId, float levelLeft, float levelRight);
    // The channel's input assignment names a real device (or no longer does).
    void channelAudioActiveChanged(int channelId, bool hasAudio);
    // The channel's input name, trim, low-cut, fader, mute, solo or
    // separate-track flag changed (only on a real change; a fader or trim
    // value is compared after clamping).
    void channelStripChanged(int channelId);
    void masterVolumeChanged();

private:
    static bool namesDevice(const QString &name);
    bool openMonitor();
    void closeMonitor();
    void removeChannelCapture(int channelId);
    std::unique_ptr<AudioCapture> makeCapture();
    // Appends the part of one mix that belongs to the running take.
    void writeToTake(const RecentMix::Entry &entry);
    void writeSilenceToTake(int64_t frames);
    std::vector<int> takeFileKeys() const; // the master file's and the channels' files

    AudioMixer m_mixer;
    MonitorOutput m_monitor;
    QTimer m_tick;
    std::function<int64_t()> m_nowNs;
    std::function<void(int64_t)> m_sleepNs;
    std::function<std::unique_ptr<AudioCapture>()> m_makeCapture;

    QVariantList m_audioInputDevices;
    QVariantList m_audioOutputDevices;
    QString m_masterAudioDevice = QStringLiteral("Default system input");
    QString m_masterAudioOutputDevice = QStringLiteral("Default system output");
    bool m_liveMonitoringEnabled = false;
    QString m_monitoringNotice;
    QMap<int, QString> m_channelAudioFailures;
    float m_masterAudioLevel = 0.0f;
    float m_masterAudioLevelRight = 0.0f;
    bool m_separateAudioRecordingEnabled = false;

    QMap<int, QString> m_channelAudioInputNames;
    std::map<int, std::unique_ptr<AudioCapture>> m_channelAudioSources;
    std::unique_ptr<AudioCapture> m_masterAudioSource;
    QMap<int, bool> m_separateAudioChannels;

    bool m_writing = false;
    AudioTakeFiles m_takeFiles;
    struct TakeSpan
    {
        int64_t startNs = 0;
        int64_t firstFrame = 0; // mix frame of the start instant
        int64_t endFrame = 0;   // mix frame after the last one (open while running)
        int64_t written = 0;    // frames in the files so far
        int64_t paddedFrames = 0;
    } m_take;
    // Enough for a take whose start the mix passed by up to the longest wait.
    RecentMix m_recent{AudioMixer::kWaitFrames};
    // The take's files: the master mix and the channels' own files.
    std::unique_ptr<TakeAudioWriter> m_takeWriter;
    std::function<void(const float *, int64_t)> m_takeMasterListener;

    // The mix's output blocks, reused from tick to tick (the copies the
    // history and the take's files keep are new each tick, see above).
    AudioMixer::ChannelBlocks m_channelBlocks;
    std::vector<float> m_masterBlock;
};
