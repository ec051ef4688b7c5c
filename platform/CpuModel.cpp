#include "platform/CpuModel.h"

#include <QFile>
#include <QList>
#include <QSysInfo>

namespace CpuModel {

QString fromCpuInfo(const QByteArray &cpuinfo)
{
    // Keys in the order they are preferred; x86 names every core the same.
    static const char *const kKeys[] = {"model name", "Hardware", "Processor"};
    for (const char *key : kKeys) {
        for (const QByteArray &line : cpuinfo.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon < 0 || line.left(colon).trimmed() != key)
                continue;
            const QString value = QString::fromUtf8(line.mid(colon + 1)).simplified();
            if (!value.isEmpty())
                return value;
        }
    }
    return {};
}

QString current()
{
    QFile file(QStringLiteral("/proc/cpuinfo"));
    // /proc files report a size of 0: read until the end.
    const QString model = file.open(QIODevice::ReadOnly) ? fromCpuInfo(file.readAll()) : QString();
    return model.isEmpty() ? QSysInfo::currentCpuArchitecture() : model;
}

} // namespace CpuModel
