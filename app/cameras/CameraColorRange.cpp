/*
 * Turns the source dialog's colour range text into the range a camera is asked for and the range
 * its file is encoded in; only the two exact texts select a range, anything else means the device
 * default.
 */
#include "app/cameras/CameraColorRange.h"

namespace CameraColorRange {

CameraRange cameraRange(const QString &choice)
{
    if (choice == QLatin1String("Full (0-255 PC)"))
        return CameraRange::Full;
    if (choice == QLatin1String("Partial (16-235 TV)"))
        return CameraRange::Limited;
    return CameraRange::DeviceDefault;
}

QString encoderRange(const QString &choice, const QString &recordingRange)
{
    switch (cameraRange(choice)) {
    case CameraRange::Full: return QStringLiteral("Full (0-255)");
    case CameraRange::Limited: return QStringLiteral("Limited (16-235)");
    case CameraRange::DeviceDefault: break;
    }
    return recordingRange;
}

} // namespace CameraColorRange
