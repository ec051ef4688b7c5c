/*
 * Holds the recording choices of the settings window and keeps part of them in the
 * "RecordingConfig" group of a QSettings store: the platform's default store when no file is
 * given, otherwise an INI file. The constructor reads the stored choices once, and each setter
 * emits its change signal only when the value really changes. Only the resolution, frame rate,
 * quality, format, audio, program and encoder-name setters write the store, through store().
 * takeQuality turns the choices into the RecordingQuality of a take, and the static helpers map
 * list indices to rates, sizes and rows.
 */
#include "app/recording/RecordingSettings.h"

#include "app/QualityPreset.h"
#include "app/StoreIfChanged.h"
#include "app/recording/RecordingSession.h"
#include "encoding/GlobalFramerates.h"
#include "encoding/RecordingContainer.h"
#include "platform/StandardLocations.h"

#include <QDebug>
#include <QSettings>

#include <algorithm>
#include <memory>

namespace {

const QString kStoreGroup = QStringLiteral("RecordingConfig");

// Each call opens a fresh QSettings with the group already entered, so keys are written without
// the group prefix; QSettings syncs when the returned object is destroyed at the end of the
// caller's statement or scope.
std::unique_ptr<QSettings> openStore(const QString &file)
{
    auto settings = file.isEmpty() ? std::make_unique<QSettings>(QStringLiteral("Korvex"), QStringLiteral("Korvex"))
                                   : std::make_unique<QSettings>(file, QSettings::IniFormat);
    settings->beginGroup(kStoreGroup);
    return settings;
}

} // namespace

RecordingSettings::RecordingSettings(QString storeFile, QObject *parent)
    : QObject(parent), m_storeFile(std::move(storeFile)), m_recordingPath(StandardLocations::defaultRecordingPath())
{
    loadStoredChoices();
}

// A listed rate always wins; "Auto" uses the fastest camera only when one reported a rate above
// zero, so "Auto" with no camera, or any other unlisted index, gives kSequenceFps (30).
double RecordingSettings::framerateForIndex(int index, double highestCameraFps)
{
    if (const std::optional<double> listed = GlobalFramerates::rateAt(index))
        return *listed;
    if (index == GlobalFramerates::kAutoIndex && highestCameraFps > 0.0)
        return highestCameraFps;
    return RecordingSession::kSequenceFps;
}

// Index 2 and any unknown index fall to the default 1080p entry; this switch and
// resolutionForIndex must list the same indices.
QString RecordingSettings::resolutionNameForIndex(int index)
{
    switch (index) {
    case 0: return QStringLiteral("3840x2160 (4K UHD)");
    case 1: return QStringLiteral("2560x1440 (2K QHD)");
    case 3: return QStringLiteral("1280x720 (720p HD)");
    case 4: return QStringLiteral("640x480 (SD)");
    default: return QStringLiteral("1920x1080 (1080p FHD)");
    }
}

QSize RecordingSettings::resolutionForIndex(int index)
{
    switch (index) {
    case 0: return {3840, 2160};
    case 1: return {2560, 1440};
    case 3: return {1280, 720};
    case 4: return {640, 480};
    default: return {1920, 1080};
    }
}

// "Auto" returns no rate, leaving the choice to the take, while an unlisted index becomes the 30
// fps default rather than "Auto".
std::optional<FrameRate> RecordingSettings::takeFrameRateForIndex(int index)
{
    if (const std::optional<double> listed = GlobalFramerates::rateAt(index))
        return frameRateFor(*listed);
    if (index == GlobalFramerates::kAutoIndex)
        return std::nullopt;
    return frameRateFor(RecordingSession::kSequenceFps);
}

// Clamps into 0..rowCount-1: a chosen row 5 with 3 rows gives 2, and -1 gives 0. With rowCount 0
// it still returns 0, so callers must not index an empty list with it.
int RecordingSettings::encoderRow(int chosenIndex, int rowCount)
{
    return std::max(0, std::min(chosenIndex, rowCount - 1));
}

