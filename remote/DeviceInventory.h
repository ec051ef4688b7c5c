#pragma once

#include <QByteArray>
#include <QStringList>

namespace DeviceInventory {

// The `link` of every entry of "videoDevices" in a device inventory document
// (as /api/devices serves it); empty for a document that is not one.
QStringList videoLinks(const QByteArray &inventoryJson);

} // namespace DeviceInventory
