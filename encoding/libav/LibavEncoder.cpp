#include "encoding/libav/LibavEncoder.h"

#include "encoding/EncoderFeatures.h"
#include "encoding/FrameRate.h"
#include "encoding/libav/LibavAudioTrack.h"
#include "encoding/libav/LibavColor.h"
#include "encoding/libav/LibavMuxing.h"
#include "encoding/libav/LibavPictureDecoder.h"

#include <QDebug>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// How long stop keeps encoding what is still queued before it gives up.
constexpr auto kDrainLimit = std::chrono::seconds(5);
// Program audio waiting for the worker, in seconds: beyond it the audio is
// counted lost and its place kept as silence.
constexpr int kAudioQueueSeconds = 10;
// The newest second of audio waits unencoded while the video has not reached
// it, so audio the take's end cuts off is still in hand at stop.
constexpr int kAudioHoldBackSeconds = 1;

QString avError(int err)
{
    return LibavMuxing::errorText(err);
}

bool hasPixelFormat(const AVCodec *codec, AVPixelFormat fmt)
{
    if (!codec->pix_fmts)
        return false;
    for (const AVPixelFormat *p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p) {
        if (*p == fmt)
            return true;
    }
    return false;
}

} // namespace

struct LibavEncoder::Impl
{
    EncoderSettings settings;
    std::string encoderName;
    EncoderFeatures features;
    int capacity = 30;
    bool running = false;
    bool stopped = false;
    bool quiet = false;
    bool finalizeAtStop = true;

    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVBufferRef *hwDevice = nullptr;
    AVBufferRef *hwFrames = nullptr;
    AVFrame *yuv = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *sws = nullptr;
    AVPixelFormat swFormat = AV_PIX_FMT_YUV420P;
    ColorTags tags;
    int scaledFromWidth = 0;
    int scaledFromHeight = 0;
    int64_t lastIndex = -1;
    // The picture yuv holds: the serial of the camera frame it came from.
    uint64_t convertedSerial = 0;
    bool hasPicture = false;
    // Pictures of a camera that delivers compressed pictures only (the
    // worker's): its decoder and the scaler from the decoded picture.
    std::unique_ptr<LibavPictureDecoder> decoder;
    SwsContext *decodedSws = nullptr;
    AVPixelFormat decodedFrom = AV_PIX_FMT_NONE;
    int decodedWidth = 0;
    int decodedHeight = 0;
    // headerMutex guards headerWritten, headerFailed and the muxer until the
    // header is written: the owning thread may write it (setStartTimecode)
    // while the worker waits for its first frame.
    std::mutex headerMutex;
    bool headerWritten = false;
    bool headerFailed = false;

    std::thread worker;
    std::mutex queueMutex;
    std::condition_variable queueReady;
    std::deque<VideoFrame> queue;
    bool stopRequested = false;
    bool abandonRequested = false;
    std::chrono::steady_clock::time_point drainDeadline;

    std::atomic<int> requestedKbps{0};
    std::atomic<int64_t> framesQueued{0};
    std::atomic<int64_t> framesEncoded{0};
    std::atomic<int64_t> framesDropped{0};
    std::atomic<int64_t> framesRepeated{0};
    std::atomic<int64_t> queueDepth{0};
    std::atomic<int64_t> bytesWritten{0};
    mutable std::mutex errorMutex;
    std::string firstWriteError;

    // The program audio stream (null without one). The queue mutex guards
    // audioQueue and audioQueuedFrames; the track is the worker's.
    struct AudioChunk
    {
        std::vector<float> samples;
        int64_t silentFrames = 0; // not samples: audio lost on its way, silent in the file
    };
    std::unique_ptr<LibavAudioTrack> audio;
    std::deque<AudioChunk> audioQueue;
    int64_t audioQueuedFrames = 0;
    int64_t audioCapacity = 0;

    ~Impl() { release(); }

    // Keeps the first write error (a full disk, an I/O error) for the take,
    // which stops on it; the worker goes on so the file is completed as far
    // as the disk allows.
    void noteWriteError(int err, const char *what)
    {
        if (format && format->pb && format->pb->error < 0)
            err = format->pb->error;
        const std::string text =
            std::string(what) + ": " + (err < 0 ? avError(err).toStdString() : std::string("the muxer failed"));
        std::lock_guard lock(errorMutex);
        if (!firstWriteError.empty())
            return;
        firstWriteError = text;
        qWarning().noquote() << QStringLiteral("[LibavEncoder] Cannot write %1 (%2)")
                                    .arg(QString::fromStdWString(settings.outputPath), QString::fromStdString(text));
    }

