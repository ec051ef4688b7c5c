#pragma once

#include "encoding/RecordingContainer.h"

#include <QString>

#include <cstdint>
#include <string>

struct AVDictionary;

// What the writers of a take's camera files (LibavEncoder,
// LibavPassthroughWriter) share about their container. Stateless; any thread.
namespace LibavMuxing {

// Where a fragment of an MP4 or MOV file may start.
enum class Fragments {
    AtKeyFrames,         // one fragment per key frame (an encoder's GOP)
    EverySecond,         // about a second each (every picture is a key frame)
    AtKeyFramesOrSecond, // at a key frame, and at the latest after about a second
};

// The muxer options of a camera file, every packet written through as it is
// muxed, so a process that dies mid-take leaves what was muxed: MP4 and MOV
// as a movie box without samples (written with the first fragment, so its
// edit list knows the B-frame delay and presents the first frame at 0)
// followed by self-contained moof/mdat fragments; Matroska with clusters of
// at most a second; MPEG-TS as it is. The caller frees the dictionary.
AVDictionary *cameraFileOptions(RecordingContainer container, Fragments fragments);

// FFmpeg's text for an error code ("No space left on device").
QString errorText(int err);

// Turns a fragmented MP4 or MOV file into a regular one in place
// (Mp4::finalizeFragmentedFile); when that fails the file stays fragmented,
// which still plays. Logs under `component` ("[LibavEncoder]"); the file's
// size after it, or -1 when it stayed fragmented.
int64_t finalizeCameraFile(const QString &path, const char *component);

} // namespace LibavMuxing