// The stored choices as the settings window shows them: a container that
// cannot be recorded (AVI, or an index from a newer store) is MP4, which is
// what the files will be. The store itself is left as it was.
void RecordingSettings::loadStoredChoices()
{
    const std::unique_ptr<QSettings> settings = openStore(m_storeFile);
    // A key that is missing, or a stored value that does not read as an integer, gives the
    // fallback, which is the member's current value.
    const auto stored = [&settings](const char *key, int fallback) {
        bool ok = false;
        const int value = settings->value(QLatin1String(key), fallback).toInt(&ok);
        return ok ? value : fallback;
    };
    m_resolutionIndex = stored("resolutionIndex", m_resolutionIndex);
    m_framerateIndex = stored("framerateIndex", m_framerateIndex);
    m_encoderName = settings->value(QStringLiteral("encoderName")).toString();
    // An encoder row from the older store is read only when no name is stored; the flag lets
    // setEncoderNames turn it into a name once the list is known.
    if (m_encoderName.isEmpty() && settings->contains(QStringLiteral("encoderIndex"))) {
        m_encoderIndex = stored("encoderIndex", m_encoderIndex);
        m_legacyEncoderRow = true;
    }
    bool fellBack = false;
    const int format = stored("formatIndex", m_formatIndex);
    // Only the fallback flag matters here; a format the lookup cannot record becomes index 0.
    recordingContainerFor(format, &fellBack);
    m_formatIndex = fellBack ? 0 : format;
    m_audioInCameraFiles = settings->value(QStringLiteral("audioInCameraFiles"), m_audioInCameraFiles).toBool();
    m_programRecording = settings->value(QStringLiteral("programRecording"), m_programRecording).toBool();
    // through the preset, so a stored Medium or Lossless sets its bit rates
    const int quality = stored("qualityIndex", m_qualityIndex);
    // The preset is applied only when the stored index differs from the initial one, so the bit
    // rates of the default quality stay the members' own values.
    if (quality != m_qualityIndex) {
        m_qualityIndex = quality;
        applyQualityPreset(quality);
    }
}

void RecordingSettings::store(const char *key, const QVariant &value) const
{
    openStore(m_storeFile)->setValue(QLatin1String(key), value);
}

void RecordingSettings::setRecordingResolutionIndex(int index)
{
    if (!storeIfChanged(m_resolutionIndex, index))
        return;
    store("resolutionIndex", index);
    emit recordingResolutionIndexChanged();
}

// storeIfChanged is not used here because setFramerate assigns the index itself and signals the
// resolved rate only when it moves.
void RecordingSettings::setRecordingFramerateIndex(int index)
{
    if (index == m_framerateIndex)
        return;
    store("framerateIndex", index);
    setFramerate(index, m_highestCameraFps);
    emit recordingFramerateIndexChanged();
}

void RecordingSettings::setHighestCameraFps(double fps)
{
    // A negative rate is clamped to 0, which framerateForIndex treats as no camera having reported
    // a rate.
    setFramerate(m_framerateIndex, std::max(0.0, fps));
}

void RecordingSettings::setFramerate(int index, double highestCameraFps)
{
    // Comparing selectedGlobalFps before and after means that switching from "Auto" to a listed
    // rate equal to the camera rate emits nothing.
    const double before = selectedGlobalFps();
    m_framerateIndex = index;
    m_highestCameraFps = highestCameraFps;
    if (selectedGlobalFps() != before)
        emit selectedGlobalFpsChanged();
}

void RecordingSettings::setRecordingQualityIndex(int index)
{
    if (!storeIfChanged(m_qualityIndex, index))
        return;
    store("qualityIndex", index);
    emit recordingQualityIndexChanged();
    // The preset runs after the signal; its own setters emit their own changes.
    applyQualityPreset(index);
}