    // Ends the worker: it drains the queue (within the drain limit) and
    // closes the file, or, abandoned, stops at once and leaves the file as
    // it stands.
    void finish(bool abandonQueue)
    {
        if (!running)
            return;
        {
            std::lock_guard lock(queueMutex);
            stopRequested = true;
            abandonRequested = abandonQueue;
            drainDeadline = std::chrono::steady_clock::now() + kDrainLimit;
        }
        queueReady.notify_one();
        if (worker.joinable())
            worker.join();
        running = false;
        stopped = true;
        release();
    }

    void release()
    {
        sws_freeContext(sws);
        sws = nullptr;
        sws_freeContext(decodedSws);
        decodedSws = nullptr;
        decoder.reset();
        av_frame_free(&yuv);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (audio)
            audio->release();
        av_buffer_unref(&hwFrames);
        av_buffer_unref(&hwDevice);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
    }

    bool fail(const char *what, int err = 0)
    {
        if (quiet)
            qDebug().noquote() << "[LibavEncoder]" << what << QString::fromStdWString(settings.outputPath)
                               << (err ? avError(err) : QString());
        else
            qWarning().noquote() << "[LibavEncoder]" << what << QString::fromStdWString(settings.outputPath)
                             << (err ? avError(err) : QString());
        release();
        return false;
    }

    void applyRateControl(AVDictionary **opts)
    {
        const int64_t target = int64_t(std::max(1, settings.targetBitrateKbps)) * 1000;
        const int64_t peak = std::max<int64_t>(target, int64_t(settings.maxBitrateKbps) * 1000);
        // QP 0 ("Lossless"): libx264 would write High 4:4:4 Predictive, which
        // the common editors do not decode, so H.264 records at QP 1 in High
        // (4:2:0), next to lossless; libx265 encodes truly losslessly and
        // stays in Main, which they do decode.
        const int level = std::clamp(settings.cqpLevel, 0, 51);
        const bool x264 = encoderName == "libx264";
        const bool x265 = encoderName == "libx265";
        const std::string qp = std::to_string(level == 0 && !x265 ? 1 : level);
        const bool nvenc = encoderName.find("_nvenc") != std::string::npos;
        const bool vaapi = encoderName.find("_vaapi") != std::string::npos;
        std::string x265Params = "log-level=error";
        switch (settings.rateControl) {
        case 2: // constant QP
            if (x264 || vaapi || nvenc)
                av_dict_set(opts, "qp", qp.c_str(), 0);
            if (x265)
                x265Params += level == 0 ? ":lossless=1" : ":qp=" + qp;
            if (nvenc)
                av_dict_set(opts, "rc", "constqp", 0);
            if (vaapi)
                av_dict_set(opts, "rc_mode", "CQP", 0);
            break;
        case 1: // peak-constrained VBR
            codec->bit_rate = target;
            codec->rc_max_rate = peak;
            codec->rc_buffer_size = int(std::min<int64_t>(peak * 2, INT32_MAX));
            if (nvenc)
                av_dict_set(opts, "rc", "vbr", 0);
            if (vaapi)
                av_dict_set(opts, "rc_mode", "VBR", 0);
            break;
        default: // CBR: the average is also the ceiling, one second of buffer
            codec->bit_rate = target;
            codec->rc_max_rate = target;
            codec->rc_min_rate = target;
            // No NAL HRD signalling: x264 refuses to change the rate of a
            // running encoder with it, and setBitrate must work mid-take.
            codec->rc_buffer_size = int(std::min<int64_t>(target, INT32_MAX));
            if (nvenc)
                av_dict_set(opts, "rc", "cbr", 0);
            if (vaapi)
                av_dict_set(opts, "rc_mode", "CBR", 0);
            break;
        }
        if (x264 || x265)
            av_dict_set(opts, "preset", settings.speedPreset.empty() ? "veryfast" : settings.speedPreset.c_str(), 0);
        applyStructure(opts, x265Params);
        if (x265)
            av_dict_set(opts, "x265-params", x265Params.c_str(), 0);
    }

