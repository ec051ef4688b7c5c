/*
 * Keeps each channel's camera state in four maps keyed by channel id: running capture sources,
 * remembered assignments, failure texts and audio-to-camera links, beside cached scan results for
 * the interface. setCameraForChannel stops any old source, picks a format through the device layer
 * and opens a fresh CameraCapture, storing it with its assignment only when the open succeeds; a
 * failed open leaves the earlier assignment behind as a stale choice. Assignment writes go through
 * storeAssignment or eraseAssignment, which emit channelRecordAsChanged only on a visible change,
 * and storeAssignment tells the source whether it must decode whole pictures. setTakeRunning
 * freezes the "Record as" choice while a take runs and settles deferred changes when it ends.
 */
#include "app/cameras/CameraAssignments.h"

#include "app/CameraScan.h"
#include "app/cameras/CameraColorRange.h"
#include "app/cameras/CameraFormatChoice.h"
#include "app/cameras/CameraScanLister.h"
#include "app/cameras/RecordAsChoice.h"
#include "capture/CameraCapture.h"
#include "capture/FormatList.h"
#include "platform/StandardLocations.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

// Binds each device operation to CameraCapture's static enumeration and to its per-source open, so
// the default constructor works on the system's real devices.
CameraAssignments::DeviceLayer CameraAssignments::systemDevices()
{
    DeviceLayer layer;
    layer.listDevices = [] { return CameraCapture::enumerateVideoDevices(); };
    layer.listFormats = [](const std::wstring &link) { return CameraCapture::enumerateVideoFormats(link); };
    layer.open = [](CameraCapture &source, const std::wstring &link, const VideoFormatInfo &format) {
        return source.open(link, format);
    };
    return layer;
}

// Delegates to the injecting constructor with the system layer, so both constructors share one
// initialisation path.
CameraAssignments::CameraAssignments(QObject *parent)
    : CameraAssignments(systemDevices(), parent)
{
}

CameraAssignments::CameraAssignments(DeviceLayer devices, QObject *parent)
    : QObject(parent)
    , m_devices(std::move(devices))
{
}

// Stops every source still held; the map's shared pointers are released afterwards with the
// member, so a source someone else still references outlives this object, stopped.
CameraAssignments::~CameraAssignments()
{
    for (auto &entry : m_cameraSources)
        entry.second->stop();
}

void CameraAssignments::setScanResults(const QVariantList &cameras, const QVariantMap &formatsByLink)
{
    // Both caches are compared before anything is replaced, so a rescan that finds the same
    // cameras and formats emits nothing.
    if (cameras == m_cameraListCache && formatsByLink == m_cameraFormatsCache)
        return;
    m_cameraListCache = cameras;
    m_cameraFormatsCache = formatsByLink;
    emit availableCamerasChanged();
}

void CameraAssignments::refreshCameraList()
{
    // Lists through the layer's own operations, so a test layer also drives the rescan;
    // buildCameraScan turns the listing into the same variant shapes the start-up scan hands to
    // setScanResults.
    const CameraScanResult listed = buildCameraScan(listCameras(m_devices.listDevices, m_devices.listFormats));
    setScanResults(listed.cameras, listed.formats);
}

QVariantList CameraAssignments::getCameraFormats(const QString &deviceLink) const
{
    // An unknown link yields an empty list: value() returns an invalid QVariant, whose toList() is
    // empty.
    return m_cameraFormatsCache.value(deviceLink).toList();
}

// Stops and drops only the source; the channel's assignment and failure text are left for the
// caller to handle.
void CameraAssignments::stopSource(int channelId)
{
    auto it = m_cameraSources.find(channelId);
    if (it == m_cameraSources.end())
        return;
    it->second->stop();
    m_cameraSources.erase(it);
}

