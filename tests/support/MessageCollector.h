#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the text of every message Qt emits (debug, info, warnings) while
// it is alive, for tests that check what the program logged; each message is
// passed on to the handler that was installed before (the test framework's),
// so the test's own output stays complete. One collector at a time.
//
// Threads: messages may come from any thread (encoders, capture threads);
// they are appended under a mutex. Construction and destruction on the test's
// thread.
class MessageCollector
{
public:
    MessageCollector();
    ~MessageCollector();
    MessageCollector(const MessageCollector &) = delete;
    MessageCollector &operator=(const MessageCollector &) = delete;

    QStringList messages() const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text);
    QtMessageHandler m_previous = nullptr;
};
