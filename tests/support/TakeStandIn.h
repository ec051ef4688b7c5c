/*
 * Public fields back the QML properties of a recording take, so a test can assign any value and
 * then emit the matching notify signal to make bound QML re-read it. Several properties share one
 * signal: performanceMetricsChanged covers fps, dropped frames, write speed and telemetry, and
 * metricsChanged covers the CPU and RAM texts, so one emit refreshes the whole group. reset() puts
 * back the fields' initial values, except that currentFps takes its argument, and then emits every
 * signal once.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

// The take's QML surface (AppManager.take) with every value settable from a
// test, for the documents that only show the take's state. The notify
// signals are the real take's. GUI thread only.
class TakeStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRecording MEMBER isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isArming MEMBER isArming NOTIFY armingStateChanged)
    Q_PROPERTY(int countdownSeconds MEMBER countdownSeconds NOTIFY countdownSecondsChanged)
    Q_PROPERTY(QString timecode MEMBER timecode NOTIFY timecodeChanged)
    Q_PROPERTY(double currentFps MEMBER currentFps NOTIFY performanceMetricsChanged)
    Q_PROPERTY(int droppedFrames MEMBER droppedFrames NOTIFY performanceMetricsChanged)
    Q_PROPERTY(double diskWriteSpeedMBs MEMBER diskWriteSpeedMBs NOTIFY performanceMetricsChanged)
    Q_PROPERTY(QVariantList cameraTelemetry MEMBER cameraTelemetry NOTIFY performanceMetricsChanged)
    Q_PROPERTY(QString recordingWarning MEMBER recordingWarning NOTIFY recordingWarningChanged)
    Q_PROPERTY(QString cpuUsage MEMBER cpuUsage NOTIFY metricsChanged)
    Q_PROPERTY(QString ramUsage MEMBER ramUsage NOTIFY metricsChanged)

public:
    // Back to an idle take, announcing every value.
    void reset(double fps = 0.0)
    {
        // Assigning a MEMBER field from C++ emits nothing, so the emits below are what make QML
        // bindings see these values.
        isRecording = isArming = false;
        countdownSeconds = 3;
        timecode = QStringLiteral("00:00:00:00");
        currentFps = fps;
        droppedFrames = 0;
        diskWriteSpeedMBs = 0.0;
        cameraTelemetry.clear();
        recordingWarning.clear();
        cpuUsage = QStringLiteral("CPU: 0%");
        ramUsage = QStringLiteral("RAM: 0 MB");
        emit isRecordingChanged();
        emit armingStateChanged();
        emit countdownSecondsChanged();
        emit timecodeChanged();
        // One emit refreshes all four properties bound to this signal.
        emit performanceMetricsChanged();
        emit recordingWarningChanged();
        emit metricsChanged();
    }

    bool isRecording = false;
    bool isArming = false;
    int countdownSeconds = 3;
    QString timecode = QStringLiteral("00:00:00:00");
    double currentFps = 0.0;
    int droppedFrames = 0;
    double diskWriteSpeedMBs = 0.0;
    QVariantList cameraTelemetry;
    QString recordingWarning;
    QString cpuUsage = QStringLiteral("CPU: 0%");
    QString ramUsage = QStringLiteral("RAM: 0 MB");

signals:
    void isRecordingChanged();
    void armingStateChanged();
    void countdownSecondsChanged();
    void timecodeChanged();
    void performanceMetricsChanged();
    void recordingWarningChanged();
    void metricsChanged();
};
