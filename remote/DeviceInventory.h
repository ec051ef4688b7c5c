#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace DeviceInventory {

// The `link` of every entry of "videoDevices" in a device inventory document
// (as /api/devices serves it); empty for a document that is not one.
QStringList videoLinks(const QByteArray &inventoryJson);

// Whether the camera at `link` lists a format named `formatName` and, if so,
// whether that format's pictures come compressed (its "compressed" flag; a
// format without the flag is raw). Nothing when the camera or the format is
// not listed.
std::optional<bool> formatIsCompressed(const QByteArray &inventoryJson, const QString &link, const QString &formatName);

} // namespace DeviceInventory
