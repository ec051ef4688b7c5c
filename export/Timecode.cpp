#include "export/Timecode.h"

#include "export/TimelineRate.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int64_t kSecondsPerDay = 24 * 3600;

// Labels skipped at the start of each minute that is not a tenth minute.
int64_t droppedPerMinute(TimecodeRate rate)
{
    return rate.dropFrame() ? rate.framesPerSecond() / 15 : 0;
}

// Rates above this many frames per second are no video rates; keeping the
// ratio's terms below it keeps a day's products far inside 64 bits.
constexpr int64_t kMaxRateTerm = 1000000;

bool saneRate(TimecodeRate rate)
{
    return rate.isValid() && rate.numerator <= kMaxRateTerm && rate.denominator <= kMaxRateTerm;
}

} // namespace

TimecodeRate TimecodeRate::fromTimeline(const TimelineRate &rate, double frameRate)
{
    if (rate.ntsc)
        return {int64_t(rate.timebase) * 1000, 1001};
    if (std::isfinite(frameRate) && std::abs(frameRate - std::round(frameRate)) < 0.0005 && frameRate >= 1.0)
        return {int64_t(std::llround(frameRate)), 1};
    if (std::isfinite(frameRate) && frameRate > 0.0 && frameRate < 1e6)
        return {int64_t(std::llround(frameRate * 1000.0)), 1000};
    return {rate.timebase, 1};
}

int TimecodeRate::framesPerSecond() const
{
    if (!isValid())
        return 30;
    const int64_t rounded = (numerator + denominator / 2) / denominator;
    return int(std::max<int64_t>(1, rounded));
}

bool TimecodeRate::dropFrame() const
{
    // 30000/1001 and 60000/1001 only (and their unreduced forms).
    return isValid() && (numerator * 1001 == denominator * 30000 || numerator * 1001 == denominator * 60000);
}

namespace Timecode {

int64_t framesPerDay(TimecodeRate rate)
{
    const int64_t perSecond = rate.framesPerSecond();
    if (!rate.dropFrame())
        return perSecond * kSecondsPerDay;
    const int64_t dropped = droppedPerMinute(rate);
    // 24 h = 144 blocks of ten minutes, each dropping 9 minutes' worth.
    return 144 * (perSecond * 600 - dropped * 9);
}

int64_t frameAtTimeOfDay(int64_t msSinceMidnight, TimecodeRate rate)
{
    if (!saneRate(rate))
        rate = {};
    const int64_t msPerDay = kSecondsPerDay * 1000;
    const int64_t ms = ((msSinceMidnight % msPerDay) + msPerDay) % msPerDay;
    const int64_t frame = ms * rate.numerator / (rate.denominator * 1000);
    return frame % framesPerDay(rate);
}

QString text(int64_t frame, TimecodeRate rate)
{
    if (!saneRate(rate))
        rate = {};
    const int64_t perSecond = rate.framesPerSecond();
    frame = std::max<int64_t>(0, frame) % framesPerDay(rate);
    if (rate.dropFrame()) {
        // Turn the frame count into the label count by adding back the
        // labels skipped before it.
        const int64_t dropped = droppedPerMinute(rate);
        const int64_t perTenMinutes = perSecond * 600 - dropped * 9;
        const int64_t perMinute = perSecond * 60 - dropped;
        const int64_t tens = frame / perTenMinutes;
        const int64_t rest = frame % perTenMinutes;
        frame += dropped * 9 * tens;
        if (rest > dropped)
            frame += dropped * ((rest - dropped) / perMinute);
    }
    const int64_t ff = frame % perSecond;
    const int64_t totalSeconds = frame / perSecond;
    char label[24];
    const int length = std::snprintf(label, sizeof label, "%02d:%02d:%02d%c%0*d", int(totalSeconds / 3600),
                                     int((totalSeconds / 60) % 60), int(totalSeconds % 60),
                                     rate.dropFrame() ? ';' : ':', perSecond > 99 ? 3 : 2, int(ff));
    return QString::fromLatin1(label, length);
}

std::optional<int64_t> frameOf(const QString &label, TimecodeRate rate)
{
    if (!saneRate(rate))
        return std::nullopt;
    static const QRegularExpression pattern(QStringLiteral("^(\\d{2}):(\\d{2}):(\\d{2})[:;](\\d{2,3})$"));
    const QRegularExpressionMatch m = pattern.match(label);
    if (!m.hasMatch())
        return std::nullopt;
    const int64_t hh = m.captured(1).toLongLong();
    const int64_t mm = m.captured(2).toLongLong();
    const int64_t ss = m.captured(3).toLongLong();
    const int64_t ff = m.captured(4).toLongLong();
    const int64_t perSecond = rate.framesPerSecond();
    if (hh > 23 || mm > 59 || ss > 59 || ff >= perSecond)
        return std::nullopt;
    const int64_t totalMinutes = hh * 60 + mm;
    int64_t frame = ((hh * 3600 + mm * 60 + ss) * perSecond) + ff;
    if (rate.dropFrame()) {
        const int64_t dropped = droppedPerMinute(rate);
        if (mm % 10 != 0 && ss == 0 && ff < dropped)
            return std::nullopt; // a label drop-frame skips
        frame -= dropped * (totalMinutes - totalMinutes / 10);
    }
    return frame;
}

int64_t sampleOfFrame(int64_t frame, TimecodeRate rate, int sampleRate)
{
    if (!saneRate(rate) || sampleRate <= 0 || sampleRate > 1000000)
        return 0;
    // frame * den * sampleRate / num, halves rounded up; frames of one day
    // keep the product inside 64 bits.
    frame = std::clamp<int64_t>(frame, 0, framesPerDay(rate));
    return (frame * rate.denominator * sampleRate * 2 + rate.numerator) / (rate.numerator * 2);
}

} // namespace Timecode
