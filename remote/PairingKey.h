#pragma once

#include <QByteArray>
#include <QString>

// The secret a phone must present to use the remote control: 256 random bits
// written in base64url (43 characters), created once and kept in the
// settings store (group "Remote", key "pairingKey"). KORVEX_REMOTE_KEY, when
// it holds a usable key, is the key for that run instead (scripted setups and
// tests); the store is then left as it is until the key is renewed.
// Not thread-safe; the remote control uses it on the GUI thread only.
class PairingKey
{
public:
    static constexpr int minimumLength = 22; // 22 base64url characters carry 128 bits

    // Loads the run's key: the environment's, else the stored one, else a new
    // one that is stored at once.
    void load();
    bool isLoaded() const { return !m_key.isEmpty(); }

    QString value() const { return m_key; }
    bool isFromEnvironment() const { return m_fromEnvironment; }

    // A fresh random key replaces the old one for this run and in the store;
    // links carrying the old key stop working.
    void renew();

    // Whether the presented text is the key; takes the same time wherever the
    // first difference lies.
    bool matches(const QByteArray &presented) const;

    // 256 random bits from the system's generator, base64url without padding.
    static QString generate();
    // At least minimumLength characters, all of A-Z a-z 0-9 '-' '_', so it
    // travels unchanged in a URL, a cookie and a header.
    static bool isUsable(const QString &key);
    static bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

private:
    static QString storedKey();
    static void store(const QString &key);

    QString m_key;
    bool m_fromEnvironment = false;
};
