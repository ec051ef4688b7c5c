/*
 * Implements the mixer. The setters and getters each take m_lock and change or read a ChannelStrip
 * or the master state; mix() does the real work. mix() collects the open captures and lets
 * refreshSourceLocked feed new deliveries into each Source's SourceClock and steer its reading
 * ratio. It then uses readyEndLocked to shorten the span for sources that have not delivered far
 * enough, giving up any that trail by more than kWaitFrames. playSourceLocked fills each source's
 * block through pullLocked and the DriftResampler, and strips then apply trim, low-cut, gain and
 * meters before addIntoMaster sums them. m_mixed is the shared cursor: stretchStart, attachedAt
 * and lateSince are all mix frames on its scale.
 */
#include "audio/AudioMixer.h"

#include "audio/AudioFormat.h"

#include <QDebug>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Each tick a meter that is not pushed higher keeps 88% of its value, e.g. 1.0 falls to 0.88,
// 0.774 and 0.681 over three ticks.
constexpr float kRelease = 0.88f;

// A capture reporting fewer than one channel is treated as stereo, so the per-frame divisions by a
// source's channel count have a divisor of at least 1.
int channelsOf(AudioCapture *capture)
{
    const int c = capture->channelCount();
    return c < 1 ? 2 : c;
}

// Instant attack, smoothed release: a louder x replaces the level, otherwise the level moves 12%
// of the way toward x, e.g. level 0.5 with x 0.1 becomes 0.5 * 0.88 + 0.1 * 0.12 = 0.452.
void followPeak(float &level, float x)
{
    level = x > level ? x : level * kRelease + x * (1.0f - kRelease);
}

void decay(float &level)
{
    level *= kRelease;
}

QString nameOf(AudioCapture *capture)
{
    return QString::fromStdString(capture->deviceName());
}

// Only for log messages; truncates, e.g. 2400 frames gives 50 ms.
int64_t msOfFrames(int64_t frames)
{
    return frames * 1000 / AudioFormat::kSampleRate;
}

// Adds block (its own layout) into the stereo master at the given gain:
// mono goes to both sides, other layouts sample by sample.
void addIntoMaster(const std::vector<float> &block, int channels, float gain, std::vector<float> &master)
{
    // Mono frame i goes to master frame i on both sides; the loop stops at whichever of block or
    // master runs out first.
    if (channels == 1) {
        for (size_t i = 0; 2 * i + 1 < master.size() && i < block.size(); ++i) {
            master[2 * i] += block[i] * gain;
            master[2 * i + 1] += block[i] * gain;
        }
    } else {
        // Other layouts are added sample for sample as far as the shorter buffer reaches, without
        // remapping channels.
        const size_t n = std::min(block.size(), master.size());
        for (size_t i = 0; i < n; ++i)
            master[i] += block[i] * gain;
    }
}
} // namespace

AudioMixer::AudioMixer()
{
    // Strips 1 to 4 exist from the start; any other id gets a strip on its first use in a setter.
    for (int id = 1; id <= 4; ++id)
        m_strips[id] = ChannelStrip{};
}

ChannelStrip &AudioMixer::stripLocked(int channelId)
{
    // operator[] creates a strip for an unknown id, so every setter can create one; the getters
    // use find and never do.
    return m_strips[channelId]; // a new id starts from the initial values
}

void AudioMixer::addSourceLocked(AudioCapture *capture)
{
    // Overwrites any earlier record for this capture, so re-adding it resets its clock, resampler,
    // ratio, counters and health.
    Source &source = m_sources[capture];
    source = Source{};
    source.channels = channelsOf(capture);
    source.resampler = DriftResampler(source.channels);
    // While the source is awaited, readyEndLocked returns this frame, holding the mix here until
    // it delivers or is given up.
    source.attachedAt = m_mixed;
    // Samples already taken from this capture by someone else are not ours.
    source.nextFrame = capture->readIndex() / uint64_t(source.channels);
}

