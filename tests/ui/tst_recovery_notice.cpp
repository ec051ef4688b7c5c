// The main window names the takes the start-up recovered (or could not
// recover), whether the recovery ends before the window is up or after, and
// the message log has a line for each.

#include "UiBackend.h"
#include "app/ApplicationManager.h"
#include "app/recording/TakeJournal.h"
#include "audio/WavWriter.h"
#include "tests/support/MessageCollector.h"

#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// <root>/<session>/Take_01 holding a master WAV whose header the kill left
// stale (or none at all) and a journal that is still recording.
void interruptedTake(const QString &root, const QString &session, bool withWav)
{
    // mkpath creates the root and session folders too, so each call can start from an empty root.
    const QString folder = root + "/" + session + "/Take_01";
    QVERIFY(QDir().mkpath(folder));
    if (withWav) {
        // Header and body together give the file 192000 bytes of audio after the header, which the
        // recovery has to account for.
        const auto header = WavWriter::header(0, 48000, 2);
        QFile wav(folder + "/Master_Audio_Output.wav");
        QVERIFY(wav.open(QIODevice::WriteOnly));
        wav.write(reinterpret_cast<const char *>(header.data()), qint64(header.size()));
        wav.write(QByteArray(48000 * 4, '\1'));
    }
    // With withWav false the journal still names Master_Audio_Output.wav but the file is absent;
    // this is the Rehearsal case, which the test expects to fail with that file name in the
    // message.
    TakeJournalRecord r;
    r.sessionName = session;
    r.takeName = "Take_01";
    r.startLocal = "2026-12-13T09:00:00.000";
    r.startTimecode = "09:00:00:00";
    r.masterWav = "Master_Audio_Output.wav";
    r.cuts = {{1, 0}, {2, 400}};
    r.frames = 30;
    // A failing QVERIFY inside this helper records the failure and returns from the helper only.
    QVERIFY(replaceFileDurably(folder + "/take.json", r.toJson()));
}

} // namespace

class RecoveryNoticeTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Held by pointer so that the collector is installed after prepareApplication() and removed in
    // cleanupTestCase(), which hands the message handler back before the test program tears down.
    std::unique_ptr<MessageCollector> m_log;

    // Returns an empty string when the window, either object, or a visible notice is missing, so a
    // hidden notice fails the contains checks below.
    QString noticeText(QQmlApplicationEngine &engine)
    {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
        const auto find = [window](const char *name) -> QObject * {
            if (!window)
                return nullptr;
            // Items declared in the window may only be reachable under its contentItem, so both
            // trees are searched.
            if (QObject *found = window->findChild<QObject *>(name))
                return found;
            return window->contentItem()->findChild<QObject *>(name);
        };
        QObject *text = find("recordingNoticeText");
        QObject *notice = find("recordingNotice");
        if (!text || !notice || !notice->property("visible").toBool())
            return QString();
        return text->property("text").toString();
    }

private slots:
    void initTestCase()
    {
        // prepareApplication() keeps a static flag and does its set-up only on the first call.
        UiBackend::prepareApplication();
        QVERIFY(m_dir.isValid());
        m_log = std::make_unique<MessageCollector>();
    }

    void cleanupTestCase() { m_log.reset(); }

    void windowNamesTheRecoveredTakes_data()
    {
        QTest::addColumn<bool>("windowFirst");
        QTest::newRow("recovery ends before the window is up") << false;
        QTest::newRow("recovery ends after the window is up") << true;
    }

    void windowNamesTheRecoveredTakes()
    {
        QFETCH(bool, windowFirst);
        // Each data row gets its own root named after its tag, so the second row never sees takes
        // that the first row already recovered.
        const QString root = m_dir.filePath(QTest::currentDataTag());
        interruptedTake(root, "Concert", true);
        interruptedTake(root, "Rehearsal", false);
        ApplicationManager &manager = ApplicationManager::instance();
        manager.recordingSettings().setRecordingPath(root);
        // Cleared here so that the counts below cover this row only; a count of exactly 1 means
        // each take is logged once, not once per window or per row.
        m_log->clear();

        QQmlApplicationEngine engine;
        UiBackend::exposeTo(engine);
        // The spy exists before recovery starts, so a finished signal is not missed whichever
        // order the row picks.
        QSignalSpy finished(&manager.recovery(), &StartupRecovery::finished);
        // windowFirst decides whether the window loads before recovery starts or after it has
        // finished; the notice must name both takes either way.
        if (windowFirst)
            engine.load(QUrl("qrc:/Korvex/ui/qml/Main.qml"));
        manager.recoverInterruptedTakes();
        QVERIFY(finished.wait(60000));
        if (!windowFirst)
            engine.load(QUrl("qrc:/Korvex/ui/qml/Main.qml"));
        QVERIFY(!engine.rootObjects().isEmpty());

        const QString text = noticeText(engine);
        QVERIFY2(text.contains("Recovered take Concert/Take_01"), qPrintable(text));
        QVERIFY2(text.contains("Take Rehearsal/Take_01 could not be recovered: Master_Audio_Output.wav: "),
                 qPrintable(text));
        const QStringList messages = m_log->messages();
        QCOMPARE(messages.filter("[ApplicationManager] Recovered take Concert/Take_01").size(), 1);
        QCOMPARE(messages.filter("[ApplicationManager] Take Rehearsal/Take_01 could not be recovered").size(), 1);
    }
};

QTEST_MAIN(RecoveryNoticeTest)
#include "tst_recovery_notice.moc"
