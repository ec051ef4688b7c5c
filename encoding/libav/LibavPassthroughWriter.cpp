/*
 * Writes a camera's own compressed pictures (H.264 or MJPEG) into a container without re-encoding
 * them, on a worker thread fed by a bounded queue, with optional program audio through
 * LibavAudioTrack. open builds the muxer and its video stream (openAll) and starts the worker
 * (run), which pops frames and maps each onto slots of the take's frame rate: an MJPEG packet is
 * written once per slot it covers, while an H.264 packet is held back until the next picture or
 * stop fixes how many slots it lasts. The container header is written once under headerMutex,
 * either by setStartTimecode or by the worker before its first packet; H.264 must first learn its
 * parameter sets from a picture. stop and abandon both go through finish, which signals the
 * worker, joins it and frees every FFmpeg object.
 */
#include "encoding/libav/LibavPassthroughWriter.h"

#include "encoding/FrameRate.h"
#include "encoding/libav/LibavAudioTrack.h"
#include "encoding/libav/LibavMuxing.h"

#include <QDebug>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr const char *kLog = "[LibavPassthroughWriter]";
// How long stop keeps writing what is still queued before it gives up.
constexpr auto kDrainLimit = std::chrono::seconds(5);
// Program audio waiting for the worker, in seconds, and the newest second
// held back until the video reaches it (as LibavEncoder).
constexpr int kAudioQueueSeconds = 10;
// Used by takeAudio: audio is encoded up to whichever is later, the point the video has reached or
// one second before the newest audio received.
constexpr int kAudioHoldBackSeconds = 1;

// Any codec other than H264 maps to MJPEG.
AVCodecID codecIdOf(CompressedCodec codec)
{
    return codec == CompressedCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MJPEG;
}

const char *codecName(CompressedCodec codec)
{
    return codec == CompressedCodec::H264 ? "H.264" : "MJPEG";
}

} // namespace

// After open, the worker alone uses the muxer, packets and filter, except that the header is
// written under headerMutex by either side; other threads touch only the mutex-guarded members and
// the atomics.
struct LibavPassthroughWriter::Impl
{
    explicit Impl(CompressedCodec c) : codec(c) {}
    ~Impl() { release(); }

    const CompressedCodec codec;
    EncoderSettings settings;
    // openAll replaces this with the inverse of the frame rate, so slot n has pts n; for example,
    // 30000/1001 fps gives a base of 1001/30000.
    AVRational slotBase{1, 30}; // one slot of the take
    // The number of new pictures the queue may hold, since repeat-only frames are not counted;
    // openAll sets it to ceil(fps) with a minimum of 2, so 29.97 fps gives 30.
    int capacity = 30;
    bool running = false;
    // Once finished, a writer cannot be opened again.
    bool stopped = false;
    bool finalizeAtStop = true;

    AVFormatContext *format = nullptr;
    AVStream *stream = nullptr;
    // Allocated only for H.264; it pulls the SPS/PPS out of a picture so they can become the
    // stream's extradata.
    AVBSFContext *parameterSets = nullptr; // H.264 until the header is written
    AVPacket *scratch = nullptr;
    // The newest picture's packet: repeated (MJPEG) or written once its
    // length is known (H.264, heldSlots slots from heldSlot on).
    AVPacket *held = nullptr;
    // True while held contains a picture that can be repeated.
    bool hasPicture = false;
    int64_t heldSlot = -1;
    // A count of slots, not yet written; it is zero whenever nothing is pending.
    int64_t heldSlots = 0;
    // Starts at -1, so the first picture's slots begin at 0.
    int64_t lastIndex = -1;   // the last slot the file holds (written or held)
    // This is the slot after the last one written; takeAudio uses it to pace the audio against the
    // video.
    int64_t slotsWritten = 0; // slots whose packets are in the muxer
    // H.264: a picture the ones after it may refer to was lost (the camera's
    // frame numbers jump, or the queue had no room), so nothing more decodes
    // correctly before the next key frame.
    bool needKeyFrame = false;
    // A serial of 0 means unknown, and it turns off the gap check on either side.
    uint64_t lastSerial = 0;
    // Only the first mismatched picture is logged; all of them are counted.
    bool wrongPictureLogged = false;

