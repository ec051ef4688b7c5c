#include "remote/DeviceInventory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace DeviceInventory {

QStringList videoLinks(const QByteArray &inventoryJson)
{
    QStringList links;
    const QJsonDocument doc = QJsonDocument::fromJson(inventoryJson);
    for (const QJsonValue &device : doc.object().value(QStringLiteral("videoDevices")).toArray()) {
        const QJsonValue link = device.toObject().value(QStringLiteral("link"));
        if (link.isString() && !link.toString().isEmpty())
            links << link.toString();
    }
    return links;
}

} // namespace DeviceInventory
