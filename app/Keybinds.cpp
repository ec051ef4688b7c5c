/*
 * Keeps four key codes, one per source, and turns key presses into 1-based source numbers.
 * sourceForEvent filters out events that are not presses, capture mode and text-entry focus, then
 * looks the key up through sourceForKey. captureAction and captureActionName classify keys pressed
 * while a hotkey is being assigned, for QML.
 */
#include "app/Keybinds.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMetaObject>
#include <QObject>

bool Keybinds::setSourceKey(int sourceIndex, int key)
{
    if (sourceIndex < 0 || sourceIndex >= SourceCount)
        return false;
    // Any value is stored; 0 effectively unbinds the source, since sourceForKey skips it.
    m_keys[static_cast<size_t>(sourceIndex)] = key;
    return true;
}

int Keybinds::sourceKey(int sourceIndex) const
{
    if (sourceIndex < 0 || sourceIndex >= SourceCount)
        return 0;
    return m_keys[static_cast<size_t>(sourceIndex)];
}

QString Keybinds::sourceKeyName(int sourceIndex) const
{
    if (sourceIndex < 0 || sourceIndex >= SourceCount)
        return QString();
    return keyToString(sourceKey(sourceIndex));
}

QString Keybinds::keyToString(int key)
{
    if (key <= 0)
        return QString();
    // Digit keys become their character directly instead of the platform's key text.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(key));
    const QString name = QKeySequence(key).toString(QKeySequence::NativeText);
    if (!name.isEmpty())
        return name;
    return QString::number(key);
}

int Keybinds::sourceForKey(int key) const
{
    for (int i = 0; i < SourceCount; ++i) {
        const int bound = m_keys[static_cast<size_t>(i)];
        // A bound key of 0 never matches, so key 0 always gives 0. With duplicate bindings the
        // lowest source wins: two sources on the same key both resolve to the first one.
        if (bound != 0 && bound == key)
            return i + 1;
    }
    return 0;
}

bool Keybinds::isTextEntry(const QObject *focusObject)
{
    if (!focusObject)
        return false;
    static const char *const textEntryNames[] = {"TextInput", "TextEdit", "LineEdit", "TextField", "SpinBox"};
    const QString className = QString::fromLatin1(focusObject->metaObject()->className());
    for (const char *name : textEntryNames) {
        // A substring test, so any class whose name contains one of these words counts as text
        // entry.
        if (className.contains(QLatin1String(name), Qt::CaseSensitive))
            return true;
    }
    return false;
}

int Keybinds::sourceForEvent(const QEvent *event, const QObject *focusObject, bool capturingKeybind) const
{
    if (!event || event->type() != QEvent::KeyPress)
        return 0;
    if (capturingKeybind)
        return 0;
    if (isTextEntry(focusObject))
        return 0;
    // The KeyPress check above is what makes this cast valid.
    const auto *keyEvent = static_cast<const QKeyEvent *>(event);
    return sourceForKey(keyEvent->key());
}

Keybinds::CaptureAction Keybinds::captureAction(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        return CaptureAction::Cancel;
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Mode_switch: // AltGr on some X11 layouts
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_unknown:
        return CaptureAction::Ignore;
    default:
        // No key code: nothing a hotkey could ever match.
        return key <= 0 ? CaptureAction::Ignore : CaptureAction::Assign;
    }
}

QString Keybinds::captureActionName(CaptureAction action)
{
    switch (action) {
    case CaptureAction::Cancel: return QStringLiteral("cancel");
    case CaptureAction::Ignore: return QStringLiteral("ignore");
    case CaptureAction::Assign: return QStringLiteral("assign");
    }
    // Reached only for a value outside the enum; it falls back to "ignore".
    return QStringLiteral("ignore");
}