    std::mutex headerMutex;
    std::string timecode;
    bool headerWritten = false;
    // Once set, nothing tries to write the header again: both ensureHeader and setStartTimecode
    // check it.
    bool headerFailed = false;

    std::thread worker;
    std::mutex queueMutex;
    std::condition_variable queueReady;
    std::deque<VideoFrame> queue;
    bool stopRequested = false;
    bool abandonRequested = false;
    // This is checked only while stopRequested is set, in run.
    std::chrono::steady_clock::time_point drainDeadline;

    // framesQueued and queueDepth count only new pictures; repeat-only frames are left out of
    // both.
    std::atomic<int64_t> framesQueued{0};
    std::atomic<int64_t> framesEncoded{0};
    std::atomic<int64_t> framesDropped{0};
    std::atomic<int64_t> framesRepeated{0};
    std::atomic<int64_t> queueDepth{0};
    std::atomic<int64_t> bytesWritten{0};
    std::atomic<int64_t> awaitingKeyFrame{0};
    std::atomic<bool> queueDropped{false}; // set by pushFrame, taken by the worker
    mutable std::mutex errorMutex;
    // Only the first error is kept; later errors are neither stored nor logged.
    std::string firstWriteError;

    struct AudioChunk
    {
        std::vector<float> samples;
        // When non-zero, samples is empty and the track appends this many frames of silence.
        int64_t silentFrames = 0; // lost on its way: silence in the file
    };
    std::unique_ptr<LibavAudioTrack> audio;
    std::deque<AudioChunk> audioQueue;
    // This total is reset to zero when the worker takes the whole queue.
    int64_t audioQueuedFrames = 0;
    // The capacity in sample frames: the sample rate times kAudioQueueSeconds, e.g. 480000 at 48
    // kHz.
    int64_t audioCapacity = 0;

    QString path() const { return QString::fromStdWString(settings.outputPath); }

    // Prefers the error latched in the I/O context over the muxer's return code, because that
    // names the actual failure, such as a full disk. An err of 0 or more with no I/O error becomes
    // "the muxer failed".
    void noteWriteError(int err, const char *what)
    {
        if (format && format->pb && format->pb->error < 0)
            err = format->pb->error;
        const std::string text = std::string(what) + ": "
            + (err < 0 ? LibavMuxing::errorText(err).toStdString() : std::string("the muxer failed"));
        std::lock_guard lock(errorMutex);
        if (!firstWriteError.empty())
            return;
        firstWriteError = text;
        qWarning().noquote() << kLog << QStringLiteral("Cannot write %1 (%2)").arg(path(), QString::fromStdString(text));
    }

    // Logs the failure, frees everything, and returns false, so openAll can return its result
    // directly.
    bool fail(const QString &what, int err = 0)
    {
        qWarning().noquote() << kLog << what << path() << (err ? LibavMuxing::errorText(err) : QString());
        release();
        return false;
    }