// Asks the device layer for a fresh listing on every call; a camera not listed now is named after
// the channel, so channel 3 gets "Camera 3".
QString CameraAssignments::deviceName(const QString &link, int channelId) const
{
    const std::wstring wanted = link.toStdWString();
    for (const VideoDeviceInfo &device : m_devices.listDevices())
        if (device.link == wanted)
            return QString::fromStdWString(device.name);
    return QStringLiteral("Camera %1").arg(channelId);
}

// Empty when the device is not listed at this moment; the assignment then carries no bus, and
// reopenCameraForChannel can only find the camera at its path.
QString CameraAssignments::deviceBusInfo(const QString &link) const
{
    const std::wstring wanted = link.toStdWString();
    for (const VideoDeviceInfo &device : m_devices.listDevices())
        if (device.link == wanted)
            return QString::fromStdWString(device.busInfo);
    return {};
}

void CameraAssignments::setCameraForChannel(int channelId, const QString &deviceLink, int width, int height,
                                             float framerate, const QString &colorRange, const QString &formatName)
{
    qDebug() << "[ApplicationManager] Setting camera for channel" << channelId << "to" << deviceLink;
    // The old source is stopped before anything else, so a failed open below leaves the channel
    // with no source at all.
    stopSource(channelId);
    // An empty link only clears the failure; the remembered assignment is not erased here,
    // removeCameraFromChannel does that.
    if (deviceLink.isEmpty()) {
        setFailure(channelId, {});
        qDebug() << "[ApplicationManager] Disabled camera capture for channel" << channelId;
        return;
    }
    auto source = std::make_shared<CameraCapture>();
    const std::wstring link = deviceLink.toStdWString();
    // The format is chosen from what the device lists now; the colour range is set afterwards
    // because it is a request to the device rather than a property of a listed format.
    VideoFormatInfo format = CameraFormatChoice::choose(m_devices.listFormats(link), width, height, framerate, formatName);
    format.range = CameraColorRange::cameraRange(colorRange);
    // On failure the new source goes out of scope unstored, so cameraSourceForChannel returns null
    // for this channel.
    if (const CaptureStart start = m_devices.open(*source, link, format); !start) {
        qWarning() << "[ApplicationManager] Could not open camera" << deviceLink
                   << qUtf8Printable(QStringLiteral("for channel %1:").arg(channelId))
                   << QString::fromStdString(start.failure);
        // The channel shows no video and says why; the earlier choice stays
        // remembered (a stale assignment) for the source dialog to restore.
        emit channelVideoChanged(channelId, false);
        // Stored as "<link>: <reason>", the form cameraFailureForChannel documents.
        setFailure(channelId, QStringLiteral("%1: %2").arg(deviceLink, QString::fromStdString(start.failure)));
        return;
    }
    // A successful open clears any earlier failure before the source becomes visible in the map.
    setFailure(channelId, {});
    m_cameraSources[channelId] = source;
    const QString name = deviceName(deviceLink, channelId);
    // Size, rate and colour range are kept as requested, while the format name is the one actually
    // chosen; recordAs carries over from the previous assignment, or "encode" when the channel had
    // none.
    CameraAssignment chosen{deviceLink, name, width, height, framerate, colorRange, deviceBusInfo(deviceLink),
                            QString::fromStdString(format.formatName), getRecordAsForChannel(channelId)};
    // A raw format cannot keep "camera": outside a take the new assignment switches to "encode" at
    // once; during a take it stays "camera" and setTakeRunning(false) switches it later.
    if (chosen.recordAs == RecordAsChoice::kCamera && !RecordAsChoice::isCompressedFormat(chosen.formatName)) {
        if (m_takeRunning) {
            qWarning().noquote() << QStringLiteral("[Cameras] Channel %1 now gives %2 pictures: it records as Encode "
                                                   "from the next take")
                                        .arg(channelId)
                                        .arg(chosen.formatName.isEmpty() ? QStringLiteral("raw") : chosen.formatName);
        } else {
            chosen.recordAs = RecordAsChoice::kEncode;
            qInfo().noquote() << QStringLiteral("[Cameras] Channel %1 now gives %2 pictures: it records as Encode")
                                     .arg(channelId)
                                     .arg(chosen.formatName.isEmpty() ? QStringLiteral("raw") : chosen.formatName);
        }
    }
    // The source is already in the map at this point, so storeAssignment's applyDecodeNeed reaches
    // the newly opened camera.
    storeAssignment(channelId, std::move(chosen));
    emit channelVideoChanged(channelId, true);
    qDebug() << "[ApplicationManager] Successfully started camera capture for channel" << channelId << ":" << name;
}