void AudioMixer::setChannelInput(int channelId, AudioCapture *capture)
{
    std::lock_guard lock(m_lock);
    ChannelStrip &strip = stripLocked(channelId);
    // Setting the same capture again changes nothing, so its Source keeps its clock and read
    // position.
    if (strip.capture == capture)
        return;
    // The previous input's Source is discarded before the new one is created.
    if (strip.capture)
        m_sources.erase(strip.capture);
    strip.capture = capture;
    strip.lowCutFilter.reset(); // the previous input's past is not this one's
    if (capture)
        addSourceLocked(capture);
}

void AudioMixer::removeChannelInput(int channelId)
{
    std::lock_guard lock(m_lock);
    ChannelStrip &strip = stripLocked(channelId);
    if (strip.capture)
        m_sources.erase(strip.capture);
    // The meters go straight to zero instead of decaying.
    strip.capture = nullptr;
    strip.levelLeft = 0.0f;
    strip.levelRight = 0.0f;
}

void AudioMixer::addMasterInput(AudioCapture *capture)
{
    std::lock_guard lock(m_lock);
    // Null and already listed captures are ignored, so m_masterInputs holds each capture at most
    // once.
    if (!capture || std::find(m_masterInputs.begin(), m_masterInputs.end(), capture) != m_masterInputs.end())
        return;
    m_masterInputs.push_back(capture);
    addSourceLocked(capture);
}

void AudioMixer::removeMasterInput(AudioCapture *capture)
{
    std::lock_guard lock(m_lock);
    // Removing a capture that is not listed changes nothing in the list.
    m_masterInputs.erase(std::remove(m_masterInputs.begin(), m_masterInputs.end(), capture), m_masterInputs.end());
    m_sources.erase(capture);
}

void AudioMixer::setChannelFader(int channelId, float value)
{
    std::lock_guard lock(m_lock);
    ChannelStrip &strip = stripLocked(channelId);
    // E.g. 0.8 stays 0.8 and maps to 10^((0.8 - 1) * 3) = 10^-0.6 ≈ 0.2512, the strip's initial
    // gain.
    strip.fader = AudioFormat::clampFader(value);
    strip.gain = AudioFormat::faderToGain(strip.fader);
}

void AudioMixer::setChannelTrim(int channelId, float db)
{
    std::lock_guard lock(m_lock);
    ChannelStrip &strip = stripLocked(channelId);
    strip.trimDb = std::isnan(db) ? 0.0f : std::clamp(db, ChannelStrip::kMinTrimDb, ChannelStrip::kMaxTrimDb);
    // E.g. +6 dB gives 10^0.3 ≈ 1.995; the range -20 .. 20 dB gives 0.1 .. 10. 0 dB is set to
    // exactly 1 so mix() can skip the multiply.
    strip.trimGain = strip.trimDb == 0.0f ? 1.0f : std::pow(10.0f, strip.trimDb / 20.0f);
}

void AudioMixer::setChannelLowCut(int channelId, bool enabled)
{
    std::lock_guard lock(m_lock);
    ChannelStrip &strip = stripLocked(channelId);
    // Only the switch from off to on clears the filter; switching on while already on keeps its
    // state.
    if (enabled && !strip.lowCut)
        strip.lowCutFilter.reset();
    strip.lowCut = enabled;
}

void AudioMixer::setChannelMute(int channelId, bool mute)
{
    std::lock_guard lock(m_lock);
    stripLocked(channelId).mute = mute;
}

void AudioMixer::setChannelSolo(int channelId, bool solo)
{
    std::lock_guard lock(m_lock);
    stripLocked(channelId).solo = solo;
}

void AudioMixer::setMasterFader(float value)
{
    std::lock_guard lock(m_lock);
    m_masterFader = AudioFormat::clampFader(value);
    m_masterGain = AudioFormat::faderToGain(m_masterFader);
}

float AudioMixer::channelFader(int channelId) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_strips.find(channelId);
    // An unknown id reports the default strip's value without creating a strip.
    return it == m_strips.end() ? ChannelStrip{}.fader : it->second.fader;
}

float AudioMixer::channelGain(int channelId) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_strips.find(channelId);
    return it == m_strips.end() ? ChannelStrip{}.gain : it->second.gain;
}