// An index with no preset changes nothing.
void RecordingSettings::applyQualityPreset(int index)
{
    const std::optional<QualityPreset> preset = qualityPresetFor(index);
    if (!preset)
        return;
    if (preset->lossless) {
        // The mode and level are saved only on the first lossless pick, so choosing lossless twice
        // does not overwrite them with CQP 0.
        if (!m_rateControlBeforeLossless) {
            m_rateControlBeforeLossless = m_rateControlMode;
            m_cqpLevelBeforeLossless = m_cqpLevel;
        }
        setRateControlMode(QStringLiteral("CQP"));
        setCqpLevel(0);
        return;
    }
    setTargetBitrateKbps(preset->targetBitrateKbps);
    setMaxBitrateKbps(preset->maxBitrateKbps);
    if (m_rateControlBeforeLossless) {
        // The saved mode and level come back only if the settings are still CQP 0; a change made
        // while lossless was active is kept. The saved values are dropped either way.
        if (m_rateControlMode == QLatin1String("CQP") && m_cqpLevel == 0) {
            setRateControlMode(*m_rateControlBeforeLossless);
            setCqpLevel(m_cqpLevelBeforeLossless);
        }
        m_rateControlBeforeLossless.reset();
    }
}

void RecordingSettings::setRecordingEncoderIndex(int index)
{
    // value() gives an empty name for an index outside the list, and then only the index changes.
    // The index itself is never written to the store; only a new, non-empty name is.
    const QString name = m_encoderNames.value(index);
    const bool nameChanged = !name.isEmpty() && name != m_encoderName;
    if (index == m_encoderIndex && !nameChanged)
        return;
    m_encoderIndex = index;
    if (nameChanged) {
        m_encoderName = name;
        store("encoderName", name);
    }
    emit recordingEncoderIndexChanged();
}

void RecordingSettings::setEncoderNames(const QStringList &names)
{
    m_encoderNames = names;
    // An empty list leaves the index and name as they are.
    if (names.isEmpty())
        return;
    const int before = m_encoderIndex;
    const QString nameBefore = m_encoderName;
    if (m_legacyEncoderRow) {
        // an earlier version's row, read as the row of this first list, once
        m_legacyEncoderRow = false;
        // Example: stored row 4 with three encoders becomes row 2, whose name replaces the row key
        // in the store.
        m_encoderIndex = encoderRow(m_encoderIndex, int(names.size()));
        m_encoderName = names.at(m_encoderIndex);
        const std::unique_ptr<QSettings> settings = openStore(m_storeFile);
        settings->setValue(QStringLiteral("encoderName"), m_encoderName);
        settings->remove(QStringLiteral("encoderIndex"));
    } else if (m_encoderName.isEmpty()) {
        m_encoderIndex = encoderRow(m_encoderIndex, int(names.size()));
        m_encoderName = names.at(m_encoderIndex);
    } else {
        // A stored name that is no longer in the list gives indexOf -1, hence row 0, while
        // m_encoderName keeps the stored name.
        m_encoderIndex = std::max(0, int(names.indexOf(m_encoderName)));
    }
    if (m_encoderIndex != before || m_encoderName != nameBefore)
        emit recordingEncoderIndexChanged();
}

void RecordingSettings::setRecordingFormatIndex(int index)
{
    if (!storeIfChanged(m_formatIndex, index))
        return;
    store("formatIndex", index);
    emit recordingFormatIndexChanged();
}

void RecordingSettings::setAdvancedQualityEnabled(bool enabled)
{
    if (storeIfChanged(m_advancedQualityEnabled, enabled))
        emit advancedQualityEnabledChanged();
}

void RecordingSettings::setRateControlMode(const QString &mode)
{
    if (storeIfChanged(m_rateControlMode, mode))
        emit rateControlModeChanged();
}

void RecordingSettings::setTargetBitrateKbps(int kbps)
{
    // Zero or negative rates are refused with a warning and no signal.
    if (kbps <= 0) {
        qWarning() << "[ApplicationManager] Target bit rate refused:" << kbps << "kbps";
        return;
    }
    if (storeIfChanged(m_targetBitrateKbps, kbps))
        emit targetBitrateKbpsChanged();
}

void RecordingSettings::setCqpLevel(int level)
{
    if (storeIfChanged(m_cqpLevel, level))
        emit cqpLevelChanged();
}