    // Each free also nulls its pointer, so release can run again: from fail, from finish, and from
    // the destructor. The I/O context is closed first because avformat_free_context does not close
    // an output pb.
    void release()
    {
        av_bsf_free(&parameterSets);
        av_packet_free(&scratch);
        av_packet_free(&held);
        if (audio)
            audio->release();
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
            format = nullptr;
        }
    }

    // Stream parameters are filled in by hand, since no encoder supplies them; every stream must
    // exist before the file is opened and before the header is written.
    bool openAll(const EncoderSettings &s)
    {
        settings = s;
        if (settings.width <= 0 || settings.height <= 0 || settings.fps <= 0.0 || settings.outputPath.empty())
            return fail(QStringLiteral("Invalid settings for"));
        std::string why;
        // This rejects MPEG-TS for both codecs, and MJPEG in MP4.
        if (!keepsCodecIn(codec, settings.container, &why))
            return fail(QString::fromStdString(why) + QStringLiteral(":"));
        const FrameRate rate = frameRateFor(settings.fps);
        slotBase = AVRational{rate.denominator, rate.numerator};

        const QByteArray file = path().toUtf8();
        const std::string muxer = containerMuxer(settings.container);
        // The muxer is chosen by the container's name rather than guessed from the file's
        // extension.
        int err = avformat_alloc_output_context2(&format, nullptr, muxer.c_str(), file.constData());
        if (err < 0 || !format)
            return fail(QStringLiteral("Cannot create the %1 muxer for").arg(QString::fromStdString(muxer)), err);
        stream = avformat_new_stream(format, nullptr);
        if (!stream)
            return fail(QStringLiteral("Cannot add the video stream to"));
        AVCodecParameters *par = stream->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = codecIdOf(codec);
        par->width = settings.width;
        par->height = settings.height;
        par->sample_aspect_ratio = AVRational{1, 1};
        stream->time_base = slotBase;
        stream->avg_frame_rate = AVRational{rate.numerator, rate.denominator};
        stream->r_frame_rate = stream->avg_frame_rate;
        // H.264 pictures must carry their parameter sets somewhere the muxer can see them; this
        // filter provides them later, in learnParameterSets.
        if (codec == CompressedCodec::H264) {
            const AVBitStreamFilter *filter = av_bsf_get_by_name("extract_extradata");
            if (!filter || av_bsf_alloc(filter, &parameterSets) < 0)
                return fail(QStringLiteral("No extract_extradata bitstream filter for"));
            parameterSets->par_in->codec_id = AV_CODEC_ID_H264;
            if ((err = av_bsf_init(parameterSets)) < 0)
                return fail(QStringLiteral("Cannot start the extract_extradata bitstream filter for"), err);
        }
        // The audio stream is added here because streams cannot be added after
        // avformat_write_header.
        if (settings.audioSampleRate > 0) {
            audio = std::make_unique<LibavAudioTrack>();
            std::string audioWhy;
            if (!audio->open(format, settings.audioSampleRate, settings.audioChannels,
                             settings.container == RecordingContainer::Mkv, audioWhy))
                return fail(QString::fromStdString(audioWhy));
            audioCapacity = int64_t(settings.audioSampleRate) * kAudioQueueSeconds;
        }
        scratch = av_packet_alloc();
        held = av_packet_alloc();
        if (!scratch || !held)
            return fail(QStringLiteral("Out of memory opening"));
        // Opening the file is the last step that can fail; any failure releases the file again
        // through fail.
        if ((err = avio_open(&format->pb, file.constData(), AVIO_FLAG_WRITE)) < 0)
            return fail(QStringLiteral("Cannot create"), err);
        format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
        // Only MJPEG with no timecode to follow gets its header now. H.264 waits for its parameter
        // sets, and a timecode that follows comes through setStartTimecode.
        if (!settings.startTimecodeFollows && codec == CompressedCodec::Mjpeg) {
            std::lock_guard lock(headerMutex);
            if (!writeHeaderLocked()) {
                release();
                return false;
            }
        }
        capacity = std::max(2, int(std::ceil(settings.fps)));
        // This is the header's size when the header was written, and 0 otherwise.
        bytesWritten = avio_tell(format->pb);
        return true;
    }

    // The container's header, with the timecode on the video stream where
    // the container has a place for it. Under headerMutex, once.
    bool writeHeaderLocked()
    {
        // MPEG-TS has no place for it, so the timecode is left out there.
        if (!timecode.empty() && settings.container != RecordingContainer::Ts)
            av_dict_set(&stream->metadata, "timecode", timecode.c_str(), 0);
        // Every MJPEG picture is a key frame, so fragments are cut by time alone; H.264 fragments
        // start at a key frame, or after at most about a second.
        const LibavMuxing::Fragments fragments = codec == CompressedCodec::Mjpeg
            ? LibavMuxing::Fragments::EverySecond
            : LibavMuxing::Fragments::AtKeyFramesOrSecond;
        AVDictionary *options = LibavMuxing::cameraFileOptions(settings.container, fragments);
        // The muxer takes the options it uses out of the dictionary; the rest are freed.
        const int err = avformat_write_header(format, &options);
        av_dict_free(&options);
        if (err < 0) {
            headerFailed = true;
            // A failure is recorded as a write error only when the I/O failed; other header
            // failures are only logged.
            if (format->pb && format->pb->error < 0)
                noteWriteError(err, "writing the header");
            qWarning().noquote() << kLog << "Cannot write the header of" << path() << LibavMuxing::errorText(err);
            return false;
        }
        headerWritten = true;
        bytesWritten = avio_tell(format->pb);
        return true;
    }

    // The worker's side: the header before the first packet (H.264: once
    // the parameter sets are known). False when there is none.
    bool ensureHeader()
    {
        std::lock_guard lock(headerMutex);
        if (!headerWritten && !headerFailed)
            writeHeaderLocked();
        return headerWritten;
    }

    bool headerIsWritten()
    {
        std::lock_guard lock(headerMutex);
        return headerWritten;
    }

    // H.264: the parameter sets a picture carries become the stream's
    // extradata (the first that has them). True once the stream has them.
    bool learnParameterSets(const CompressedPicture &picture)
    {
        if (stream->codecpar->extradata_size > 0)
            return true;
        // scratch is reused on each call; every packet taken from the filter is unreferenced
        // before the next one.
        AVPacket *packet = scratch;
        if (av_new_packet(packet, int(picture.bytes.size())) < 0)
            return false;
        std::memcpy(packet->data, picture.bytes.data(), picture.bytes.size());
        // On success the filter takes over the packet's data; on failure the packet is freed here.
        if (av_bsf_send_packet(parameterSets, packet) < 0) {
            av_packet_unref(packet);
            return false;
        }
        while (av_bsf_receive_packet(parameterSets, packet) >= 0) {
            size_t size = 0;
            const uint8_t *sets = av_packet_get_side_data(packet, AV_PKT_DATA_NEW_EXTRADATA, &size);
            // Only the first set of parameter sets found is kept, even when later pictures carry
            // others.
            if (sets && size > 0 && stream->codecpar->extradata_size == 0) {
                // FFmpeg requires padding after extradata; av_mallocz zeroes it.
                auto *copy = static_cast<uint8_t *>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
                if (copy) {
                    std::memcpy(copy, sets, size);
                    stream->codecpar->extradata = copy;
                    stream->codecpar->extradata_size = int(size);
                }
            }
            av_packet_unref(packet);
        }
        // False means this picture had no parameter sets, so writeOne drops it.
        return stream->codecpar->extradata_size > 0;
    }

    // Writes the held picture as `slotCount` slots from `slot` on.
    bool writeHeld(int64_t slot, int64_t slotCount)
    {
        // A new reference, so held keeps its data for the next repeat or flush.
        if (av_packet_ref(scratch, held) < 0)
            return false;
        scratch->pts = slot;
        scratch->dts = slot;
        scratch->duration = slotCount;
        scratch->stream_index = stream->index;
        // The muxer may have changed the stream's time base when it wrote the header.
        av_packet_rescale_ts(scratch, slotBase, stream->time_base);
        const int err = av_interleaved_write_frame(format, scratch);
        av_packet_unref(scratch);
        bool ok = true;
        // An error latched in the I/O context counts as a failure even when the write call itself
        // returned success.
        if (err < 0 || format->pb->error < 0) {
            noteWriteError(err < 0 ? err : format->pb->error, "writing a frame");
            ok = false;
        }
        bytesWritten = avio_tell(format->pb);
        // This moves forward even when the write failed, so audio pacing continues.
        slotsWritten = slot + slotCount;
        return ok;
    }

    // Counts `slotCount` slots of one picture written (or lost with it).
    void countPicture(bool written, int64_t slotCount)
    {
        // A lost picture counts as one drop, however many slots it covered. A written one counts
        // each slot as encoded and all but the first as repeated: 3 slots add 3 encoded and 2
        // repeated.
        if (!written) {
            framesDropped.fetch_add(1);
            return;
        }
        framesEncoded.fetch_add(slotCount);
        framesRepeated.fetch_add(slotCount - 1);
    }

    // H.264: the held picture goes into the file with the slots it covers.
    void flushHeld()
    {
        // MJPEG pictures are written on arrival, so there is never anything to flush for them.
        if (codec != CompressedCodec::H264 || heldSlots <= 0)
            return;
        countPicture(writeHeld(heldSlot, heldSlots), heldSlots);
        // With heldSlots at 0, a second call writes nothing.
        heldSlots = 0;
    }

    // The slots after the last one the file holds, up to and including
    // `index`, show the picture before them.
    void repeatUpTo(int64_t index)
    {
        // Before the first picture there is nothing to repeat; the first picture fills those slots
        // itself.
        if (!hasPicture || index <= lastIndex)
            return;
        if (codec == CompressedCodec::H264) {
            // H.264 lengthens the one held packet instead of writing copies. With lastIndex 5 and
            // index 8, heldSlots grows by 3.
            heldSlots += index - lastIndex;
        } else {
            // MJPEG writes one packet per slot, each a copy of the last picture.
            for (int64_t slot = lastIndex + 1; slot <= index; ++slot) {
                if (writeHeld(slot, 1)) {
                    framesEncoded.fetch_add(1);
                    framesRepeated.fetch_add(1);
                } else {
                    framesDropped.fetch_add(1);
                }
            }
        }
        // This advances even when writes failed, so those slots are not tried again.
        lastIndex = index;
    }

    void dropWrongPicture(const CompressedPicture *picture)
    {
        framesDropped.fetch_add(1);
        if (wrongPictureLogged)
            return;
        wrongPictureLogged = true;
        if (!picture)
            qWarning().noquote() << kLog
                                 << QStringLiteral("A frame without a compressed picture cannot go into %1; it is "
                                                   "dropped (counted)")
                                        .arg(path());
        else
            qWarning().noquote() << kLog << QStringLiteral("A %1 picture of %2x%3 cannot go into %4, a %5 file of %6x%7; "
                                                           "it is dropped (counted)")
                                                .arg(codecName(picture->codec))
                                                .arg(picture->width)
                                                .arg(picture->height)
                                                .arg(path(), codecName(codec))
                                                .arg(settings.width)
                                                .arg(settings.height);
    }

    void writeOne(const VideoFrame &frame)
    {
        // A repeat-only frame carries no new picture; it only extends the previous one up to its
        // slot.
        if (frame.repeatOnly) {
            repeatUpTo(frame.frameIndex);
            return;
        }
        const CompressedPicture *picture = frame.image ? frame.image->compressed.get() : nullptr;
        // The picture must match this writer's codec and the size that was opened; anything else
        // is dropped.
        if (!picture || picture->codec != codec || picture->bytes.empty() || picture->width != settings.width
            || picture->height != settings.height) {
            dropWrongPicture(picture);
            return;
        }
        // A slot the file already holds is not written twice.
        if (frame.frameIndex <= lastIndex) {
            framesDropped.fetch_add(1);
            return;
        }
        if (codec == CompressedCodec::H264) {
            const uint64_t serial = frame.image->serial;
            // The exchange clears the flag it reads. A serial jump, such as 41 after 39, means a
            // picture was lost, so decoding must restart at a key frame.
            if (queueDropped.exchange(false) || (serial != 0 && lastSerial != 0 && serial != lastSerial + 1))
                needKeyFrame = true;
            lastSerial = serial;
            // Decoding starts at a key frame (with its parameter sets, at the
            // start of the file): until one comes, what comes could not be
            // shown as the camera made it, and the last good picture stays.
            const bool started = headerIsWritten();
            // Before the header, a picture needs both parameter sets and a key frame. After it, a
            // key frame is needed only after a loss.
            if ((!started && !learnParameterSets(*picture)) || ((!started || needKeyFrame) && !picture->keyFrame)) {
                framesDropped.fetch_add(1);
                awaitingKeyFrame.fetch_add(1);
                return;
            }
            needKeyFrame = false;
        }
        if (!headerIsWritten()) {
            // If the header failed, every later picture is dropped, because ensureHeader never
            // retries.
            if (!ensureHeader()) {
                framesDropped.fetch_add(1);
                return;
            }
        }
        // The slots this picture skipped over show the previous one.
        repeatUpTo(frame.frameIndex - 1);
        // The previous H.264 picture's length is known now, so it is written before this one
        // replaces it.
        flushHeld();
        av_packet_unref(held);
        if (av_new_packet(held, int(picture->bytes.size())) < 0) {
            // This stops repeats of a picture that is gone; nothing is pending, because flushHeld
            // already cleared heldSlots.
            hasPicture = false;
            framesDropped.fetch_add(1);
            return;
        }
        std::memcpy(held->data, picture->bytes.data(), picture->bytes.size());
        if (codec == CompressedCodec::Mjpeg || picture->keyFrame)
            held->flags |= AV_PKT_FLAG_KEY;
        // Every file starts at 0: the first picture also fills the slots before it.
        const int64_t first = hasPicture ? frame.frameIndex : lastIndex + 1;
        const int64_t slotCount = frame.frameIndex - first + 1;
        hasPicture = true;
        lastIndex = frame.frameIndex;
        // The H.264 picture waits for the next picture or stop, so that it can be written as one
        // packet whose duration covers all its slots.
        if (codec == CompressedCodec::H264) {
            heldSlot = first;
            heldSlots = slotCount;
            return;
        }
        // The first slot counts as a new picture; the slots after it count as repeats.
        countPicture(writeHeld(first, 1), 1);
        for (int64_t slot = first + 1; slot <= frame.frameIndex; ++slot) {
            if (writeHeld(slot, 1)) {
                framesEncoded.fetch_add(1);
                framesRepeated.fetch_add(1);
            } else {
                framesDropped.fetch_add(1);
            }
        }
    }

    // Rounds slot × denominator × sample rate / numerator to the nearest sample frame. At
    // 30000/1001 fps and 48 kHz, slot 30 gives 30 × 1001 × 48000 = 1441440000, and dividing by
    // 30000 gives 48048.
    int64_t audioFrameOfSlot(int64_t slot) const
    {
        const FrameRate rate = frameRateFor(settings.fps);
        const int64_t scaled = slot * int64_t(rate.denominator) * audio->sampleRate();
        return (2 * scaled + rate.numerator) / (2 * int64_t(rate.numerator));
    }

    // An I/O error is recorded, but only the muxer's own return code decides the result.
    bool writeAudioPacket(AVPacket *packet)
    {
        const int err = av_interleaved_write_frame(format, packet);
        if (err < 0 || format->pb->error < 0)
            noteWriteError(err < 0 ? err : format->pb->error, "writing audio");
        bytesWritten = avio_tell(format->pb);
        return err >= 0;
    }

    // Every chunk that arrived is appended to the track, but nothing is encoded before the header
    // exists, because audio packets cannot be muxed before it.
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
        if (!headerIsWritten())
            return;
        const int64_t videoReached = audioFrameOfSlot(slotsWritten);
        // At 48 kHz, with 200000 frames received and the video at frame 96096, the limit is
        // max(96096, 152000) = 152000.
        const int64_t limit =
            std::max(videoReached, audio->received() - int64_t(audio->sampleRate()) * kAudioHoldBackSeconds);
        audio->encodeUpTo(limit, [this](AVPacket *p) { return writeAudioPacket(p); });
    }

    // At stop, after the video: the audio ends with the video's last slot.
    void finishAudio()
    {
        if (!audio)
            return;
        // The audio ends at the start of the slot after the last one; a file with no picture keeps
        // all the audio it received.
        const int64_t end = lastIndex >= 0 ? audioFrameOfSlot(lastIndex + 1) : audio->received();
        audio->finish(end, [this](AVPacket *p) { return writeAudioPacket(p); });
        if (audio->framesLost() > 0 || audio->framesPadded() > 0)
            qWarning().noquote() << kLog << "Program audio of" << path() << ":" << audio->framesLost()
                                 << "sample frames lost," << audio->framesPadded()
                                 << "never arrived; the file holds silence there";
    }

    // Each pass takes all the audio that has arrived and at most one frame, then does the work
    // outside the lock; the loop ends once stop has been asked for and the queue is empty or its
    // deadline has passed.
    void run()
    {
        for (;;) {
            VideoFrame frame;
            std::deque<AudioChunk> arrived;
            {
                std::unique_lock lock(queueMutex);
                queueReady.wait(lock, [this] { return stopRequested || !queue.empty() || !audioQueue.empty(); });
                // An abandon returns at once, with no trailer and no finalization.
                if (abandonRequested)
                    return; // release() closes the file as it stands
                // Taking the whole audio queue frees all of its capacity for pushAudio.
                arrived.swap(audioQueue);
                audioQueuedFrames = 0;
                if (queue.empty()) {
                    // This is read under the lock, so audio that arrived before the stop is still
                    // taken before the loop ends.
                    const bool stopping = stopRequested;
                    lock.unlock();
                    takeAudio(arrived);
                    if (stopping)
                        break;
                    continue;
                }
                // When the drain deadline passes, the remaining frames are discarded; repeat-only
                // frames were never counted as pictures, so they do not count as drops.
                if (stopRequested && std::chrono::steady_clock::now() > drainDeadline) {
                    // Out of time: the pictures still queued are lost, their
                    // slots repeat the last one.
                    int64_t lastSlot = -1;
                    for (const VideoFrame &left : queue) {
                        framesDropped.fetch_add(left.repeatOnly ? 0 : 1);
                        lastSlot = std::max(lastSlot, left.frameIndex);
                    }
                    queue.clear();
                    queueDepth = 0;
                    lock.unlock();
                    takeAudio(arrived);
                    // The file still covers every slot that was queued, by repeating the last
                    // picture.
                    repeatUpTo(lastSlot);
                    break;
                }
                frame = std::move(queue.front());
                queue.pop_front();
                // This mirrors pushFrame, which counts only new pictures in the depth.
                if (!frame.repeatOnly)
                    queueDepth.fetch_sub(1);
            }
            writeOne(frame);
            takeAudio(arrived);
        }
        // A file without any picture still gets its (empty) stream where the
        // parameters are known.
        const bool header = codec == CompressedCodec::Mjpeg || stream->codecpar->extradata_size > 0
            ? ensureHeader()
            : headerIsWritten();
        // The last H.264 picture goes into the file with all the slots it covers.
        flushHeld();
        // The audio is finished after the video, so it can end at the video's last slot.
        if (header)
            finishAudio();
        if (header) {
            const int err = av_write_trailer(format);
            if (err < 0 || (format->pb && format->pb->error < 0)) {
                qWarning().noquote() << kLog << "Cannot complete" << path();
                noteWriteError(err, "completing the file");
            }
        }
        // The file is closed before finalization, which rewrites it by its path.
        if (format && format->pb) {
            avio_flush(format->pb);
            bytesWritten = avio_tell(format->pb);
            avio_closep(&format->pb);
            if (header && finalizeAtStop && isIsoMediaContainer(settings.container)) {
                const int64_t size = LibavMuxing::finalizeCameraFile(path(), kLog);
                // A failed finalization keeps the fragmented file's size.
                if (size >= 0)
                    bytesWritten = size;
            }
        }
    }

    // Used by both stop and abandon; it does nothing when the writer never started or has already
    // finished.
    void finish(bool abandonQueue)
    {
        if (!running)
            return;
        {
            std::lock_guard lock(queueMutex);
            stopRequested = true;
            abandonRequested = abandonQueue;
            // The worker has five seconds to write what is still queued.
            drainDeadline = std::chrono::steady_clock::now() + kDrainLimit;
        }
        queueReady.notify_one();
        if (worker.joinable())
            worker.join();
        running = false;
        stopped = true;
        // The FFmpeg objects are freed only after the join, once the worker can no longer use
        // them.
        release();
    }
};

