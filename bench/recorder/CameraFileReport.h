#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <cstdint>

// One camera of a take: what the take counted (an entry of
// RecordingSession::cameraTelemetry) beside what its file says when read back
// through the virtual camera's marks, and every point where the two disagree.
namespace CameraFileReport {

// {"channel", "counted": {delivered, written, repeated, dropped, queued},
//  "file": {frames, repeated, missing, backwards, unreadable, otherCamera,
//  firstCameraFrame, lastCameraFrame}, "agree", "differences": [texts]}.
// file is the camera's recording (width x height); framesWritten is the
// take's length in frames, which every file must have.
QJsonObject compare(const QVariantMap &counted, const QString &file, int width, int height, int64_t framesWritten);

} // namespace CameraFileReport