float AudioMixer::channelTrimDb(int channelId) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_strips.find(channelId);
    return it == m_strips.end() ? 0.0f : it->second.trimDb;
}

bool AudioMixer::isChannelLowCut(int channelId) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_strips.find(channelId);
    return it != m_strips.end() && it->second.lowCut;
}

bool AudioMixer::isChannelMuted(int channelId) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_strips.find(channelId);
    return it != m_strips.end() && it->second.mute;
}

bool AudioMixer::isChannelSolo(int channelId) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_strips.find(channelId);
    return it != m_strips.end() && it->second.solo;
}

bool AudioMixer::hasChannelInput(int channelId) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_strips.find(channelId);
    return it != m_strips.end() && it->second.capture != nullptr;
}

ChannelLevels AudioMixer::channelLevels(int channelId) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_strips.find(channelId);
    if (it == m_strips.end())
        return {};
    return {it->second.levelLeft, it->second.levelRight};
}

float AudioMixer::masterFader() const
{
    std::lock_guard lock(m_lock);
    return m_masterFader;
}

float AudioMixer::masterGain() const
{
    std::lock_guard lock(m_lock);
    return m_masterGain;
}

ChannelLevels AudioMixer::masterLevels() const
{
    std::lock_guard lock(m_lock);
    return {m_masterLevelLeft, m_masterLevelRight};
}

SourceHealth AudioMixer::sourceHealth(AudioCapture *capture) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_sources.find(capture);
    if (it == m_sources.end())
        return {};
    // The counters accumulated in mix() are copied, then the live state is laid over them.
    SourceHealth health = it->second.health;
    health.playing = it->second.playing;
    health.driftPpm = it->second.clock.driftPpm();
    // ratio is fixed point with kFractionBits fraction bits: exactly 1 << kFractionBits reads 0
    // ppm, and a ratio one millionth above it reads about 1 ppm.
    health.readPpm = (double(it->second.ratio) / double(int64_t(1) << DriftResampler::kFractionBits) - 1.0) * 1e6;
    health.offsetMs = it->second.offsetNs * 1e-6;
    return health;
}

void AudioMixer::resetLevels()
{
    std::lock_guard lock(m_lock);
    for (auto &[id, strip] : m_strips) {
        strip.levelLeft = 0.0f;
        strip.levelRight = 0.0f;
    }
    m_masterLevelLeft = 0.0f;
    m_masterLevelRight = 0.0f;
}

void AudioMixer::startClock(int64_t originNs)
{
    std::lock_guard lock(m_lock);
    // Only the first start counts; a later call, including one after mix() started the clock
    // itself, is ignored.
    if (m_clockStarted)
        return;
    m_clockStarted = true;
    m_originNs = originNs;
    // The timeline restarts at frame 0 on originNs.
    m_mixed = 0;
}

bool AudioMixer::clockStarted() const
{
    std::lock_guard lock(m_lock);
    return m_clockStarted;
}

int64_t AudioMixer::frameAt(int64_t ns) const
{
    std::lock_guard lock(m_lock);
    return AudioTiming::framesInNs(ns - m_originNs);
}

int64_t AudioMixer::timeOfFrame(int64_t frame) const
{
    std::lock_guard lock(m_lock);
    // frameAt(timeOfFrame(f)) gives back f: nsOfFrames loses less than one nanosecond and
    // framesInNs rounds to the nearest frame.
    return m_originNs + AudioTiming::nsOfFrames(frame);
}

int64_t AudioMixer::framesMixed() const
{
    std::lock_guard lock(m_lock);
    return m_mixed;
}

