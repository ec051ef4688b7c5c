/*
 * Builds the newest take's manifest as compact JSON and writes it into a folder through QSaveFile,
 * so an earlier manifest is replaced only once the new file is complete.
 */
#include "export/TakeManifest.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

QByteArray TakeManifest::toJson() const
{
    // QJsonObject keeps its keys sorted, which gives the alphabetical order.
    QJsonObject object;
    object.insert(QStringLiteral("recording_path"), recordingPath);
    object.insert(QStringLiteral("take_name"), takeName);
    object.insert(QStringLiteral("timestamp"), static_cast<qint64>(timestamp));
    object.insert(QStringLiteral("xml_davinci_path"), xmlDavinciPath);
    // The three optional keys are left out entirely, not written empty, when their values are
    // empty.
    if (!edlPaths.isEmpty())
        object.insert(QStringLiteral("edl_paths"), QJsonArray::fromStringList(edlPaths));
    if (!otioPath.isEmpty())
        object.insert(QStringLiteral("otio_path"), otioPath);
    if (!programPath.isEmpty())
        object.insert(QStringLiteral("program_path"), programPath);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool writeTakeManifest(const QString &folder, const TakeManifest &manifest)
{
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile file(folder + QLatin1Char('/') + takeManifestFileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray json = manifest.toJson();
    // A short write discards the temporary file and leaves any earlier manifest as it was.
    if (file.write(json) != json.size()) {
        file.cancelWriting();
        return false;
    }
    // commit() moves the finished temporary file over the target and reports whether that worked.
    return file.commit();
}