    // Profile, B-frames and lookahead, where the encoder takes them.
    void applyStructure(AVDictionary **opts, std::string &x265Params)
    {
        const bool x265 = encoderName == "libx265";
        const std::string profile = encoderProfileOption(encoderName, settings.profile);
        if (!profile.empty())
            av_dict_set(opts, "profile", profile.c_str(), 0);
        // Baseline has no B-frames; an encoder without them gets none.
        const bool baseline = settings.profile == "Baseline" && !profile.empty();
        const int bFrames = features.bFrames && !baseline ? std::clamp(settings.bFrames, 0, 16) : 0;
        codec->max_b_frames = bFrames;
        if (x265)
            x265Params += ":bframes=" + std::to_string(bFrames);
        if (!features.lookahead)
            return;
        // about a second of frames; off, none beyond what B-frames need
        const int frames = settings.lookahead ? std::clamp(int(std::lround(settings.fps)), 10, 60) : 0;
        if (x265) {
            x265Params += ":rc-lookahead=" + std::to_string(std::max(frames, bFrames + 1));
            return;
        }
        av_dict_set(opts, "rc-lookahead", std::to_string(frames).c_str(), 0);
        // x264's macroblock tree needs the lookahead it no longer has
        if (frames == 0 && encoderName == "libx264")
            av_dict_set(opts, "mbtree", "0", 0);
    }

    bool setUpHardwareFrames(const AVCodec *encoder)
    {
        if (!hasPixelFormat(encoder, AV_PIX_FMT_VAAPI))
            return true;
        const char *device = settings.hardwareDevice.empty() ? nullptr : settings.hardwareDevice.c_str();
        int err = av_hwdevice_ctx_create(&hwDevice, AV_HWDEVICE_TYPE_VAAPI, device, nullptr, 0);
        if (err < 0)
            return fail("Cannot open VAAPI device for", err);
        hwFrames = av_hwframe_ctx_alloc(hwDevice);
        if (!hwFrames)
            return fail("Cannot allocate hardware frames for");
        auto *frames = reinterpret_cast<AVHWFramesContext *>(hwFrames->data);
        frames->format = AV_PIX_FMT_VAAPI;
        frames->sw_format = AV_PIX_FMT_NV12;
        frames->width = settings.width;
        frames->height = settings.height;
        frames->initial_pool_size = 20;
        if ((err = av_hwframe_ctx_init(hwFrames)) < 0)
            return fail("Cannot initialise hardware frames for", err);
        codec->pix_fmt = AV_PIX_FMT_VAAPI;
        codec->hw_frames_ctx = av_buffer_ref(hwFrames);
        swFormat = AV_PIX_FMT_NV12;
        return true;
    }

