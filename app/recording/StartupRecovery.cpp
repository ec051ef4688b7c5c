/*
 * Runs the start-up recovery of incomplete takes off the GUI thread and hands its outcomes back
 * there. start() joins any earlier worker, arms the WorkerResult and launches a thread that posts
 * TakeRecovery's outcomes to it. deliver() runs with those outcomes on the GUI thread, joins the
 * worker, turns each outcome into a notice and emits the signals.
 */
#include "app/recording/StartupRecovery.h"

#include "platform/StandardLocations.h"

StartupRecovery::StartupRecovery(QString manifestFolder, QObject *parent)
    : QObject(parent), m_manifestFolder(std::move(manifestFolder))
{
}

StartupRecovery::~StartupRecovery()
{
    join();
}

void StartupRecovery::join()
{
    if (m_worker.joinable())
        m_worker.join();
}

void StartupRecovery::start(const QString &recordingFolder)
{
    // Assigning a new thread to a still joinable m_worker would terminate the program, so the
    // earlier run is finished first.
    join();
    m_outcomes.clear();
    // isRunning() reads this expectation, so it is armed before runningChanged is emitted and
    // before the worker can post.
    m_result.expect();
    emit runningChanged();
    // The manifest's folder is looked up here: the worker makes no Qt call
    // that reads the application's names.
    const QString manifest = m_manifestFolder.isEmpty() ? StandardLocations::applicationDataFolder() : m_manifestFolder;
    m_worker = std::thread([this, folder = recordingFolder, manifest] {
        const TakeRecovery recovery(manifest);
        m_result.post(recovery.recoverAll(folder));
    });
}

void StartupRecovery::deliver(QList<TakeRecoveryOutcome> outcomes)
{
    // Posting is the worker's last step, so this join waits at most for its thread to return.
    join();
    m_outcomes = std::move(outcomes);
    QStringList notices;
    for (const TakeRecoveryOutcome &outcome : m_outcomes)
        notices << outcome.notice();
    m_notices = notices;
    emit runningChanged();
    emit noticesChanged();
    for (const QString &notice : notices)
        emit takeRecoveryNotice(notice);
    emit finished();
}
