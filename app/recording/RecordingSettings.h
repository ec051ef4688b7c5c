#pragma once

#include "app/recording/TakeCollaborators.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

// The recording choices of the settings window: presets (resolution, frame
// rate, quality, encoder row, container), the advanced encoder fields and the
// recording folder. A take reads them when it starts; a target bit rate
// changed during a take is announced (targetBitrateKbpsChanged) so the owner
// hands it to the running encoders.
//
// The five preset choices are kept between runs in the settings store, group
// "RecordingConfig" (keys "resolutionIndex", "framerateIndex", "formatIndex",
// "qualityIndex", and the encoder by its FFmpeg name, "encoderName"): read at
// construction, written when QML or the program sets them. The encoder's row
// follows its name whenever the encoder list changes (setEncoderNames); a
// row stored by an earlier version ("encoderIndex") is turned into the name
// of that row once, when the first list is known. The other fields start at
// their defaults every run.
//
// Indices are those of the settings window's lists. The frame-rate index maps
// to a rate through GlobalFramerates alone; its last entry, "Auto", follows
// the fastest running camera (highestCameraFps), and with no camera running
// it is the take's own rate, 30 fps.
//
// GUI thread only.
class RecordingSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int recordingResolutionIndex READ recordingResolutionIndex WRITE setRecordingResolutionIndex NOTIFY recordingResolutionIndexChanged)
    Q_PROPERTY(int recordingFramerateIndex READ recordingFramerateIndex WRITE setRecordingFramerateIndex NOTIFY recordingFramerateIndexChanged)
    Q_PROPERTY(int recordingQualityIndex READ recordingQualityIndex WRITE setRecordingQualityIndex NOTIFY recordingQualityIndexChanged)
    // The row of the encoder list as chosen; a take whose list is shorter
    // records with the last row (encoderRow).
    Q_PROPERTY(int recordingEncoderIndex READ recordingEncoderIndex WRITE setRecordingEncoderIndex NOTIFY recordingEncoderIndexChanged)
    // The chosen encoder's FFmpeg name ("libx264", ...), empty before a list is known.
    Q_PROPERTY(QString recordingEncoderName READ recordingEncoderName NOTIFY recordingEncoderIndexChanged)
    // Container of the camera files: 0 MP4, 1 MKV, 2 MOV, 3 TS, 4 AVI (the
    // entries of the settings window's container list).
    Q_PROPERTY(int recordingFormatIndex READ recordingFormatIndex WRITE setRecordingFormatIndex NOTIFY recordingFormatIndexChanged)
    Q_PROPERTY(QString activeResolutionName READ activeResolutionName NOTIFY recordingResolutionIndexChanged)
    Q_PROPERTY(double selectedGlobalFps READ selectedGlobalFps NOTIFY selectedGlobalFpsChanged)
    Q_PROPERTY(bool advancedQualityEnabled READ advancedQualityEnabled WRITE setAdvancedQualityEnabled NOTIFY advancedQualityEnabledChanged)
    Q_PROPERTY(QString rateControlMode READ rateControlMode WRITE setRateControlMode NOTIFY rateControlModeChanged)
    Q_PROPERTY(int targetBitrateKbps READ targetBitrateKbps WRITE setTargetBitrateKbps NOTIFY targetBitrateKbpsChanged)
    Q_PROPERTY(int cqpLevel READ cqpLevel WRITE setCqpLevel NOTIFY cqpLevelChanged)
    Q_PROPERTY(int maxBitrateKbps READ maxBitrateKbps WRITE setMaxBitrateKbps NOTIFY maxBitrateKbpsChanged)
    Q_PROPERTY(int keyframeInterval READ keyframeInterval WRITE setKeyframeInterval NOTIFY keyframeIntervalChanged)
    Q_PROPERTY(int bFrames READ bFrames WRITE setBFrames NOTIFY bFramesChanged)
    Q_PROPERTY(QString encoderProfile READ encoderProfile WRITE setEncoderProfile NOTIFY encoderProfileChanged)
    Q_PROPERTY(bool lookaheadEnabled READ lookaheadEnabled WRITE setLookaheadEnabled NOTIFY lookaheadEnabledChanged)
    Q_PROPERTY(QString colorSpace READ colorSpace WRITE setColorSpace NOTIFY colorSpaceChanged)
    Q_PROPERTY(QString colorRange READ colorRange WRITE setColorRange NOTIFY colorRangeChanged)
    Q_PROPERTY(QString recordingPath READ recordingPath WRITE setRecordingPath NOTIFY recordingPathChanged)
    // Every camera file also carries the master mix as its audio (on by default).
    Q_PROPERTY(bool audioInCameraFiles READ audioInCameraFiles WRITE setAudioInCameraFiles NOTIFY audioInCameraFilesChanged)
    // The take also records the program ("Program.<ext>"; off by default).
    Q_PROPERTY(bool programRecording READ programRecording WRITE setProgramRecording NOTIFY programRecordingChanged)