    bool openAll(const EncoderSettings &s)
    {
        settings = s;
        if (settings.width <= 0 || settings.height <= 0 || settings.fps <= 0.0 || settings.outputPath.empty())
            return fail("Invalid encoder settings for");
        // 4:2:0 needs even sizes.
        settings.width &= ~1;
        settings.height &= ~1;
        encoderName = settings.encoderName.empty() ? (settings.useHevc ? "libx265" : "libx264") : settings.encoderName;
        features = encoderFeaturesFor(encoderName);
        const AVCodec *encoder = avcodec_find_encoder_by_name(encoderName.c_str());
        if (!encoder)
            return fail(("Encoder " + encoderName + " not available for").c_str());

        const QByteArray path = QString::fromStdWString(settings.outputPath).toUtf8();
        const std::string muxer = containerMuxer(settings.container);
        int err = avformat_alloc_output_context2(&format, nullptr, muxer.c_str(), path.constData());
        if (err < 0 || !format)
            return fail(("Cannot create the " + muxer + " muxer for").c_str(), err);

        codec = avcodec_alloc_context3(encoder);
        if (!codec)
            return fail("Cannot allocate encoder for");
        const FrameRate rate = frameRateFor(settings.fps);
        codec->width = settings.width;
        codec->height = settings.height;
        codec->time_base = AVRational{rate.denominator, rate.numerator};
        codec->framerate = AVRational{rate.numerator, rate.denominator};
        codec->sample_aspect_ratio = AVRational{1, 1};
        codec->gop_size = std::max(1, int(settings.keyframeIntervalSec * settings.fps));
        codec->thread_count = 0;
        tags = colorTagsFor(settings.colorSpace, settings.colorRange);
        codec->color_primaries = AVColorPrimaries(tags.primaries);
        codec->color_trc = AVColorTransferCharacteristic(tags.transfer);
        codec->colorspace = AVColorSpace(tags.matrix);
        codec->color_range = tags.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        swFormat = hasPixelFormat(encoder, AV_PIX_FMT_YUV420P) || !encoder->pix_fmts
            ? AV_PIX_FMT_YUV420P
            : (hasPixelFormat(encoder, AV_PIX_FMT_NV12) ? AV_PIX_FMT_NV12 : encoder->pix_fmts[0]);
        codec->pix_fmt = swFormat;
        if (!setUpHardwareFrames(encoder))
            return false;
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

        AVDictionary *codecOpts = nullptr;
        applyRateControl(&codecOpts);
        err = avcodec_open2(codec, encoder, &codecOpts);
        av_dict_free(&codecOpts);
        if (err < 0)
            return fail(("Cannot open " + encoderName + " for").c_str(), err);

        stream = avformat_new_stream(format, nullptr);
        if (!stream)
            return fail("Cannot add the video stream to");
        stream->time_base = codec->time_base;
        stream->avg_frame_rate = codec->framerate;
        stream->r_frame_rate = codec->framerate;
        if ((err = avcodec_parameters_from_context(stream->codecpar, codec)) < 0)
            return fail("Cannot describe the video stream of", err);
        // hvc1: the parameter sets live in the sample description only, the
        // tag Apple's players and the editors that follow them require.
        if (encoder->id == AV_CODEC_ID_HEVC && isIsoMediaContainer(settings.container))
            stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
        if (settings.audioSampleRate > 0) {
            audio = std::make_unique<LibavAudioTrack>();
            std::string why;
            const bool pcm = settings.container == RecordingContainer::Mkv;
            if (!audio->open(format, settings.audioSampleRate, settings.audioChannels, pcm, why))
                return fail(why.c_str());
            audioCapacity = int64_t(settings.audioSampleRate) * kAudioQueueSeconds;
        }

        if ((err = avio_open(&format->pb, path.constData(), AVIO_FLAG_WRITE)) < 0)
            return fail("Cannot create", err);
        // Everything is written through at once, so a killed process leaves
        // what was muxed in the file: MP4 and MOV as fragments that start on
        // key frames, Matroska as clusters of at most a second.
        format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
        // A take's files wait for its start timecode (setStartTimecode).
        if (!settings.startTimecodeFollows && !writeHeader(std::string())) {
            release();
            return false;
        }

        yuv = av_frame_alloc();
        packet = av_packet_alloc();
        if (!yuv || !packet)
            return fail("Out of memory opening");
        yuv->format = swFormat;
        yuv->width = settings.width;
        yuv->height = settings.height;
        if ((err = av_frame_get_buffer(yuv, 32)) < 0)
            return fail("Cannot allocate frames for", err);
        capacity = std::max(2, int(std::ceil(settings.fps)));
        bytesWritten = avio_tell(format->pb);
        return true;
    }

    // The container's header; with a timecode, the video stream carries it
    // (MP4 and MOV: a tmcd track the video track refers to; Matroska: the
    // track's TIMECODE tag; MPEG-TS has no place for it). Called once, under
    // headerMutex.
    bool writeHeader(const std::string &timecode)
    {
        if (!timecode.empty() && settings.container != RecordingContainer::Ts)
            av_dict_set(&stream->metadata, "timecode", timecode.c_str(), 0);
        AVDictionary *muxOpts = LibavMuxing::cameraFileOptions(settings.container, LibavMuxing::Fragments::AtKeyFrames);
        const int err = avformat_write_header(format, &muxOpts);
        av_dict_free(&muxOpts);
        if (err < 0) {
            // Logged only: the worker may be waiting on this encoder's state,
            // which stays allocated until stop.
            headerFailed = true;
            if (format->pb && format->pb->error < 0)
                noteWriteError(err, "writing the header");
            const QString path = QString::fromStdWString(settings.outputPath);
            if (quiet)
                qDebug().noquote() << "[LibavEncoder] Cannot write the header of" << path << avError(err);
            else
                qWarning().noquote() << "[LibavEncoder] Cannot write the header of" << path << avError(err);
            return false;
        }
        headerWritten = true;
        bytesWritten = avio_tell(format->pb);
        return true;
    }

    // The worker's side: a file whose start timecode never came still gets
    // its header before the first packet. False when there is no header.
    bool ensureHeader()
    {
        std::lock_guard lock(headerMutex);
        if (!headerWritten && !headerFailed)
            writeHeader(std::string());
        return headerWritten;
    }