void RecordingSettings::setMaxBitrateKbps(int kbps)
{
    if (kbps <= 0) {
        qWarning() << "[ApplicationManager] Max bit rate refused:" << kbps << "kbps";
        return;
    }
    if (storeIfChanged(m_maxBitrateKbps, kbps))
        emit maxBitrateKbpsChanged();
}

void RecordingSettings::setKeyframeInterval(int seconds)
{
    if (storeIfChanged(m_keyframeInterval, seconds))
        emit keyframeIntervalChanged();
}

void RecordingSettings::setBFrames(int frames)
{
    if (storeIfChanged(m_bFrames, frames))
        emit bFramesChanged();
}

void RecordingSettings::setEncoderProfile(const QString &profile)
{
    if (storeIfChanged(m_encoderProfile, profile))
        emit encoderProfileChanged();
}

void RecordingSettings::setLookaheadEnabled(bool enabled)
{
    if (storeIfChanged(m_lookaheadEnabled, enabled))
        emit lookaheadEnabledChanged();
}

void RecordingSettings::setColorSpace(const QString &space)
{
    if (storeIfChanged(m_colorSpace, space))
        emit colorSpaceChanged();
}

void RecordingSettings::setColorRange(const QString &range)
{
    if (storeIfChanged(m_colorRange, range))
        emit colorRangeChanged();
}

void RecordingSettings::setAudioInCameraFiles(bool enabled)
{
    if (!storeIfChanged(m_audioInCameraFiles, enabled))
        return;
    store("audioInCameraFiles", enabled);
    emit audioInCameraFilesChanged();
}

void RecordingSettings::setProgramRecording(bool enabled)
{
    if (!storeIfChanged(m_programRecording, enabled))
        return;
    store("programRecording", enabled);
    emit programRecordingChanged();
}

void RecordingSettings::setRecordingPath(const QString &path)
{
    if (storeIfChanged(m_recordingPath, path))
        emit recordingPathChanged();
}

RecordingQuality RecordingSettings::takeQuality() const
{
    RecordingQuality q;
    // With advanced quality on, every rate-control field comes from the members. Otherwise only a
    // known preset fills them (lossless as CQP 0, else CBR with the preset's rates), and an
    // unknown quality index leaves RecordingQuality's defaults.
    if (m_advancedQualityEnabled) {
        q.rateControlMode = m_rateControlMode;
        q.targetBitrateKbps = m_targetBitrateKbps;
        q.maxBitrateKbps = m_maxBitrateKbps;
        q.cqpLevel = m_cqpLevel;
        q.keyframeInterval = m_keyframeInterval;
        q.bFrames = m_bFrames;
        q.encoderProfile = m_encoderProfile;
        q.lookahead = m_lookaheadEnabled;
    } else if (const std::optional<QualityPreset> preset = qualityPresetFor(m_qualityIndex)) {
        // the preset's values; the structure fields keep their defaults
        if (preset->lossless) {
            q.rateControlMode = QStringLiteral("CQP");
            q.cqpLevel = 0;
        } else {
            q.rateControlMode = QStringLiteral("CBR");
            q.targetBitrateKbps = preset->targetBitrateKbps;
            q.maxBitrateKbps = preset->maxBitrateKbps;
        }
    }
    // The colour, audio, program and container fields apply in both modes.
    q.colorSpace = m_colorSpace;
    q.colorRange = m_colorRange;
    q.audioInCameraFiles = m_audioInCameraFiles;
    q.programRecording = m_programRecording;
    bool fellBack = false;
    q.container = recordingContainerFor(m_formatIndex, &fellBack);
    // The warning repeats on every call while the stored format cannot be recorded.
    if (fellBack)
        qWarning() << "[ApplicationManager] Recording format" << m_formatIndex
                   << "is not available; the cameras are recorded as MP4";
    return q;
}

void RecordingSettings::applyRecommendedSettings()
{
    // Without a recommendation callback nothing changes.
    if (!m_recommendation)
        return;
    const Recommendation r = m_recommendation();
    setRecordingResolutionIndex(r.resolutionIndex);
    // A negative frame-rate index in the recommendation keeps the current rate.
    if (r.framerateIndex >= 0)
        setRecordingFramerateIndex(r.framerateIndex);
}