public:
    // What applyRecommendedSettings() applies: list indices of the settings window.
    struct Recommendation
    {
        int resolutionIndex = 2;
        int framerateIndex = 4;
    };

    // storeFile empty: the program's settings store (organization and
    // application "Korvex"); otherwise that INI file (tests).
    explicit RecordingSettings(QString storeFile = QString(), QObject *parent = nullptr);

    // The rate of a frame-rate index: the listed rate, for "Auto" the fastest
    // running camera (30 when none runs, highestCameraFps <= 0), and 30 for an
    // index outside the list.
    static double framerateForIndex(int index, double highestCameraFps);
    // The resolution entry of an index; "1920x1080 (1080p FHD)" outside the list.
    static QString resolutionNameForIndex(int index);
    // The picture size of a resolution index (that of its entry's name).
    static QSize resolutionForIndex(int index);
    // The exact rate a take records at for a frame-rate index: the listed
    // rate (the NTSC rates as N000/1001), none for "Auto" (the take takes its
    // fastest live camera's rate), 30/1 for an index outside the list.
    static std::optional<FrameRate> takeFrameRateForIndex(int index);
    // The row of an encoder list of rowCount entries the choice records with.
    static int encoderRow(int chosenIndex, int rowCount);

    int recordingResolutionIndex() const { return m_resolutionIndex; }
    int recordingFramerateIndex() const { return m_framerateIndex; }
    int recordingQualityIndex() const { return m_qualityIndex; }
    int recordingEncoderIndex() const { return m_encoderIndex; }
    QString recordingEncoderName() const { return m_encoderNames.value(m_encoderIndex, m_encoderName); }
    int recordingFormatIndex() const { return m_formatIndex; }
    QString activeResolutionName() const { return resolutionNameForIndex(m_resolutionIndex); }
    double selectedGlobalFps() const { return framerateForIndex(m_framerateIndex, m_highestCameraFps); }
    bool advancedQualityEnabled() const { return m_advancedQualityEnabled; }
    QString rateControlMode() const { return m_rateControlMode; }
    int targetBitrateKbps() const { return m_targetBitrateKbps; }
    int cqpLevel() const { return m_cqpLevel; }
    int maxBitrateKbps() const { return m_maxBitrateKbps; }
    int keyframeInterval() const { return m_keyframeInterval; }
    int bFrames() const { return m_bFrames; }
    QString encoderProfile() const { return m_encoderProfile; }
    bool lookaheadEnabled() const { return m_lookaheadEnabled; }
    QString colorSpace() const { return m_colorSpace; }
    QString colorRange() const { return m_colorRange; }
    QString recordingPath() const { return m_recordingPath; }
    bool audioInCameraFiles() const { return m_audioInCameraFiles; }
    bool programRecording() const { return m_programRecording; }

    // Setters store and notify only on a real change; the five preset choices
    // are also written to the store.
    void setRecordingResolutionIndex(int index);
    void setRecordingFramerateIndex(int index);
    // A preset names bit rates, so choosing one sets them; Lossless switches
    // to CQP 0 and a later bit-rate preset puts back what it replaced, unless
    // the operator changed the mode or level meanwhile.
    void setRecordingQualityIndex(int index);
    void setRecordingEncoderIndex(int index);
    // The encoder list's FFmpeg names in row order: the chosen row becomes
    // that of the stored name (the first row when it is not listed; the
    // name is kept for a later list that has it again).
    void setEncoderNames(const QStringList &names);
    void setRecordingFormatIndex(int index);
    void setAdvancedQualityEnabled(bool enabled);
    void setRateControlMode(const QString &mode);
    // 0 and negative rates are refused with a warning (they would reach the
    // running encoders as "no bits").
    void setTargetBitrateKbps(int kbps);
    void setCqpLevel(int level);
    void setMaxBitrateKbps(int kbps);
    void setKeyframeInterval(int seconds);
    void setBFrames(int frames);
    void setEncoderProfile(const QString &profile);
    void setLookaheadEnabled(bool enabled);
    void setColorSpace(const QString &space);
    void setColorRange(const QString &range);
    void setRecordingPath(const QString &path);
    // Stored; a take reads it when it starts.
    void setAudioInCameraFiles(bool enabled);
    void setProgramRecording(bool enabled);

    // The settings a take's encoders get (the encoder row is the caller's):
    // with the advanced switch on the advanced fields, off the quality
    // preset's rate (Lossless: constant QP 0) and the default structure
    // (CBR, 2 s key frames, 2 B-frames, High profile, no lookahead). Colour,
    // container and the camera files' audio apply either way; a container that cannot be recorded
    // is MP4, with a warning.
    RecordingQuality takeQuality() const;
    // The chosen size and rate of the take's files.
    QSize takeSize() const { return resolutionForIndex(m_resolutionIndex); }
    std::optional<FrameRate> takeFrameRate() const { return takeFrameRateForIndex(m_framerateIndex); }

    // The fastest running camera's rate, for "Auto"; 0 when none runs.
    void setHighestCameraFps(double fps);
    double highestCameraFps() const { return m_highestCameraFps; }

    // Where applyRecommendedSettings() takes the benchmark's recommendation from.
    void setRecommendationSource(std::function<Recommendation()> source) { m_recommendation = std::move(source); }
    // Sets the resolution and frame rate the benchmark recommends.
    Q_INVOKABLE void applyRecommendedSettings();