// Reuses the existing CameraCapture object rather than making a new one, so anything connected to
// that source keeps receiving frames once it reopens.
CaptureStart CameraAssignments::reopenCameraForChannel(int channelId)
{
    const auto source = m_cameraSources.find(channelId);
    const auto assignment = m_cameraAssignments.find(channelId);
    if (source == m_cameraSources.end() || assignment == m_cameraAssignments.end())
        return CaptureStart::failed("the channel has no camera");
    CameraAssignment &chosen = assignment->second;
    const std::vector<VideoDeviceInfo> devices = m_devices.listDevices();
    const std::wstring path = chosen.link.toStdWString();
    auto found = std::find_if(devices.begin(), devices.end(), [&](const VideoDeviceInfo &d) { return d.link == path; });
    // The fallback runs only when a bus place was recorded and demands both name and bus to match,
    // so two cameras of the same model on different ports are not confused.
    if (found == devices.end() && !chosen.busInfo.isEmpty()) {
        // The same camera on another path: same name, same place on the bus.
        found = std::find_if(devices.begin(), devices.end(), [&](const VideoDeviceInfo &d) {
            return QString::fromStdWString(d.name) == chosen.name && QString::fromStdWString(d.busInfo) == chosen.busInfo;
        });
    }
    if (found == devices.end())
        return CaptureStart::failed("the camera is not connected");
    // Formats are listed at the path where the camera was found, which may differ from the stored
    // link.
    VideoFormatInfo format = CameraFormatChoice::choose(m_devices.listFormats(found->link), chosen.width, chosen.height,
                                                        chosen.framerate, chosen.formatName);
    format.range = CameraColorRange::cameraRange(chosen.colorRange);
    CaptureStart start = m_devices.open(*source->second, found->link, format);
    // A failed open returns before the assignment is touched, so the stored link stays as it was.
    if (!start)
        return start;
    const QString link = QString::fromStdWString(found->link);
    // Only the link follows the camera; the name and bus stay as stored, and no signal is emitted
    // for the move.
    if (link != chosen.link) {
        qInfo().noquote() << QStringLiteral("[Cameras] Channel %1: camera \"%2\" came back at %3 (was %4)")
                                 .arg(channelId)
                                 .arg(chosen.name, link, chosen.link);
        chosen.link = link;
    }
    return start;
}

// Unlike the empty-link case of setCameraForChannel this erases the assignment too, so every
// getter falls back to its default afterwards.
void CameraAssignments::removeCameraFromChannel(int channelId)
{
    stopSource(channelId);
    setFailure(channelId, {});
    eraseAssignment(channelId);
    emit channelVideoChanged(channelId, false);
}

void CameraAssignments::restoreStaleCameraForChannel(int channelId, const QString &deviceLink, int width,
                                                     int height, float framerate, const QString &colorRange,
                                                     const QString &formatName, const QString &recordAs)
{
    stopSource(channelId);
    setFailure(channelId, {});
    if (deviceLink.isEmpty()) {
        eraseAssignment(channelId);
        return;
    }
    // "camera" survives only together with a compressed format; any other recordAs text, or a raw
    // format, is stored as "encode".
    const bool ownFormat = recordAs == RecordAsChoice::kCamera && RecordAsChoice::isCompressedFormat(formatName);
    // Nothing is opened and no channelVideoChanged is emitted; the failure was cleared above, so
    // the channel shows no error for a camera it never tried to open.
    storeAssignment(channelId, CameraAssignment{deviceLink, deviceName(deviceLink, channelId), width, height, framerate,
                                                colorRange, deviceBusInfo(deviceLink), formatName,
                                                ownFormat ? RecordAsChoice::kCamera : RecordAsChoice::kEncode});
}

