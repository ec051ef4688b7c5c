#pragma once

#include "app/recording/TakeRecovery.h"
#include "platform/WorkerResult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <thread>

// The start-up's look for takes a crash left incomplete under the recording
// folder: TakeRecovery runs on a worker thread (finalizing camera files reads
// them whole), then every recovered take, and every take that could not be
// recovered with its reason, becomes a notice for the operator and a log line.
// QML reaches it as AppManager.recovery.
//
// Threads: start(), the properties, the signal and the destructor belong to
// the GUI thread. The worker thread (one per start(), joined before the next
// one and by the destructor) runs TakeRecovery and touches no member but the
// WorkerResult it posts the outcomes to, which the GUI thread collects on its
// own timer.
class StartupRecovery : public QObject
{
    Q_OBJECT
    // Every notice of the last run, oldest first.
    Q_PROPERTY(QStringList notices READ notices NOTIFY noticesChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    // manifestFolder empty: the per-user application data folder.
    explicit StartupRecovery(QString manifestFolder = QString(), QObject *parent = nullptr);
    ~StartupRecovery() override;

    // Looks for incomplete takes under recordingFolder; a run still under
    // way is finished first.
    void start(const QString &recordingFolder);

    QStringList notices() const { return m_notices; }
    bool isRunning() const { return m_result.isExpecting(); }
    // The last run's outcomes (empty while it runs).
    QList<TakeRecoveryOutcome> outcomes() const { return m_outcomes; }

signals:
    // One per take the run found, in the order they were recovered.
    void takeRecoveryNotice(const QString &message);
    void noticesChanged();
    void runningChanged();
    // The run is over (also when it found nothing).
    void finished();

private:
    void deliver(QList<TakeRecoveryOutcome> outcomes);
    void join();

    const QString m_manifestFolder;
    std::thread m_worker;
    WorkerResult<QList<TakeRecoveryOutcome>> m_result{
        [this](QList<TakeRecoveryOutcome> outcomes) { deliver(std::move(outcomes)); }};
    QList<TakeRecoveryOutcome> m_outcomes;
    QStringList m_notices;
};
