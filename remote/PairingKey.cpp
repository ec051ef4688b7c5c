/*
 * Holds the pairing key for one run. load takes the key from the environment, else from the
 * settings store, else generates a new one and stores it. renew replaces the key both in memory
 * and in the store. matches compares presented bytes with the key without stopping at the first
 * difference. isUsable keeps every accepted key to URL-, cookie- and header-safe characters.
 */
#include "remote/PairingKey.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QSettings>

#include <algorithm>
#include <array>

namespace {

const char kEnvironmentKey[] = "KORVEX_REMOTE_KEY";

QSettings settingsStore()
{
    // Reads and writes use the same organisation and application names, so a stored key is found
    // on the next run.
    return QSettings(QStringLiteral("Korvex"), QStringLiteral("Korvex"));
}

} // namespace

QString PairingKey::generate()
{
    std::array<quint32, 8> words{};
    // Eight 32-bit words give 32 bytes, 256 bits; base64url without padding writes them as 43
    // characters, so a generated key always passes isUsable.
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof(words)));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool PairingKey::isUsable(const QString &key)
{
    if (key.size() < minimumLength)
        return false;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool PairingKey::constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // Every byte of the longer text is visited; a length difference counts
    // as a difference without ending the loop early.
    const qsizetype length = std::max(a.size(), b.size());
    // "abc" against "abcd" starts at 1, runs four steps and compares the missing byte as 0, so the
    // result is unequal without an early exit.
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a.at(i)) : 0u;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b.at(i)) : 0u;
        difference |= unsigned(x ^ y);
    }
    return difference == 0;
}

QString PairingKey::storedKey()
{
    QSettings settings = settingsStore();
    return settings.value(QStringLiteral("Remote/pairingKey")).toString();
}

void PairingKey::store(const QString &key)
{
    QSettings settings = settingsStore();
    settings.setValue(QStringLiteral("Remote/pairingKey"), key);
    settings.sync();
    // On failure the key stays in m_key, so links work until the program exits.
    if (settings.status() != QSettings::NoError)
        qWarning() << "[RemoteControlServer] Could not store the pairing key in" << settings.fileName()
                   << "- it is valid for this run only";
}

void PairingKey::load()
{
    if (qEnvironmentVariableIsSet(kEnvironmentKey)) {
        const QString fromEnvironment = qEnvironmentVariable(kEnvironmentKey);
        // An unusable environment value is logged and ignored; the stored key is used instead.
        if (isUsable(fromEnvironment)) {
            m_key = fromEnvironment;
            m_fromEnvironment = true;
            return;
        }
        qWarning() << "[RemoteControlServer] KORVEX_REMOTE_KEY is not a usable pairing key (at least"
                   << minimumLength << "characters of A-Z a-z 0-9 - _), using the stored key";
    }
    // Reset because load may run again after a run that used the environment.
    m_fromEnvironment = false;
    const QString stored = storedKey();
    if (isUsable(stored)) {
        m_key = stored;
        return;
    }
    // A missing or unusable stored value is replaced by a fresh key and stored at once.
    m_key = generate();
    store(m_key);
}

void PairingKey::renew()
{
    m_key = generate();
    // After renewing, the stored key is the one in use, even if the run started from the
    // environment.
    m_fromEnvironment = false;
    store(m_key);
}

bool PairingKey::matches(const QByteArray &presented) const
{
    // An empty key or empty input never matches, so an unloaded key admits nothing.
    if (m_key.isEmpty() || presented.isEmpty())
        return false;
    return constantTimeEquals(presented, m_key.toLatin1());
}