void CameraAssignments::storeAssignment(int channelId, CameraAssignment assignment)
{
    // The old values are read through the getters, so a channel without an assignment compares as
    // "encode" with an empty format; a first assignment in MJPEG therefore emits, because the
    // format changes from empty.
    const QString recordAs = getRecordAsForChannel(channelId);
    const QString formatName = getCameraFormatNameForChannel(channelId);
    const bool changed = recordAs != assignment.recordAs || formatName != assignment.formatName;
    m_cameraAssignments[channelId] = std::move(assignment);
    // Runs after the map is written, so it reads the new recordAs.
    applyDecodeNeed(channelId);
    if (changed)
        emit channelRecordAsChanged(channelId);
}

void CameraAssignments::applyDecodeNeed(int channelId)
{
    // A channel that records its camera's own pictures needs no whole decoded
    // picture: its views get pictures decoded at the size they show, none
    // while nobody sees it, and an encoder that still wants one decodes it.
    const auto source = m_cameraSources.find(channelId);
    // A stale assignment has no source, so nothing is told here; the decode need is set once
    // setCameraForChannel stores a source before its assignment.
    if (source != m_cameraSources.end() && source->second)
        source->second->setFullPictureNeeded(getRecordAsForChannel(channelId) != RecordAsChoice::kCamera);
}

void CameraAssignments::eraseAssignment(int channelId)
{
    const auto it = m_cameraAssignments.find(channelId);
    if (it == m_cameraAssignments.end())
        return;
    // Compares against what the getters return once the entry is gone ("encode", empty format), so
    // the signal fires only when the visible values change.
    const bool changed = it->second.recordAs != RecordAsChoice::kEncode || !it->second.formatName.isEmpty();
    m_cameraAssignments.erase(it);
    if (changed)
        emit channelRecordAsChanged(channelId);
}

QString CameraAssignments::getCameraLinkForChannel(int channelId) const
{
    auto it = m_cameraAssignments.find(channelId);
    return it == m_cameraAssignments.end() ? QString() : it->second.link;
}

QString CameraAssignments::getCameraNameForChannel(int channelId) const
{
    auto it = m_cameraAssignments.find(channelId);
    return it == m_cameraAssignments.end() ? QString() : it->second.name;
}

int CameraAssignments::getCameraWidthForChannel(int channelId) const
{
    auto it = m_cameraAssignments.find(channelId);
    // The fallbacks here and in the getters below match CameraAssignment's own defaults:
    // 1920x1080, 30 fps, "Default" range, "encode".
    return it == m_cameraAssignments.end() ? 1920 : it->second.width;
}

int CameraAssignments::getCameraHeightForChannel(int channelId) const
{
    auto it = m_cameraAssignments.find(channelId);
    return it == m_cameraAssignments.end() ? 1080 : it->second.height;
}

float CameraAssignments::getCameraFramerateForChannel(int channelId) const
{
    auto it = m_cameraAssignments.find(channelId);
    return it == m_cameraAssignments.end() ? 30.0f : it->second.framerate;
}

QString CameraAssignments::getCameraColorRangeForChannel(int channelId) const
{
    auto it = m_cameraAssignments.find(channelId);
    return it == m_cameraAssignments.end() ? QStringLiteral("Default") : it->second.colorRange;
}

QString CameraAssignments::getCameraFormatNameForChannel(int channelId) const
{
    auto it = m_cameraAssignments.find(channelId);
    return it == m_cameraAssignments.end() ? QString() : it->second.formatName;
}

QString CameraAssignments::getRecordAsForChannel(int channelId) const
{
    auto it = m_cameraAssignments.find(channelId);
    return it == m_cameraAssignments.end() ? RecordAsChoice::kEncode : it->second.recordAs;
}

