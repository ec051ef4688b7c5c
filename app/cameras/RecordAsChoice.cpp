/*
 * Maps a camera format name to a compression label, and from that label builds the Record as
 * values, labels and option lists. codecLabel's name table alone decides what counts as
 * compressed.
 */
#include "app/cameras/RecordAsChoice.h"

#include <QVariantMap>

namespace RecordAsChoice {

bool isValue(const QString &value)
{
    return value == kEncode || value == kCamera;
}

QString codecLabel(const QString &formatName)
{
    if (formatName == QLatin1String("MJPEG"))
        return QStringLiteral("MJPEG");
    if (formatName == QLatin1String("H264") || formatName == QLatin1String("H.264"))
        return QStringLiteral("H.264");
    return {};
}

bool isCompressedFormat(const QString &formatName)
{
    return !codecLabel(formatName).isEmpty();
}

QString label(const QString &value, const QString &formatName)
{
    // The camera label needs both the camera value and a compressed format; a camera choice on a
    // raw format gets Encode's label.
    if (value == kCamera && isCompressedFormat(formatName))
        return QStringLiteral("Camera's own (%1)").arg(codecLabel(formatName));
    return QStringLiteral("Encode");
}

QVariantList options(const QString &formatName)
{
    QVariantList list{QVariantMap{{QStringLiteral("value"), kEncode}, {QStringLiteral("text"), label(kEncode, formatName)}}};
    if (isCompressedFormat(formatName))
        list.append(QVariantMap{{QStringLiteral("value"), kCamera}, {QStringLiteral("text"), label(kCamera, formatName)}});
    return list;
}

} // namespace RecordAsChoice
