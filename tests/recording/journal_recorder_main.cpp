// A recorder that runs one take through the application manager with two
// virtual test cameras and switches the program source every 30 frames of
// the take, as an operator would (the manager's setter: the path of a tile
// click, a hotkey and /api/switch), until it is killed. What it leaves
// behind is what a crashed program leaves.
#include "app/ApplicationManager.h"
#include "app/InputChannelsModel.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: korvex_journal_recorder RECORDING_FOLDER\n");
        return 2;
    }
    qputenv("KORVEX_TEST_CAMERAS", "2");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ApplicationManager &manager = ApplicationManager::instance();
    InputChannelsModel model;
    manager.setChannelsModel(&model);
    manager.recordingSettings().setRecordingPath(QString::fromLocal8Bit(argv[1]));
    manager.recordingSettings().setRecordingResolutionIndex(4); // 640x480, the test cameras' own size
    manager.setActiveSessionName(QStringLiteral("Crash"));
    for (int channel = 1; channel <= 2; ++channel)
        manager.cameraAssignments().setCameraForChannel(channel, QStringLiteral("korvex-test://%1").arg(channel), 640,
                                                        480, 30.0f);
    manager.setActiveSourceId(1);
    if (!manager.take().startRecording())
        return 1;
    std::printf("RECORDING %s\n", qPrintable(manager.take().takeFolder()));
    std::fflush(stdout);

    int64_t nextCut = 30;
    QTimer switcher;
    QObject::connect(&switcher, &QTimer::timeout, [&] {
        if (manager.take().framesWritten() < nextCut)
            return;
        manager.setActiveSourceId(manager.activeSourceId() == 1 ? 2 : 1);
        nextCut += 30;
    });
    switcher.start(10);
    return app.exec();
}
