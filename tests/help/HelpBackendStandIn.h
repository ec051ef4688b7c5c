#pragma once

#include "TakeStandIn.h"

#include <QObject>
#include <QString>
#include <QStringList>

// AppManager.encoders as the performance monitor uses it.
class HelpEncodersStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString hardwareGpuInfo MEMBER hardwareGpuInfo NOTIFY hardwareInfoChanged)
public:
    // Keeps a reference to the list, not a copy, so the list must outlive this object; inside
    // HelpBackendStandIn that holds because m_calls is declared, and so built, before m_encoders.
    explicit HelpEncodersStandIn(QStringList &calls) : m_calls(calls) {}
    Q_INVOKABLE void runHardwareBenchmark() { m_calls << QStringLiteral("runHardwareBenchmark"); }
    QString hardwareGpuInfo;
signals:
    void hardwareInfoChanged();
private:
    QStringList &m_calls;
};

// AppManager.settings as the performance monitor uses it.
class HelpSettingsStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString activeResolutionName MEMBER activeResolutionName NOTIFY recordingResolutionIndexChanged)
public:
    // The same text reset() restores, so a fresh object and a reset one look alike.
    QString activeResolutionName = QStringLiteral("1920x1080 (FHD)");
signals:
    void recordingResolutionIndexChanged();
};

// The surface the help and performance monitor windows reach on AppManager:
// the manager's own language, manuals and message log; the take's figures
// (AppManager.take); the encoders' GPU text and benchmark
// (AppManager.encoders); the recording resolution (AppManager.settings).
// Every value is settable from the test and every action is recorded in
// `calls`. GUI thread only.
class HelpBackendStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentLanguage READ currentLanguage WRITE setCurrentLanguage NOTIFY currentLanguageChanged)
    Q_PROPERTY(TakeStandIn *take READ takeObject CONSTANT)
    Q_PROPERTY(HelpEncodersStandIn *encoders READ encodersObject CONSTANT)
    Q_PROPERTY(HelpSettingsStandIn *settings READ settingsObject CONSTANT)
    // test controls
    Q_PROPERTY(QString manualEn MEMBER m_manualEn)
    Q_PROPERTY(QString manualSr MEMBER m_manualSr)
    Q_PROPERTY(QStringList logLines MEMBER m_logLines)
    Q_PROPERTY(QStringList calls MEMBER m_calls)

public:
    // Starts the take at 60 fps; reset() passes the same 60.0 to m_take.reset, so both starting
    // points agree.
    HelpBackendStandIn() { m_take.currentFps = 60.0; }

    QString currentLanguage() const { return m_language; }
    void setCurrentLanguage(const QString &language)
    {
        // An unchanged value emits nothing, so setting "EN" while already "EN" triggers no QML
        // re-evaluation.
        if (language == m_language)
            return;
        m_language = language;
        emit currentLanguageChanged();
    }

    Q_INVOKABLE QString getManualContent(const QString &lang)
    {
        m_calls << QStringLiteral("getManualContent %1").arg(lang);
        // The language is upper-cased first, so "sr", "Sr" and "SR" all give the Serbian text; any
        // other value, empty included, gives the English one.
        return lang.toUpper() == QLatin1String("SR") ? m_manualSr : m_manualEn;
    }
    Q_INVOKABLE QString manualFilePath(const QString &lang) const
    {
        // Only builds the path and never checks that the file exists; every language other than SR
        // maps to the EN file name.
        return QStringLiteral("/opt/korvex/GETTING_STARTED_%1.md")
                .arg(lang.toUpper() == QLatin1String("SR") ? QStringLiteral("SR") : QStringLiteral("EN"));
    }
    Q_INVOKABLE void openManualFile(const QString &lang) { m_calls << QStringLiteral("openManualFile %1").arg(lang); }
    Q_INVOKABLE QStringList getRecentLogs() const { return m_logLines; }
    Q_INVOKABLE void clearLogFile()
    {
        m_calls << QStringLiteral("clearLogFile");
        // After this, getRecentLogs() returns an empty list until the test sets logLines again.
        m_logLines.clear();
    }
    Q_INVOKABLE void openLogFile() { m_calls << QStringLiteral("openLogFile"); }

    Q_INVOKABLE void reset()
    {
        m_language = QStringLiteral("EN");
        m_take.reset(60.0);
        m_settings.activeResolutionName = QStringLiteral("1920x1080 (FHD)");
        m_encoders.hardwareGpuInfo.clear();
        m_manualEn.clear();
        m_manualSr.clear();
        m_logLines.clear();
        m_calls.clear();
        // The signals are emitted even when nothing changed, so windows still bound from an
        // earlier test pick up the reset values.
        emit currentLanguageChanged();
        emit m_settings.recordingResolutionIndexChanged();
        emit m_encoders.hardwareInfoChanged();
    }

signals:
    void currentLanguageChanged();

private:
    TakeStandIn *takeObject() { return &m_take; }
    HelpEncodersStandIn *encodersObject() { return &m_encoders; }
    HelpSettingsStandIn *settingsObject() { return &m_settings; }

    QString m_language = QStringLiteral("EN");
    QString m_manualEn;
    QString m_manualSr;
    QStringList m_logLines;
    QStringList m_calls;
    TakeStandIn m_take;
    // Bound to m_calls, which is declared above it and so already built when this member is
    // constructed.
    HelpEncodersStandIn m_encoders{m_calls};
    HelpSettingsStandIn m_settings;
};