void AudioMixer::refreshSourceLocked(AudioCapture *capture, Source &source)
{
    const int c = source.channels;
    source.deliveries.clear();
    capture->takeDeliveries(source.deliveries);
    // Each delivery's end sample index becomes a frame count and is paired with its arrival time;
    // this is how the clock learns the source's rate.
    for (const AudioCapture::Delivery &d : source.deliveries)
        source.clock.addDelivery(d.arrivalNs, d.endSample / uint64_t(c));

    // droppedSamples is a running total; only the increase since the last look is logged, e.g. a
    // total of 4800 after 3840 logs 960.
    const uint64_t dropped = capture->droppedSamples();
    if (dropped > source.health.droppedSamples) {
        qWarning() << "[AudioCapture] Capture queue of" << nameOf(capture) << "was full:"
                   << (dropped - source.health.droppedSamples) << "samples dropped," << dropped << "in all";
        source.health.droppedSamples = dropped;
    }

    const uint64_t delivered = source.clock.framesDelivered();
    // A stretch starts only when the source is neither playing nor draining, its clock has an
    // anchor and frames past nextFrame have arrived.
    if (!source.playing && !source.draining && source.clock.hasAnchor() && delivered > source.nextFrame) {
        // A new stretch: its first frame plays where it was captured, or at
        // once when that moment is already mixed.
        const int64_t captured = AudioTiming::framesInNs(source.clock.captureTimeNs(double(source.nextFrame)) - m_originNs);
        // E.g. with m_mixed 96000 and a capture moment at frame 95000 the stretch starts at 96000;
        // a capture moment at 97000 leaves 1000 silent frames first.
        source.stretchStart = std::max(m_mixed, captured);
        // Reading resumes right after the last frame this mixer owns, so nothing delivered is
        // skipped.
        source.resampler.reset(source.nextFrame);
        source.playing = true;
        source.awaited = false;
    }
    if (!source.playing)
        return;

    // The mix frame the resampler's next output will fill: the current position, or the later
    // stretch start.
    const int64_t at = std::max(m_mixed, source.stretchStart);
    // Capture time of the resampler's read position minus the timeline instant of the frame it
    // fills.
    double errorNs = double(source.clock.captureTimeNs(source.resampler.position()) - (m_originNs + AudioTiming::nsOfFrames(at)));
    // takeStep runs on every refresh of a playing source, so a step is consumed even when the
    // error is not positive; only a positive error opens a gap.
    if (source.clock.takeStep() && errorNs > 0.0) {
        // The source lost samples on its way here: what follows was captured
        // later than its place in the stretch, so leave the lost span silent.
        const int64_t gap = AudioTiming::framesInNs(int64_t(errorNs));
        // E.g. an error of 10 ms is 480 frames: the stretch moves 480 frames later and those
        // frames count as late silence.
        source.stretchStart = at + gap;
        source.health.lateSilenceFrames += uint64_t(gap);
        errorNs = 0.0;
        qWarning() << "[ApplicationManager] Audio input" << nameOf(capture) << "lost" << msOfFrames(gap)
                   << "ms of audio; that span is silent";
    }
    source.offsetNs = errorNs;
    // Positive error: the next frame was captured later than the moment it is
    // about to fill, so read a little slower; negative: a little faster.
    // Within half a frame the placement is as good as it gets.
    const double halfFrameNs = 0.5e9 / AudioFormat::kSampleRate;
    // A dead zone of half a frame (about 10417 ns): e.g. an error of 20417 ns leaves 10000 ns to
    // steer by.
    const double beyond = errorNs > halfFrameNs ? errorNs - halfFrameNs : (errorNs < -halfFrameNs ? errorNs + halfFrameNs : 0.0);
    // 10000 ns over the 30 s time constant is a steer of about 0.33 ppm; it is never more than
    // ±500 ppm.
    const double steer = std::clamp(beyond * 1e-9 / kSteerTimeConstantS, -kMaxSteerPpm * 1e-6, kMaxSteerPpm * 1e-6);
    // A positive steer lowers the ratio, so fewer input frames are read per output frame and the
    // error shrinks.
    const int64_t target = DriftResampler::fixedRatio(source.clock.rateRatio() * (1.0 - steer));
    // The rate glides (a new drift measurement, a larger error, a new
    // stretch) instead of jumping; a stretch starts on a whole frame, so its
    // first frames come through as they were delivered.
    const int64_t step = DriftResampler::fixedRatio(1.0 + kMaxRateStepPpm * 1e-6) - DriftResampler::fixedRatio(1.0);
    // The ratio moves toward target by at most step per call; a new stretch does not reset it.
    source.ratio = std::clamp(target, source.ratio - step, source.ratio + step);
}

