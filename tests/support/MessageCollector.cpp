/*
 * While an instance lives, every Qt message's text is added to one process-wide list, and each
 * message is also passed on to the handler installed before it.
 */
#include "MessageCollector.h"

#include <mutex>

namespace {
std::mutex g_lock;
QStringList g_messages;
QtMessageHandler g_passOn = nullptr;
} // namespace

MessageCollector::MessageCollector()
{
    {
        std::lock_guard lock(g_lock);
        g_messages.clear();
    }
    // A message arriving before g_passOn is set is collected but not passed on.
    m_previous = qInstallMessageHandler(&MessageCollector::handler);
    std::lock_guard lock(g_lock);
    g_passOn = m_previous;
}

MessageCollector::~MessageCollector()
{
    qInstallMessageHandler(m_previous);
    std::lock_guard lock(g_lock);
    g_passOn = nullptr;
}

QStringList MessageCollector::messages() const
{
    std::lock_guard lock(g_lock);
    return g_messages;
}

void MessageCollector::clear()
{
    std::lock_guard lock(g_lock);
    g_messages.clear();
}

void MessageCollector::handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    QtMessageHandler passOn = nullptr;
    {
        std::lock_guard lock(g_lock);
        g_messages.append(text);
        passOn = g_passOn;
    }
    // The previous handler is called outside the lock, so its work does not block other threads'
    // messages.
    if (passOn)
        passOn(type, context, text);
}
