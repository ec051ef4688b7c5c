/*
 * Builds the muxer options shared by the camera-file writers, turns FFmpeg error codes into text,
 * and finalizes a fragmented MP4 or MOV file in place, timing and logging the result. The
 * functions keep no state between calls.
 */
#include "encoding/libav/LibavMuxing.h"

#include "encoding/mp4/Mp4Finalizer.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <chrono>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace LibavMuxing {

AVDictionary *cameraFileOptions(RecordingContainer container, Fragments fragments)
{
    AVDictionary *options = nullptr;
    if (isIsoMediaContainer(container)) {
        // EverySecond leaves out frag_keyframe, so fragments are cut only by frag_duration; the
        // other two modes also cut a fragment at each key frame.
        const char *flags = fragments == Fragments::EverySecond ? "empty_moov+delay_moov+default_base_moof"
                                                                : "frag_keyframe+empty_moov+delay_moov+default_base_moof";
        av_dict_set(&options, "movflags", flags, 0);
        // The limit is in microseconds, so 1000000 is one second; AtKeyFrames gets no limit and
        // cuts at key frames alone.
        if (fragments != Fragments::AtKeyFrames)
            av_dict_set(&options, "frag_duration", "1000000", 0);
    }
    // Matroska's cluster limit is in milliseconds: 1000 is one second.
    if (container == RecordingContainer::Mkv)
        av_dict_set(&options, "cluster_time_limit", "1000", 0);
    // Set for every container, including the MPEG-TS case that gets no other option.
    av_dict_set(&options, "flush_packets", "1", 0);
    return options;
}

QString errorText(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

int64_t finalizeCameraFile(const QString &path, const char *component)
{
    const auto started = std::chrono::steady_clock::now();
    const Mp4::FinalizeResult result = Mp4::finalizeFragmentedFile(QFile::encodeName(path).toStdString());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (!result.ok) {
        qWarning().noquote() << component << "Cannot finalize" << path << "(it stays fragmented):"
                             << QString::fromStdString(result.error);
        return -1;
    }
    qDebug().noquote() << component << "Finalized" << path << "with" << result.samples << "samples in"
                       << result.fragments << "fragments in" << ms.count() << "ms";
    // The size is read after finalization, because the finalized file's size differs from the
    // fragmented one's.
    return QFileInfo(path).size();
}

} // namespace LibavMuxing
