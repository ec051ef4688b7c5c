#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct TimelineRate;

// The exact rate a timecode counts at (30000/1001 for 29.97) and how its
// labels read: framesPerSecond() labels per timecode second, and drop-frame
// for 29.97 and 59.94, the only rates drop-frame exists for.
struct TimecodeRate
{
    int64_t numerator = 30;
    int64_t denominator = 1;

    // The timeline's rate as an exact ratio: the NTSC rates as N000/1001,
    // whole rates as N/1, anything else as round(fps * 1000) / 1000.
    static TimecodeRate fromTimeline(const TimelineRate &rate, double frameRate);

    bool isValid() const { return numerator > 0 && denominator > 0; }
    // Labels per timecode second: the rate rounded (30 for 29.97), at least 1.
    int framesPerSecond() const;
    bool dropFrame() const;
};

// Timecode labels are frame counts since midnight: frame n of a file whose
// first frame is labelled s reads s + n. Every file of a take (camera files,
// WAV files, timelines) takes its label from the same start frame, so an
// editor lines the files up exactly, whatever the rate.
namespace Timecode {

// The frame running at msSinceMidnight (the frames that began since
// midnight, counted at the exact rate), within one day of labels.
int64_t frameAtTimeOfDay(int64_t msSinceMidnight, TimecodeRate rate);

// "HH:MM:SS:FF"; drop-frame rates "HH:MM:SS;FF" with the labels drop-frame
// skips (frames 0 and 1 of every minute not divisible by ten at 29.97, 0 to 3
// at 59.94). Frames beyond a day wrap around; negative frames read as 0.
QString text(int64_t frame, TimecodeRate rate);

// The frame a label names (":" or ";" before the frames); nothing for a text
// that is no timecode or names a label the rate does not have.
std::optional<int64_t> frameOf(const QString &text, TimecodeRate rate);

// Labels in one day: 24 h of labels (drop-frame: the frames 24 h of
// drop-frame labels name).
int64_t framesPerDay(TimecodeRate rate);

// Sample of a frame's start at sampleRate, rounded to the nearest sample:
// where a WAV that starts with the frame sits on the same clock.
int64_t sampleOfFrame(int64_t frame, TimecodeRate rate, int sampleRate);

} // namespace Timecode