    void paintBlack()
    {
        const uint8_t luma = tags.fullRange ? 0 : 16;
        for (int y = 0; y < yuv->height; ++y)
            std::memset(yuv->data[0] + y * yuv->linesize[0], luma, size_t(yuv->width));
        const int chromaRows = (yuv->height + 1) / 2;
        if (swFormat == AV_PIX_FMT_NV12) {
            for (int y = 0; y < chromaRows; ++y)
                std::memset(yuv->data[1] + y * yuv->linesize[1], 128, size_t(yuv->width & ~1));
        } else {
            for (int plane = 1; plane <= 2; ++plane) {
                for (int y = 0; y < chromaRows; ++y)
                    std::memset(yuv->data[plane] + y * yuv->linesize[plane], 128, size_t((yuv->width + 1) / 2));
            }
        }
    }

    bool convert(const VideoFrame &frame)
    {
        if (av_frame_make_writable(yuv) < 0)
            return false;
        const FitRect fit = fitFrame(frame.width(), frame.height(), settings.width, settings.height, true);
        if (fit.width <= 0 || fit.height <= 0)
            return false;
        if (fit.width != settings.width || fit.height != settings.height)
            paintBlack();
        sws = sws_getCachedContext(sws, frame.width(), frame.height(), AV_PIX_FMT_RGBA, fit.width, fit.height,
                                   swFormat, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws)
            return false;
        if (scaledFromWidth != frame.width() || scaledFromHeight != frame.height()) {
            // Camera RGB is full range; YUV gets the file's matrix and range.
            const int *coefficients = sws_getCoefficients(tags.swsMatrix);
            sws_setColorspaceDetails(sws, coefficients, 1, coefficients, tags.fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
            scaledFromWidth = frame.width();
            scaledFromHeight = frame.height();
        }
        uint8_t *dst[4] = {};
        dst[0] = yuv->data[0] + fit.y * yuv->linesize[0] + fit.x;
        if (swFormat == AV_PIX_FMT_NV12) {
            dst[1] = yuv->data[1] + (fit.y / 2) * yuv->linesize[1] + fit.x;
        } else {
            dst[1] = yuv->data[1] + (fit.y / 2) * yuv->linesize[1] + fit.x / 2;
            dst[2] = yuv->data[2] + (fit.y / 2) * yuv->linesize[2] + fit.x / 2;
        }
        const uint8_t *src[4] = {frame.data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {frame.width() * 4, 0, 0, 0};
        return sws_scale(sws, src, srcStride, 0, frame.height(), dst, yuv->linesize) > 0;
    }

    // The camera's compressed picture, decoded, fitted into yuv like a raw one.
    bool convertCompressed(const CompressedPicture &picture)
    {
        if (!decoder)
            decoder = std::make_unique<LibavPictureDecoder>();
        const AVFrame *decoded = decoder->decode(picture);
        if (!decoded || decoded->width <= 0 || decoded->height <= 0 || av_frame_make_writable(yuv) < 0)
            return false;
        const FitRect fit = fitFrame(decoded->width, decoded->height, settings.width, settings.height, true);
        if (fit.width <= 0 || fit.height <= 0)
            return false;
        if (fit.width != settings.width || fit.height != settings.height)
            paintBlack();
        const auto from = AVPixelFormat(decoded->format);
        const bool sameSource =
            decodedSws && decodedFrom == from && decodedWidth == decoded->width && decodedHeight == decoded->height;
        decodedSws = sws_getCachedContext(decodedSws, decoded->width, decoded->height, from, fit.width, fit.height,
                                          swFormat, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!decodedSws)
            return false;
        if (!sameSource) {
            // JPEG pictures are full range; the file gets its own range.
            const bool fullIn = decoded->color_range == AVCOL_RANGE_JPEG || from == AV_PIX_FMT_YUVJ420P
                || from == AV_PIX_FMT_YUVJ422P || from == AV_PIX_FMT_YUVJ444P;
            const int *in = sws_getCoefficients(decoded->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
            const int *out = sws_getCoefficients(tags.swsMatrix);
            sws_setColorspaceDetails(decodedSws, in, fullIn ? 1 : 0, out, tags.fullRange ? 1 : 0, 0, 1 << 16, 1 << 16);
            decodedFrom = from;
            decodedWidth = decoded->width;
            decodedHeight = decoded->height;
        }
        uint8_t *dst[4] = {};
        dst[0] = yuv->data[0] + fit.y * yuv->linesize[0] + fit.x;
        if (swFormat == AV_PIX_FMT_NV12) {
            dst[1] = yuv->data[1] + (fit.y / 2) * yuv->linesize[1] + fit.x;
        } else {
            dst[1] = yuv->data[1] + (fit.y / 2) * yuv->linesize[1] + fit.x / 2;
            dst[2] = yuv->data[2] + (fit.y / 2) * yuv->linesize[2] + fit.x / 2;
        }
        return sws_scale(decodedSws, decoded->data, decoded->linesize, 0, decoded->height, dst, yuv->linesize) > 0;
    }

    // Sends one frame (or the end of stream with nullptr) and writes every
    // packet the encoder gives back. False on an encode or write error.
    bool encode(AVFrame *input)
    {
        int err = avcodec_send_frame(codec, input);
        if (err < 0 && !(input == nullptr && err == AVERROR_EOF))
            return false;
        bool ok = true;
        while ((err = avcodec_receive_packet(codec, packet)) >= 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(format, packet);
            if (written < 0 || format->pb->error < 0) {
                noteWriteError(written < 0 ? written : format->pb->error, "writing a frame");
                ok = false;
            }
            bytesWritten = avio_tell(format->pb);
        }
        return ok && (err == AVERROR(EAGAIN) || err == AVERROR_EOF);
    }

    void applyRequestedBitrate()
    {
        const int kbps = requestedKbps.exchange(0);
        if (kbps <= 0)
            return;
        const int64_t rate = int64_t(kbps) * 1000;
        codec->bit_rate = rate;
        if (settings.rateControl == 0) {
            codec->rc_max_rate = rate;
            codec->rc_min_rate = rate;
            codec->rc_buffer_size = int(std::min<int64_t>(rate, INT32_MAX));
        } else if (codec->rc_max_rate < rate) {
            codec->rc_max_rate = rate;
        }
    }

    // Encodes the picture yuv holds as slot `index`.
    bool encodePicture(int64_t index)
    {
        AVFrame *input = yuv;
        AVFrame *hw = nullptr;
        if (hwFrames) {
            hw = av_frame_alloc();
            if (!hw || av_hwframe_get_buffer(hwFrames, hw, 0) < 0 || av_hwframe_transfer_data(hw, yuv, 0) < 0) {
                av_frame_free(&hw);
                return false;
            }
            input = hw;
        }
        input->pts = index;
        input->pict_type = AV_PICTURE_TYPE_NONE;
        const bool ok = encode(input);
        av_frame_free(&hw);
        lastIndex = index;
        return ok;
    }

    // The slots after the last one written, up to and including `index`,
    // repeat the picture before them.
    void repeatUpTo(int64_t index)
    {
        if (!hasPicture)
            return;
        while (lastIndex < index) {
            if (encodePicture(lastIndex + 1)) {
                framesEncoded.fetch_add(1);
                framesRepeated.fetch_add(1);
            } else {
                framesDropped.fetch_add(1);
            }
        }
    }

    void encodeOne(const VideoFrame &frame)
    {
        if (!ensureHeader()) {
            framesDropped.fetch_add(frame.repeatOnly ? 0 : 1);
            return;
        }
        applyRequestedBitrate();
        if (frame.repeatOnly) {
            repeatUpTo(frame.frameIndex);
            return;
        }
        const bool raw = frame.width() > 0 && frame.height() > 0
            && frame.size() == size_t(frame.width()) * size_t(frame.height()) * 4;
        // A camera that delivers its compressed pictures only: decoded here.
        const CompressedPicture *compressed = !raw && frame.image ? frame.image->compressed.get() : nullptr;
        if (frame.frameIndex <= lastIndex || (!raw && !compressed)) {
            framesDropped.fetch_add(1);
            return;
        }
        // The slots this picture skipped over show the previous one.
        repeatUpTo(frame.frameIndex - 1);
        const uint64_t serial = frame.image->serial;
        if (!(hasPicture && serial != 0 && serial == convertedSerial)) {
            if (!(compressed ? convertCompressed(*compressed) : convert(frame))) {
                hasPicture = false;
                framesDropped.fetch_add(1);
                return;
            }
            convertedSerial = serial;
            hasPicture = true;
        }
        // Every file starts at 0: the first picture also fills the slots before it.
        if (lastIndex < 0 && frame.frameIndex > 0) {
            repeatUpTo(frame.frameIndex - 1);
        }
        if (encodePicture(frame.frameIndex))
            framesEncoded.fetch_add(1);
        else
            framesDropped.fetch_add(1);
    }

    // The sample frame of the audio that plays with the start of a slot.
    int64_t audioFrameOfSlot(int64_t slot) const
    {
        const FrameRate rate = frameRateFor(settings.fps);
        const int64_t scaled = slot * int64_t(rate.denominator) * audio->sampleRate();
        return (2 * scaled + rate.numerator) / (2 * int64_t(rate.numerator));
    }

    bool writeAudioPacket(AVPacket *audioPacket)
    {
        const bool ok = av_interleaved_write_frame(format, audioPacket) >= 0;
        bytesWritten = avio_tell(format->pb);
        return ok;
    }

    // The audio taken off the queue joins the track; what the video has
    // reached (or what lies a hold-back behind the newest audio) is encoded.
    void takeAudio(std::deque<AudioChunk> &chunks)
    {
        if (!audio)
            return;
        for (AudioChunk &chunk : chunks) {
            if (chunk.silentFrames > 0)
                audio->appendSilence(chunk.silentFrames);
            else
                audio->append(chunk.samples.data(), int64_t(chunk.samples.size()) / settings.audioChannels);
        }
        chunks.clear();
        {
            // Audio never writes the header: that waits for the start timecode.
            std::lock_guard lock(headerMutex);
            if (!headerWritten)
                return;
        }
        const int64_t videoReached = lastIndex >= 0 ? audioFrameOfSlot(lastIndex + 1) : 0;
        const int64_t limit = std::max(videoReached, audio->received() - int64_t(audio->sampleRate()) * kAudioHoldBackSeconds);
        audio->encodeUpTo(limit, [this](AVPacket *p) { return writeAudioPacket(p); });
    }

    // At stop, after the video: the audio ends with the video's last slot.
    void finishAudio()
    {
        if (!audio || !headerWritten)
            return;
        const int64_t end = lastIndex >= 0 ? audioFrameOfSlot(lastIndex + 1) : audio->received();
        audio->finish(end, [this](AVPacket *p) { return writeAudioPacket(p); });
        if (audio->framesLost() > 0 || audio->framesPadded() > 0)
            qWarning().noquote() << "[LibavEncoder] Program audio of" << QString::fromStdWString(settings.outputPath)
                                 << ":" << audio->framesLost() << "sample frames lost," << audio->framesPadded()
                                 << "never arrived; the file holds silence there";
    }

    void run()
    {
        for (;;) {
            VideoFrame frame;
            std::deque<AudioChunk> arrived;
            {
                std::unique_lock lock(queueMutex);
                queueReady.wait(lock, [this] { return stopRequested || !queue.empty() || !audioQueue.empty(); });
                if (abandonRequested)
                    return; // release() closes the incomplete file
                arrived.swap(audioQueue);
                audioQueuedFrames = 0;
                if (queue.empty()) {
                    const bool stopping = stopRequested;
                    lock.unlock();
                    takeAudio(arrived);
                    if (stopping)
                        break;
                    continue;
                }
                if (stopRequested && std::chrono::steady_clock::now() > drainDeadline) {
                    // Out of time: the pictures still queued are lost, but
                    // their slots repeat the last one, so the file still
                    // runs as long as the take at a constant rate.
                    int64_t lastSlot = -1;
                    for (const VideoFrame &left : queue) {
                        framesDropped.fetch_add(left.repeatOnly ? 0 : 1);
                        lastSlot = std::max(lastSlot, left.frameIndex);
                    }
                    queue.clear();
                    queueDepth = 0;
                    frame.repeatOnly = true;
                    frame.frameIndex = lastSlot;
                    lock.unlock();
                    takeAudio(arrived);
                    encodeOne(frame);
                    break;
                }
                frame = std::move(queue.front());
                queue.pop_front();
                if (!frame.repeatOnly)
                    queueDepth.fetch_sub(1);
            }
            encodeOne(frame);
            takeAudio(arrived);
        }
        // The encoder still holds its delayed (B-frame, lookahead) pictures.
        if (ensureHeader())
            encode(nullptr);
        finishAudio();
        if (headerWritten) {
            const int err = av_write_trailer(format);
            if (err < 0 || (format->pb && format->pb->error < 0)) {
                qWarning().noquote() << "[LibavEncoder] Cannot complete" << QString::fromStdWString(settings.outputPath);
                noteWriteError(err, "completing the file");
            }
        }
        if (format && format->pb) {
            avio_flush(format->pb);
            bytesWritten = avio_tell(format->pb);
            avio_closep(&format->pb);
            if (headerWritten && finalizeAtStop && isIsoMediaContainer(settings.container))
                finalizeFile();
        }
    }

    // The fragments become one regular file that every editor opens at once;
    // when that fails the file stays fragmented, which still plays.
    void finalizeFile()
    {
        const int64_t size = LibavMuxing::finalizeCameraFile(QString::fromStdWString(settings.outputPath), "[LibavEncoder]");
        if (size >= 0)
            bytesWritten = size;
    }
};

LibavEncoder::LibavEncoder() : d(std::make_unique<Impl>()) {}

LibavEncoder::~LibavEncoder()
{
    stop();
}

bool LibavEncoder::open(const EncoderSettings &settings)
{
    if (d->running || d->stopped)
        return false;
    if (!d->openAll(settings))
        return false;
    try {
        d->worker = std::thread([this] { d->run(); });
    } catch (const std::system_error &) {
        qWarning().noquote() << "[LibavEncoder] Cannot start the encoder thread for"
                             << QString::fromStdWString(settings.outputPath);
        d->release();
        return false;
    }
    d->running = true;
    return true;
}

void LibavEncoder::pushFrame(VideoFrame frame)
{
    if (!d->running)
        return;
    {
        std::lock_guard lock(d->queueMutex);
        if (d->stopRequested)
            return;
        // A repeat carries no picture and costs the queue nothing: it is never dropped.
        if (frame.repeatOnly) {
            d->queue.push_back(std::move(frame));
        } else if (d->queueDepth.load() >= d->capacity) {
            d->framesDropped.fetch_add(1);
            return;
        } else {
            d->queue.push_back(std::move(frame));
            d->framesQueued.fetch_add(1);
            d->queueDepth.fetch_add(1);
        }
    }
    d->queueReady.notify_one();
}

void LibavEncoder::pushAudio(const float *samples, int64_t frames)
{
    if (!d->running || !d->audio || !samples || frames <= 0)
        return;
    Impl::AudioChunk chunk;
    bool fits = false;
    {
        std::lock_guard lock(d->queueMutex);
        if (d->stopRequested)
            return;
        fits = d->audioQueuedFrames + frames <= d->audioCapacity;
    }
    // The copy is made outside the lock, so the worker never waits for it.
    if (fits)
        chunk.samples.assign(samples, samples + frames * d->settings.audioChannels);
    else
        chunk.silentFrames = frames;
    {
        std::lock_guard lock(d->queueMutex);
        if (d->stopRequested)
            return;
        // Silence in place of what did not fit costs the queue nothing.
        if (fits)
            d->audioQueuedFrames += frames;
        else
            d->audio->countLost(frames);
        d->audioQueue.push_back(std::move(chunk));
    }
    d->queueReady.notify_one();
}

void LibavEncoder::stop() { d->finish(false); }

void LibavEncoder::abandon() { d->finish(true); }

bool LibavEncoder::setStartTimecode(const std::string &timecode)
{
    if (!d->running)
        return false;
    std::lock_guard lock(d->headerMutex);
    if (d->headerWritten || d->headerFailed)
        return false; // too late: the file started without it
    return d->writeHeader(timecode);
}

bool LibavEncoder::setBitrate(int kbps)
{
    if (!d->running || kbps <= 0 || !d->features.liveBitrate || d->settings.rateControl == 2)
        return false;
    d->requestedKbps = kbps;
    return true;
}

EncoderStats LibavEncoder::stats() const
{
    EncoderStats stats;
    stats.framesQueued = d->framesQueued.load();
    stats.framesEncoded = d->framesEncoded.load();
    stats.framesDropped = d->framesDropped.load();
    stats.bytesWritten = d->bytesWritten.load();
    stats.framesRepeated = d->framesRepeated.load();
    stats.queueDepth = d->queueDepth.load();
    if (d->audio) {
        stats.audioFramesWritten = d->audio->framesWritten();
        stats.audioFramesLost = d->audio->framesLost();
        stats.audioFramesPadded = d->audio->framesPadded();
    }
    return stats;
}

std::string LibavEncoder::writeError() const
{
    std::lock_guard lock(d->errorMutex);
    return d->firstWriteError;
}

void LibavEncoder::setQuiet(bool quiet)
{
    d->quiet = quiet;
}

void LibavEncoder::setFinalizeAtStop(bool finalize)
{
    d->finalizeAtStop = finalize;
}

int LibavEncoder::queueCapacity() const
{
    return d->capacity;
}

std::string LibavEncoder::encoderName() const
{
    return d->encoderName;
}