LibavPassthroughWriter::LibavPassthroughWriter(CompressedCodec codec) : d(std::make_unique<Impl>(codec)) {}

LibavPassthroughWriter::~LibavPassthroughWriter()
{
    // A writer destroyed while still running is drained and closed as if stop had been called.
    stop();
}

// An empty reason means the container can keep the codec.
bool LibavPassthroughWriter::keepsCodecIn(CompressedCodec codec, RecordingContainer container, std::string *why)
{
    std::string reason;
    if (container == RecordingContainer::Ts)
        reason = std::string("MPEG-TS files cannot keep the camera's own ") + codecName(codec)
            + " pictures here: they are kept in MOV, MKV" + (codec == CompressedCodec::H264 ? " or MP4" : "");
    else if (codec == CompressedCodec::Mjpeg && container == RecordingContainer::Mp4)
        reason = "MP4 files cannot keep the camera's own MJPEG pictures: the editors do not read MJPEG in MP4; "
                 "they are kept in MOV or MKV";
    if (why)
        *why = reason;
    return reason.empty();
}

bool LibavPassthroughWriter::open(const EncoderSettings &settings)
{
    // Each writer is used for one take: it cannot be opened twice or opened again after stop.
    if (d->running || d->stopped)
        return false;
    if (!d->openAll(settings))
        return false;
    try {
        // Starting a thread may throw std::system_error; the opened file is then released.
        d->worker = std::thread([this] { d->run(); });
    } catch (const std::system_error &) {
        qWarning().noquote() << kLog << "Cannot start the writer thread for" << d->path();
        d->release();
        return false;
    }
    d->running = true;
    return true;
}

