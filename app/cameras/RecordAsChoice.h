#pragma once

#include <QString>
#include <QVariantList>

// A channel's "Record as" choice: how its camera becomes its file in a take.
// "encode": the pictures are encoded by the take's encoder (the default, and
// the only choice for a camera that gives raw frames); "camera": the file
// keeps the camera's own compressed pictures (MJPEG or H.264) as delivered.
// The values are the remote control's words; the labels are the interface's.
namespace RecordAsChoice {

inline const QString kEncode = QStringLiteral("encode");
inline const QString kCamera = QStringLiteral("camera");

// "encode" or "camera"; anything else is no choice.
bool isValue(const QString &value);

// A format whose pictures come compressed from the camera: "MJPEG", "H264"
// (also spelled "H.264"). Raw formats ("YUY2", "RGB24"), "Unknown" and an
// empty name are not.
bool isCompressedFormat(const QString &formatName);

// The compression's short name on the tile and in the labels: "MJPEG" or
// "H.264"; empty for a raw format.
QString codecLabel(const QString &formatName);

// "Encode", or "Camera's own (MJPEG)" / "Camera's own (H.264)".
QString label(const QString &value, const QString &formatName);

// The choices a format allows, as maps {"value", "text"}: "Encode" always,
// then "Camera's own (...)" when the format is compressed.
QVariantList options(const QString &formatName);

} // namespace RecordAsChoice
