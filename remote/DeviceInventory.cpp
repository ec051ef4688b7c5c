/*
 * Reads a device inventory JSON document by walking its "videoDevices" array. videoLinks collects
 * each entry's non-empty string "link". formatIsCompressed finds the first entry with a given link
 * and reports whether any of its formats under a given name is flagged "compressed". A document
 * that fails to parse gives an empty array, so both functions then return empty or nothing.
 */
#include "remote/DeviceInventory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace DeviceInventory {

namespace {

QJsonArray videoDevices(const QByteArray &inventoryJson)
{
    // Text that does not parse, or a top-level array, gives an empty object here and so an empty
    // array.
    return QJsonDocument::fromJson(inventoryJson).object().value(QStringLiteral("videoDevices")).toArray();
}

} // namespace

QStringList videoLinks(const QByteArray &inventoryJson)
{
    QStringList links;
    for (const QJsonValue &device : videoDevices(inventoryJson)) {
        const QJsonValue link = device.toObject().value(QStringLiteral("link"));
        if (link.isString() && !link.toString().isEmpty())
            links << link.toString();
    }
    return links;
}

std::optional<bool> formatIsCompressed(const QByteArray &inventoryJson, const QString &link, const QString &formatName)
{
    // An empty name answers nothing, even for a listed camera.
    if (formatName.isEmpty())
        return std::nullopt;
    for (const QJsonValue &device : videoDevices(inventoryJson)) {
        const QJsonObject entry = device.toObject();
        // Only the first entry with this link is examined; a later duplicate entry is never
        // reached.
        if (entry.value(QStringLiteral("link")).toString() != link)
            continue;
        std::optional<bool> found;
        for (const QJsonValue &format : entry.value(QStringLiteral("formats")).toArray()) {
            const QJsonObject f = format.toObject();
            if (f.value(QStringLiteral("formatName")).toString() != formatName)
                continue;
            // Ors every same-named format, so two "MJPEG" entries, one raw and one compressed,
            // give true; a missing flag counts as false.
            found = found.value_or(false) || f.value(QStringLiteral("compressed")).toBool(false);
        }
        // A listed camera without the named format still returns nothing here, because found was
        // never set.
        return found;
    }
    return std::nullopt;
}

} // namespace DeviceInventory