signals:
    void recordingResolutionIndexChanged();
    void recordingFramerateIndexChanged();
    void recordingQualityIndexChanged();
    void recordingEncoderIndexChanged();
    void recordingFormatIndexChanged();
    void selectedGlobalFpsChanged();
    void advancedQualityEnabledChanged();
    void rateControlModeChanged();
    void targetBitrateKbpsChanged();
    void cqpLevelChanged();
    void maxBitrateKbpsChanged();
    void keyframeIntervalChanged();
    void bFramesChanged();
    void encoderProfileChanged();
    void lookaheadEnabledChanged();
    void colorSpaceChanged();
    void colorRangeChanged();
    void recordingPathChanged();
    void audioInCameraFilesChanged();
    void programRecordingChanged();

private:
    void loadStoredChoices();
    void store(const char *key, const QVariant &value) const;
    void applyQualityPreset(int index);
    void setFramerate(int index, double highestCameraFps);

    QString m_storeFile;
    int m_resolutionIndex = 2;
    int m_framerateIndex = 4;
    int m_qualityIndex = 2;
    int m_encoderIndex = 0;
    QString m_encoderName;
    QStringList m_encoderNames;
    bool m_legacyEncoderRow = false; // m_encoderIndex came from an earlier version's stored row
    int m_formatIndex = 0;
    double m_highestCameraFps = 0.0;
    bool m_advancedQualityEnabled = false;
    QString m_rateControlMode = QStringLiteral("CBR");
    int m_targetBitrateKbps = 16000;
    int m_cqpLevel = 20;
    int m_maxBitrateKbps = 24000;
    int m_keyframeInterval = 2;
    int m_bFrames = 2;
    QString m_encoderProfile = QStringLiteral("High");
    bool m_lookaheadEnabled = false;
    QString m_colorSpace = QStringLiteral("Rec.709");
    QString m_colorRange = QStringLiteral("Limited (16-235)");
    QString m_recordingPath;
    bool m_audioInCameraFiles = true;
    bool m_programRecording = false;
    // what the Lossless preset replaced, while it is the last preset chosen
    std::optional<QString> m_rateControlBeforeLossless;
    int m_cqpLevelBeforeLossless = 20;
    std::function<Recommendation()> m_recommendation;
};