int64_t AudioMixer::readyEndLocked(const Source &source) const
{
    // Holds the mix at the frame where the source was attached, so nothing is mixed past it until
    // it delivers or is given up.
    if (source.awaited)
        return source.attachedAt;
    // Stopped and draining sources never hold the mix back.
    if (!source.playing || source.draining)
        return std::numeric_limits<int64_t>::max();
    const int64_t at = std::max(m_mixed, source.stretchStart);
    // framesPossible gives how many output frames the delivered input supports at the current
    // ratio.
    return at + source.resampler.framesPossible(source.clock.framesDelivered(), source.ratio);
}

void AudioMixer::pullLocked(AudioCapture *capture, Source &source, uint64_t upToFrame)
{
    const int c = source.channels;
    DriftResampler &r = source.resampler;
    // Loops until the resampler has input up to upToFrame or the capture has nothing more to give.
    while (r.inputEnd() < upToFrame) {
        const uint64_t wanted = (upToFrame - r.inputEnd()) * uint64_t(c);
        // The return value is the capture's sample index of the first sample read into m_read;
        // each read is capped at 2^30 samples so the count fits an int.
        const uint64_t first = capture->readSamplesAt(int(std::min<uint64_t>(wanted, 1u << 30)), m_read, c);
        const uint64_t expected = r.inputEnd() * uint64_t(c);
        // Samples between the expected index and the first one read were dropped; they become
        // silent frames, never past upToFrame.
        if (first > expected) // samples the full queue dropped: silence in their place
            r.appendSilence(int64_t(std::min((first - expected) / uint64_t(c), upToFrame - r.inputEnd())));
        // An empty read ends the pull early, leaving the resampler with less input than asked.
        if (m_read.empty())
            return;
        // Samples before the expected index were already appended, e.g. expected 1000, first 990
        // and 20 samples read in stereo: 10 are skipped and 5 frames appended.
        size_t skip = first < expected ? size_t(expected - first) : 0; // never expected: already ours
        skip = std::min(skip, m_read.size());
        const int64_t frames = int64_t((m_read.size() - skip) / size_t(c));
        r.append(m_read.data() + skip, frames);
    }
}

bool AudioMixer::playSourceLocked(AudioCapture *capture, Source &source, int64_t frames, std::vector<float> &block)
{
    const int c = source.channels;
    // Zero-filled, so the lead, any tail and a source that is not playing stay silent.
    block.assign(size_t(frames) * size_t(c), 0.0f);
    if (!source.playing) {
        // A source given up as late counts the whole block as late silence.
        if (source.late)
            source.health.lateSilenceFrames += uint64_t(frames);
        return false;
    }
    // Silent frames before stretchStart within this block, e.g. stretchStart 100 past m_mixed
    // gives 100 leading zeros.
    const int64_t lead = std::clamp<int64_t>(source.stretchStart - m_mixed, 0, frames);
    if (source.late) {
        source.health.lateSilenceFrames += uint64_t(lead);
        // As soon as a frame of this block plays, the source is back; the log measures from
        // lateSince to that frame.
        if (lead < frames) {
            source.late = false;
            qDebug() << "[ApplicationManager] Audio input" << nameOf(capture) << "delivers again after"
                     << msOfFrames(m_mixed + lead - source.lateSince) << "ms of silence";
        }
    }
    int64_t played = frames - lead;
    DriftResampler &r = source.resampler;
    if (source.draining)
        played = std::min(played, r.framesPossible(source.drainEnd + DriftResampler::kHalfTaps, source.ratio));
    if (played > 0) {
        const uint64_t needed = r.inputNeeded(played, source.ratio);
        // Input is pulled only up to what was delivered, or up to drainEnd while draining.
        pullLocked(capture, source, std::min(needed, source.draining ? source.drainEnd : source.clock.framesDelivered()));
        if (source.draining && r.inputEnd() < needed)
            r.appendSilence(int64_t(needed - r.inputEnd())); // after its last frame
        // The resampled frames are written after the lead.
        r.produce(played, source.ratio, block.data() + size_t(lead) * size_t(c));
    }
    // Once the read position reaches drainEnd the source stops; its next stretch starts from
    // drainEnd on a restarted clock.
    if (source.draining && r.position() >= double(source.drainEnd)) {
        // Its last delivered frame has played: silent until it delivers again.
        source.draining = false;
        source.playing = false;
        source.late = true;
        source.lateSince = m_mixed + lead + played;
        source.nextFrame = source.drainEnd;
        source.clock.restart();
        // The frames of this block after its last played frame count as late silence.
        source.health.lateSilenceFrames += uint64_t(frames - lead - played);
    }
    return played > 0;
}