// Repeat-only frames are always queued and take no room in the queue. A new picture that finds the
// queue full is dropped and sets queueDropped, so H.264 waits for the next key frame.
void LibavPassthroughWriter::pushFrame(VideoFrame frame)
{
    if (!d->running)
        return;
    {
        std::lock_guard lock(d->queueMutex);
        if (d->stopRequested)
            return;
        if (frame.repeatOnly) {
            d->queue.push_back(std::move(frame));
        } else if (d->queueDepth.load() >= d->capacity) {
            d->framesDropped.fetch_add(1);
            d->queueDropped = true;
            return;
        } else {
            d->queue.push_back(std::move(frame));
            d->framesQueued.fetch_add(1);
            d->queueDepth.fetch_add(1);
        }
    }
    d->queueReady.notify_one();
}

// Room is checked under the lock, the copy is made outside it, and stopRequested is checked again
// before queueing. Audio that does not fit becomes a chunk of silence of the same length, counted
// as lost, so the audio timeline keeps its length.
void LibavPassthroughWriter::pushAudio(const float *samples, int64_t frames)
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
    if (fits)
        chunk.samples.assign(samples, samples + frames * d->settings.audioChannels);
    else
        chunk.silentFrames = frames;
    {
        std::lock_guard lock(d->queueMutex);
        if (d->stopRequested)
            return;
        if (fits)
            d->audioQueuedFrames += frames;
        else
            d->audio->countLost(frames);
        d->audioQueue.push_back(std::move(chunk));
    }
    d->queueReady.notify_one();
}

