// Renders the mixer panel offscreen with a few channels showing levels:
//   korvex_mixer_screenshot <file.png> [channel]
// With a channel, that strip's settings popup is open over the panel.
// Exit code 1 when the panel does not load or the picture cannot be written.

#include "MixerTestBackend.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {
// Delegates hang in the item tree, not always among the QObject children.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    // Depth-first, pre-order search through childItems; the first item whose objectName matches
    // wins, and nullptr comes back when no item in the subtree has that name.
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}
} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
        return 2;
    }
    // The style has to be set before the engine loads any QML that uses Qt Quick Controls, or it
    // takes no effect.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    MixerTestManager manager;
    MixerTestChannels channels(manager);
    // The singleton has to be registered before the component is created, so the panel's import of
    // Korvex resolves AppManager to this test manager.
    qmlRegisterSingletonInstance("Korvex", 1, 0, "AppManager", &manager);
    manager.audio().setChannelAudioVolume(1, 0.9f);
    manager.audio().setChannelAudioVolume(3, 0.55f);
    manager.audio().setChannelAudioMute(3, true);
    manager.audio().setChannelAudioSolo(2, true);
    manager.audio().setChannelSeparateAudioEnabled(1, true);
    manager.audio().setChannelGainTrim(1, 4.5f);
    manager.audio().setChannelLowCut(1, true);
    manager.audio().setMasterAudioVolume(1.0f);
    manager.audio().refreshAudioInputDevices();
    manager.audio().showMasterLevels(0.7f, 0.62f);
    manager.audio().setLiveMonitoringEnabled(false);
    // Each strip gets a different level pair, from 0.02 up to 0.95, so the picture shows meters
    // from near silence to near full scale.
    channels.setLevels(1, 0.5, 0.42);
    channels.setLevels(2, 0.9, 0.95);
    channels.setLevels(3, 0.3, 0.3);
    channels.setLevels(4, 0.02, 0.015);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The context property is set before create(), so the panel's bindings find ChannelsModel when
    // they are first evaluated.
    engine.rootContext()->setContextProperty(QStringLiteral("ChannelsModel"), &channels);
    QQuickWindow window;
    window.resize(660, 460);
    window.setColor(Qt::black);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Korvex/ui/qml/Components/AudioMixerPanel.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto *panel = qobject_cast<QQuickItem *>(object.get());
    if (!panel) {
        std::fprintf(stderr, "AudioMixerPanel did not load: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    // The panel is parented into the window and sized to the same 660x460, so it fills the whole
    // grabbed picture.
    panel->setParentItem(window.contentItem());
    panel->setSize(QSizeF(660, 460));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    if (argc >= 3) {
        // The argument is appended to the name, so "2" looks for "channelStrip2"; a missing strip,
        // or one without a settings object, ends with exit code 1.
        const QString name = QStringLiteral("channelStrip") + QString::fromLocal8Bit(argv[2]);
        QQuickItem *strip = findItem(panel, name);
        QObject *settings = strip ? strip->property("settings").value<QObject *>() : nullptr;
        if (!settings) {
            std::fprintf(stderr, "no strip %s\n", qPrintable(name));
            return 1;
        }
        QMetaObject::invokeMethod(settings, "open");
    }
    // The pause lets the popup and the meters render before the window is grabbed.
    QTest::qWait(300);
    const QImage image = window.grabWindow();
    if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s %dx%d\n", argv[1], image.width(), image.height());
    return 0;
}
