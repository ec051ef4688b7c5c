// Qt Quick Test of the remote control overlay. RemoteServer is a stand-in
// with the server's QML surface (a real QR image of its address), so the
// test never takes the program's port; AppManager only carries the language.
#include "remote/QrCodeImage.h"

#include "WarningGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQuickTest>

// Registered as the AppManager singleton; MEMBER lets QML write currentLanguage, and the generated
// setter emits currentLanguageChanged only when the value changes.
class LanguageStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentLanguage MEMBER m_language NOTIFY currentLanguageChanged)
public:
    QString m_language = QStringLiteral("EN");
signals:
    void currentLanguageChanged();
};

// Registered as the RemoteServer singleton; each invokable command is noted in calls before it
// changes state, so a QML test can check which commands the overlay sent and in what order.
class RemoteServerStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY serverStateChanged)
    Q_PROPERTY(QString serverUrl READ serverUrl NOTIFY serverUrlChanged)
    Q_PROPERTY(int port READ port NOTIFY portChanged)
    Q_PROPERTY(int clientCount MEMBER m_clients NOTIFY clientCountChanged)
    Q_PROPERTY(QString qrCodeDataUrl READ qrCodeDataUrl NOTIFY qrCodeDataUrlChanged)
    Q_PROPERTY(QString pairingUrl READ pairingUrl NOTIFY pairingUrlChanged)
    Q_PROPERTY(QStringList calls MEMBER m_calls NOTIFY callsChanged)
public:
    bool isRunning() const { return m_running; }
    QString serverUrl() const { return m_url; }
    int port() const { return m_port; }
    QString qrCodeDataUrl() const { return m_qr; }
    // Empty until updateAddress has set the address; afterwards the address followed by ?key= and
    // the current key.
    QString pairingUrl() const { return m_url.isEmpty() ? QString() : m_url + QStringLiteral("?key=") + m_key; }

    // The port is stored before updateAddress, which builds the address and the QR image from it.
    Q_INVOKABLE void startServer(int port = 8080)
    {
        note(QStringLiteral("startServer %1").arg(port));
        m_running = true;
        m_port = port;
        emit serverStateChanged();
        updateAddress();
    }
    Q_INVOKABLE void stopServer()
    {
        note(QStringLiteral("stopServer"));
        m_running = false;
        emit serverStateChanged();
    }
    // Stopping leaves the address and QR image in place; starting again goes through startServer
    // with the last port.
    Q_INVOKABLE void toggleServer()
    {
        note(QStringLiteral("toggleServer"));
        if (m_running) {
            m_running = false;
            emit serverStateChanged();
        } else {
            startServer(m_port);
        }
    }
    Q_INVOKABLE void refreshNetworkInfo()
    {
        note(QStringLiteral("refreshNetworkInfo"));
        updateAddress();
    }
    Q_INVOKABLE void renewPairingKey()
    {
        note(QStringLiteral("renewPairingKey"));
        // The counter makes each renewal's key differ from the one before, so the pairing URL and
        // QR image change on every renewal.
        m_key = QStringLiteral("renewedKey%1_abcdefghijklmnopqrstuvwxyz012345").arg(++m_renewals);
        updateAddress();
    }
    // Test helpers
    Q_INVOKABLE void reset()
    {
        m_running = false;
        m_url.clear();
        m_qr.clear();
        m_clients = 0;
        m_calls.clear();
        m_key = QStringLiteral("Gq3xV0-pT9sYw_4LmZ2kR8cN1bH6dF5jA7eU3oI9tXy");
        m_renewals = 0;
        emit pairingUrlChanged();
        emit serverStateChanged();
        emit serverUrlChanged();
        emit qrCodeDataUrlChanged();
        emit clientCountChanged();
        emit callsChanged();
    }

signals:
    void serverStateChanged();
    void serverUrlChanged();
    void portChanged();
    void clientCountChanged();
    void qrCodeDataUrlChanged();
    void pairingUrlChanged();
    void callsChanged();

private:
    // callsChanged follows each append, so a QML binding on calls sees every command.
    void note(const QString &call)
    {
        m_calls << call;
        emit callsChanged();
    }
    void updateAddress()
    {
        m_url = QStringLiteral("http://192.168.1.20:%1/").arg(m_port);
        QImage image;
        QString error;
        // When rendering fails, the previous QR data URL stays.
        if (QrCodeImage::render(pairingUrl(), image, error))
            m_qr = QrCodeImage::pngDataUrl(image);
        emit serverUrlChanged();
        emit qrCodeDataUrlChanged();
        emit pairingUrlChanged();
    }

    bool m_running = false;
    QString m_url;
    int m_port = 8080;
    int m_clients = 0;
    QString m_qr;
    QString m_key;
    int m_renewals = 0;
    QStringList m_calls;
};

class WarningsProbe : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QStringList warnings() const { return guard.warnings(); }
    Q_INVOKABLE void clear() { guard.clear(); }
    WarningGuard guard;
};

class DialogTestSetup : public QObject
{
    Q_OBJECT
public slots:
    // Runs before the QML engine exists, so the style, the application names and both singletons
    // are in place when the tested QML imports the module.
    void applicationAvailable()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        QCoreApplication::setOrganizationName(QStringLiteral("Korvex"));
        QCoreApplication::setApplicationName(QStringLiteral("Korvex"));
        qmlRegisterSingletonInstance("Korvex", 1, 0, "AppManager", &language);
        qmlRegisterSingletonInstance("Korvex", 1, 0, "RemoteServer", &server);
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("warningsProbe"), &probe);
        engine->rootContext()->setContextProperty(QStringLiteral("languageStandIn"), &language);
        // With the variable unset, screenshotDir is an empty string; otherwise the folder is
        // created before QML can write to it.
        const QString dir = qEnvironmentVariable("KORVEX_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            QDir().mkpath(dir);
        engine->rootContext()->setContextProperty(QStringLiteral("screenshotDir"), dir);
    }

private:
    LanguageStandIn language;
    RemoteServerStandIn server;
    WarningsProbe probe;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_remote_dialog, DialogTestSetup)
#include "tst_remote_dialog.moc"
