#pragma once

#include <QSize>
#include <QString>

// The picture size of a video file's first video stream, as its container
// states it; an invalid size when the file cannot be read or has no video.
// Reads only the container's header. Any thread.
QSize videoFileSize(const QString &path);
