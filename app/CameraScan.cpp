/*
 * Turns the device layer's camera list into the variant maps the GUI binds to, and guards the
 * listing done on the worker thread. scanCameras calls the lister once and hands its devices to
 * buildCameraScan, which adds one name/link map per device and a list of format maps keyed by that
 * device's link.
 */
#include "app/CameraScan.h"

#include <QDebug>

CameraScanResult buildCameraScan(const std::vector<CameraScanDevice> &devices)
{
    CameraScanResult result;
    for (const CameraScanDevice &device : devices) {
        result.cameras.append(QVariantMap{{QStringLiteral("name"), device.name},
                                          {QStringLiteral("link"), device.link}});
        QVariantList formats;
        for (const CameraScanFormat &format : device.formats) {
            // A denominator of 0 or less gives 30 fps instead of a division by zero; 30000/1001
            // gives about 29.97.
            const double fps = format.fpsDenominator < 1
                ? 30.0
                : static_cast<double>(format.fpsNumerator) / format.fpsDenominator;
            formats.append(QVariantMap{{QStringLiteral("width"), format.width},
                                       {QStringLiteral("height"), format.height},
                                       {QStringLiteral("fps"), fps},
                                       {QStringLiteral("formatName"), format.formatName}});
        }
        result.formats.insert(device.link, formats);
    }
    return result;
}

CameraScanResult scanCameras(const CameraLister &lister)
{
    // An empty std::function would throw std::bad_function_call when called, so it is checked
    // before the call.
    if (!lister)
        return {};
    // A lister that throws must not take the process down.
    try {
        return buildCameraScan(lister());
    } catch (...) {
        qWarning() << "[ApplicationManager] Camera scan failed; continuing without cameras";
        return {};
    }
}