void LibavPassthroughWriter::stop()
{
    d->finish(false);
}

void LibavPassthroughWriter::abandon()
{
    d->finish(true);
}

bool LibavPassthroughWriter::setStartTimecode(const std::string &timecode)
{
    if (!d->running)
        return false;
    std::lock_guard lock(d->headerMutex);
    if (d->headerWritten || d->headerFailed)
        return false;
    d->timecode = timecode;
    // MJPEG's stream is known now; H.264's header waits for its parameter sets.
    return d->codec == CompressedCodec::H264 || d->writeHeaderLocked();
}

// The pictures are not re-encoded, so there is no bit rate to change.
bool LibavPassthroughWriter::setBitrate(int)
{
    return false;
}

// Each counter is read separately, so the values need not come from the same instant.
EncoderStats LibavPassthroughWriter::stats() const
{
    EncoderStats s;
    s.framesQueued = d->framesQueued.load();
    s.framesEncoded = d->framesEncoded.load();
    s.framesDropped = d->framesDropped.load();
    s.bytesWritten = d->bytesWritten.load();
    s.framesRepeated = d->framesRepeated.load();
    s.queueDepth = d->queueDepth.load();
    if (d->audio) {
        s.audioFramesWritten = d->audio->framesWritten();
        s.audioFramesLost = d->audio->framesLost();
        s.audioFramesPadded = d->audio->framesPadded();
    }
    return s;
}

std::string LibavPassthroughWriter::writeError() const
{
    std::lock_guard lock(d->errorMutex);
    return d->firstWriteError;
}

// The worker reads this at the end of run, after the trailer.
void LibavPassthroughWriter::setFinalizeAtStop(bool finalize)
{
    d->finalizeAtStop = finalize;
}

// This is 30 before open, and ceil(fps) with a minimum of 2 after it.
int LibavPassthroughWriter::queueCapacity() const
{
    return d->capacity;
}

CompressedCodec LibavPassthroughWriter::codec() const
{
    return d->codec;
}

// H.264 pictures dropped while waiting for a key frame or for parameter sets.
int64_t LibavPassthroughWriter::picturesAwaitingKeyFrame() const
{
    return d->awaitingKeyFrame.load();
}
