/*
 * Opens a file with libavformat and, without probing its streams further, returns the width and
 * height of the first video stream whose parameters give both as positive; otherwise it returns an
 * invalid size.
 */
#include "encoding/libav/VideoFileSize.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
}

QSize videoFileSize(const QString &path)
{
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return {};
    QSize size;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters *par = format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && par->width > 0 && par->height > 0) {
            size = QSize(par->width, par->height);
            break;
        }
    }
    // Reached only after a successful open, so the context is always closed and freed.
    avformat_close_input(&format);
    return size;
}