bool CameraAssignments::setRecordAsForChannel(int channelId, const QString &recordAs)
{
    const auto refuse = [channelId](const QString &why) {
        qWarning().noquote() << QStringLiteral("[Cameras] Channel %1 keeps its \"Record as\" choice: %2").arg(channelId).arg(why);
        return false;
    };
    if (!RecordAsChoice::isValue(recordAs))
        return refuse(QStringLiteral("\"%1\" is not \"encode\" or \"camera\"").arg(recordAs));
    // Because an unassigned channel reads as "encode", asking it for "encode" succeeds without the
    // camera check below.
    if (getRecordAsForChannel(channelId) == recordAs)
        return true;
    const auto it = m_cameraAssignments.find(channelId);
    if (it == m_cameraAssignments.end())
        return refuse(QStringLiteral("the channel has no camera"));
    if (m_takeRunning)
        return refuse(QStringLiteral("it cannot change during a take"));
    // Checked last, so a take in progress is reported before a format that is not compressed.
    if (recordAs == RecordAsChoice::kCamera && !RecordAsChoice::isCompressedFormat(it->second.formatName))
        return refuse(QStringLiteral("the camera's own pictures can be recorded only from an MJPEG or H.264 format, "
                                     "and it gives %1")
                          .arg(it->second.formatName.isEmpty() ? QStringLiteral("raw pictures") : it->second.formatName));
    // Edited on a copy and stored through storeAssignment, so the signal and the source's decode
    // need follow the change.
    CameraAssignment changed = it->second;
    changed.recordAs = recordAs;
    storeAssignment(channelId, std::move(changed));
    qInfo().noquote() << QStringLiteral("[Cameras] Channel %1 records as %2")
                             .arg(channelId)
                             .arg(RecordAsChoice::label(recordAs, getCameraFormatNameForChannel(channelId)));
    return true;
}

QString CameraAssignments::recordAsTagForChannel(int channelId) const
{
    auto it = m_cameraAssignments.find(channelId);
    // Empty for "encode" or no assignment; the compression label comes from the stored format
    // name.
    if (it == m_cameraAssignments.end() || it->second.recordAs != RecordAsChoice::kCamera)
        return {};
    return RecordAsChoice::codecLabel(it->second.formatName);
}

QString CameraAssignments::recordAsLabelForChannel(int channelId) const
{
    return RecordAsChoice::label(getRecordAsForChannel(channelId), getCameraFormatNameForChannel(channelId));
}

QVariantList CameraAssignments::recordAsOptions(const QString &formatName) const
{
    return RecordAsChoice::options(formatName);
}

QList<int> CameraAssignments::channelsRecordingOwnFormat() const
{
    QList<int> channels;
    // std::map iterates in ascending key order, which gives the ascending result; a channel left
    // on "camera" with a raw format during a take is excluded by the format check.
    for (const auto &[channelId, assignment] : m_cameraAssignments)
        if (assignment.recordAs == RecordAsChoice::kCamera && RecordAsChoice::isCompressedFormat(assignment.formatName))
            channels.append(channelId);
    return channels;
}

void CameraAssignments::setTakeRunning(bool running)
{
    if (m_takeRunning == running)
        return;
    m_takeRunning = running;
    // Starting a take only sets the flag; deferred changes are settled when it ends.
    if (running)
        return;
    // A raw format chosen during the take: the choice it kept for the take
    // turns back now.
    for (auto &[channelId, assignment] : m_cameraAssignments) {
        // Only channels still marked "camera" with a raw format are changed, so compressed ones
        // keep their choice.
        if (assignment.recordAs != RecordAsChoice::kCamera || RecordAsChoice::isCompressedFormat(assignment.formatName))
            continue;
        assignment.recordAs = RecordAsChoice::kEncode;
        qInfo().noquote() << QStringLiteral("[Cameras] Channel %1 records as Encode: its camera gives raw pictures").arg(channelId);
        emit channelRecordAsChanged(channelId);
    }
}