// Used when a mix produces nothing: every meter releases by one tick.
void AudioMixer::decayAllLocked()
{
    for (auto &[id, strip] : m_strips) {
        decay(strip.levelLeft);
        decay(strip.levelRight);
    }
    decay(m_masterLevelLeft);
    decay(m_masterLevelRight);
}

AudioMixer::MixSpan AudioMixer::mix(int64_t nowNs, ChannelBlocks &channelBlocks, std::vector<float> &masterBlock)
{
    std::lock_guard lock(m_lock);
    channelBlocks.clear();
    masterBlock.clear();
    // Without a startClock call, the first mix sets the origin to now, so that call finds no frame
    // due yet.
    if (!m_clockStarted) {
        m_clockStarted = true;
        m_originNs = nowNs;
    }
    // E.g. 100 ms after the origin framesInNs gives 4800, minus 2048 leaves 2752 due; never below
    // m_mixed, so the timeline never moves back.
    const int64_t dueEnd = std::max(m_mixed, AudioTiming::framesInNs(nowNs - m_originNs) - AudioTiming::kMixDelayFrames);

    std::vector<std::pair<AudioCapture *, Source *>> open;
    for (const auto &[id, strip] : m_strips) {
        // Every open input needs a Source, which setChannelInput and addMasterInput create; at()
        // throws otherwise.
        if (strip.capture && strip.capture->isOpen())
            open.emplace_back(strip.capture, &m_sources.at(strip.capture));
    }
    for (AudioCapture *capture : m_masterInputs) {
        if (capture && capture->isOpen())
            open.emplace_back(capture, &m_sources.at(capture));
    }
    // With nothing open, the due span is reported silent and skipped, so the timeline keeps pace
    // with the clock.
    if (open.empty()) {
        const MixSpan span{m_mixed, dueEnd - m_mixed, true};
        m_mixed = dueEnd;
        decayAllLocked();
        return span;
    }

    for (auto &[capture, source] : open) {
        // addSourceLocked overwrites the map entry in place, so the pointer kept in open still
        // refers to the live record.
        if (channelsOf(capture) != source->channels)
            addSourceLocked(capture); // reopened with another layout: a new source
        refreshSourceLocked(capture, *source);
    }
    // Hold back for every playing source that has not delivered this far,
    // unless it is later than the wait allows.
    int64_t end = std::min(dueEnd, m_mixed + kMaxFramesPerMix);
    // end only shrinks: each source short of it either pulls end down to its ready frame or, when
    // trailing dueEnd by more than kWaitFrames, is given up for this mix.
    for (auto &[capture, source] : open) {
        const int64_t ready = readyEndLocked(*source);
        if (ready >= end)
            continue;
        // kWaitFrames is 144000; e.g. dueEnd 200000 and ready 50000 trail by 150000, so the source
        // is given up.
        if (dueEnd - ready > kWaitFrames) {
            ++source->health.stalls;
            // An awaited source never delivered, so its silence counts from its attach frame; a
            // playing one drains what it already delivered.
            if (source->awaited) {
                source->awaited = false;
                source->late = true;
                source->lateSince = source->attachedAt;
            } else {
                source->draining = true;
                source->drainEnd = source->clock.framesDelivered();
            }
            qWarning() << "[ApplicationManager] Audio input" << nameOf(capture) << "is late by more than"
                       << AudioTiming::kSourceWaitMs << "ms; it is silent until it delivers again";
        } else {
            end = ready;
        }
    }
    const int64_t frames = end - m_mixed;
    // A source held at or before m_mixed leaves nothing to mix; the meters release as on silence.
    if (frames <= 0) {
        decayAllLocked();
        return MixSpan{m_mixed, 0, false};
    }

    masterBlock.assign(size_t(frames) * 2, 0.0f);
    bool anySolo = false;
    // Solo counts only for strips with an input, so a soloed empty strip does not silence the
    // rest.
    for (const auto &[id, strip] : m_strips)
        anySolo = anySolo || (strip.solo && strip.capture);

    std::vector<float> block;
    for (auto &[id, strip] : m_strips) {
        if (!strip.capture || !strip.capture->isOpen()) {
            decay(strip.levelLeft);
            decay(strip.levelRight);
            continue;
        }
        const int c = channelsOf(strip.capture);
        // Runs for every open strip even when muted, so its resampler keeps advancing with the
        // timeline.
        const bool gotAudio = playSourceLocked(strip.capture, m_sources.at(strip.capture), frames, block);
        // The input's own processing, before the fader. The filter also runs
        // through silent spans so its state always follows the signal.
        if (strip.trimGain != 1.0f) {
            for (float &s : block)
                s *= strip.trimGain;
        }
        if (strip.lowCut)
            strip.lowCutFilter.process(block.data(), size_t(frames), c);
        float effectiveGain = strip.gain;
        if (strip.mute || (anySolo && !strip.solo))
            effectiveGain = 0.0f;

        if (!gotAudio) {
            decay(strip.levelLeft);
            decay(strip.levelRight);
        } else {
            float peakLeft = 0.0f;
            float peakRight = 0.0f;
            // Mono shows the same peak on both meters; otherwise even samples feed the left meter
            // and odd ones the right.
            if (c == 1) {
                for (float s : block)
                    peakLeft = std::max(peakLeft, std::fabs(s));
                peakRight = peakLeft;
            } else {
                for (size_t i = 0; i < block.size(); ++i) {
                    float &peak = (i % 2 == 0) ? peakLeft : peakRight;
                    peak = std::max(peak, std::fabs(block[i]));
                }
            }
            // The meters are post-fader and post-mute, so a muted strip's meter falls toward 0.
            followPeak(strip.levelLeft, effectiveGain * peakLeft);
            followPeak(strip.levelRight, effectiveGain * peakRight);
        }

        // Each open strip gets a block, all zeros when muted or not playing.
        std::vector<float> &out = channelBlocks[id];
        out.resize(block.size());
        for (size_t i = 0; i < block.size(); ++i)
            out[i] = block[i] * effectiveGain;
        // Below 0.0001 (-80 dB) the strip is left out of the master.
        if (effectiveGain > 0.0001f)
            addIntoMaster(block, c, effectiveGain, masterBlock);
    }

    for (AudioCapture *capture : m_masterInputs) {
        if (!capture || !capture->isOpen())
            continue;
        // Master inputs skip the strips: unity gain, with no trim, filter, mute or meter of their
        // own.
        if (playSourceLocked(capture, m_sources.at(capture), frames, block))
            addIntoMaster(block, channelsOf(capture), 1.0f, masterBlock);
    }

    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    for (size_t i = 0; i < masterBlock.size(); ++i) {
        // The peak is taken before clipping, so the master meter can show values above 1.
        const float y = masterBlock[i] * m_masterGain;
        float &peak = (i % 2 == 0) ? peakLeft : peakRight;
        peak = std::max(peak, std::fabs(y));
        masterBlock[i] = std::clamp(y, -1.0f, 1.0f);
    }
    followPeak(m_masterLevelLeft, peakLeft);
    followPeak(m_masterLevelRight, peakRight);

    const MixSpan span{m_mixed, frames, false};
    // The next mix starts where this one ended.
    m_mixed = end;
    return span;
}