bool CameraAssignments::isCameraRunningForChannel(int channelId) const
{
    auto it = m_cameraSources.find(channelId);
    // A channel with only a stale assignment has no source and reads false.
    return it != m_cameraSources.end() && it->second->isRunning();
}

QString CameraAssignments::cameraFailureForChannel(int channelId) const
{
    auto it = m_failures.find(channelId);
    return it == m_failures.end() ? QString() : it->second;
}

void CameraAssignments::setFailure(int channelId, const QString &failure)
{
    if (cameraFailureForChannel(channelId) == failure)
        return;
    // An empty text removes the entry, so the map holds only real failures; the equality check
    // above means the signal fires only on a real change.
    if (failure.isEmpty())
        m_failures.erase(channelId);
    else
        m_failures[channelId] = failure;
    emit channelCameraFailureChanged(channelId, failure);
}

void CameraAssignments::setChannelCameraLink(int channelId, int cameraId)
{
    // An unset channel reads 0, so setting 0 on it stores nothing and emits nothing.
    if (getChannelCameraLink(channelId) == cameraId)
        return;
    m_channelCameraLinks[channelId] = cameraId;
    emit channelCameraLinkChanged(channelId);
}

int CameraAssignments::getChannelCameraLink(int channelId) const
{
    auto it = m_channelCameraLinks.find(channelId);
    return it == m_channelCameraLinks.end() ? 0 : it->second;
}

QByteArray CameraAssignments::buildDevicesInfoDocument(const QStringList &audioDevices) const
{
    QJsonArray videoDevices;
    // Reads the live device listing, not the cached scan, so the document reflects what is
    // attached now.
    for (const VideoDeviceInfo &device : m_devices.listDevices()) {
        QJsonArray formats;
        for (const VideoFormatInfo &f : m_devices.listFormats(device.link)) {
            // A format whose denominator is below 1 is reported as 30 fps instead of asking
            // FormatList::rate.
            const double fps = f.fpsDenominator < 1 ? 30.0 : double(FormatList::rate(f));
            const QString formatName = QString::fromStdString(f.formatName);
            // what "Record as" may take from this format: the camera's own
            // pictures only when they come compressed
            formats.append(QJsonObject{{QStringLiteral("compressed"), RecordAsChoice::isCompressedFormat(formatName)},
                                       {QStringLiteral("formatName"), formatName},
                                       {QStringLiteral("fps"), fps},
                                       {QStringLiteral("height"), f.height},
                                       {QStringLiteral("width"), f.width}});
        }
        videoDevices.append(QJsonObject{{QStringLiteral("formats"), formats},
                                        {QStringLiteral("link"), QString::fromStdWString(device.link)},
                                        {QStringLiteral("name"), QString::fromStdWString(device.name)}});
    }
    const QJsonObject root{{QStringLiteral("audioDevices"), QJsonArray::fromStringList(audioDevices)},
                           {QStringLiteral("videoDevices"), videoDevices}};
    // QJsonObject keeps its keys sorted, which gives the sorted keys the header promises; Compact
    // writes no whitespace.
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void CameraAssignments::saveDevicesInfoFile(const QStringList &audioDevices) const
{
    const QString folder = StandardLocations::deviceInventoryFolder();
    // Creates any missing parent folders; a folder that still cannot be made shows up as the open
    // failure below.
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/devices_info.json"));
    // Truncate replaces the previous inventory instead of appending to it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << QStringLiteral("[Cameras] Cannot write the device inventory %1: %2")
                                    .arg(file.fileName(), file.errorString());
        return;
    }
    file.write(buildDevicesInfoDocument(audioDevices));
    file.close();
}

std::shared_ptr<CameraCapture> CameraAssignments::cameraSourceForChannel(int channelId) const
{
    auto it = m_cameraSources.find(channelId);
    // Returns a copy of the shared pointer, so the caller keeps the source alive even if the
    // channel later drops it.
    return it == m_cameraSources.end() ? nullptr : it->second;
}
