#pragma once

#include "encoding/IEncoder.h"
#include "frames/SharedFrame.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// What happened to the program file's frames so far.
struct ProgramTrackCounters
{
    int64_t written = 0;  // frames in the file (camera pictures and repeats)
    int64_t repeated = 0; // file frames that repeat the previous picture
    int64_t dropped = 0;  // pictures of the live camera that are not in the file
    int64_t queued = 0;   // frames waiting in the encoder's queue now
    int64_t late = 0;     // cuts that reached the program after their frame was written
};

// The take's program file: for every slot of the take's grid, the picture
// of the channel the cut list has live at that slot. The cameras' tracks
// hand over each picture they place (the same shared picture their own file
// gets, no copy) with its slot; the GUI thread hands over each cut with the
// slot it starts at and, on every clock tick, the slot before which the cut
// list can no longer change. A slot goes to the encoder once both are known:
// the cut list up to it, and the live camera's picture for it (its track has
// placed that slot or a later one). So the switch lands on the cut's own
// frame, whatever the order in which the threads run. A camera that is
// late by more than kMaxWaitSlots behind the others (or a GUI thread that
// does not tick) does not hold the program back: its slots repeat the
// previous picture, counted, and a cut that comes later than its frame
// switches at the first slot not yet written (counted as late).
//
// Threads: onPicture and onRepeat run on the cameras' capture threads (from
// inside their tracks, under the track's lock) or on the GUI thread when a
// track pads or finishes; addCut, settleBefore, finish and counters on the
// GUI thread; the destructor after the take's stop. m_lock guards
// everything below it and is held while a picture is queued with the
// encoder (lock order: a camera track's lock, then m_lock, then the
// encoder's queue lock; nothing here calls back into a track).
class ProgramTrack
{
public:
    // Slots a camera may run ahead of the program before the program stops
    // waiting for the live camera (bounds the pictures held here).
    static constexpr int64_t kMaxWaitSlots = 8;

    // channels: the cameras whose tracks feed the program; firstChannel:
    // the live channel at slot 0.
    ProgramTrack(std::shared_ptr<IEncoder> encoder, const std::vector<int> &channels, int firstChannel);

    const std::shared_ptr<IEncoder> &encoder() const { return m_encoder; }

    // A camera track placed `picture` at `slot`.
    void onPicture(int channelId, int64_t slot, std::shared_ptr<const SharedFrame> picture);
    // A camera track filled the slots up to `slot` with its last picture.
    void onRepeat(int channelId, int64_t slot);

    // From `slot` on, `channelId` is live.
    void addCut(int channelId, int64_t slot);
    // No cut will start before `slot` any more.
    void settleBefore(int64_t slot);
    // The take ends after frameCount slots: every slot left is written with
    // what arrived, the last picture repeats to the end; nothing more is
    // recorded. After the camera tracks finished.
    void finish(int64_t frameCount);

    ProgramTrackCounters counters() const;

private:
    struct Channel
    {
        // Placed pictures not yet behind the program, oldest first, with
        // the newest one behind it kept for a cut to this camera.
        std::deque<std::pair<int64_t, std::shared_ptr<const SharedFrame>>> pictures;
        int64_t reached = -1; // the track will place nothing at or before this slot
    };

    int channelAtLocked(int64_t slot) const;
    bool readyLocked(int64_t slot) const;
    void writeSlotLocked(int64_t slot);
    void advanceLocked();
    void pruneLocked();

    const std::shared_ptr<IEncoder> m_encoder;
    mutable std::mutex m_lock;
    std::map<int, Channel> m_channels;
    std::vector<std::pair<int64_t, int>> m_cuts; // (first slot, channel), by slot
    int64_t m_settled = 0;   // cuts are final for slots before it
    int64_t m_next = 0;      // the next slot to write
    int64_t m_newest = -1;   // the newest slot any camera reached
    int64_t m_end = -1;      // set by finish()
    int m_pictureChannel = 0; // the camera of the picture last handed to the encoder
    int64_t m_dropped = 0;   // live pictures skipped because the program moved on without them
    int64_t m_late = 0;
};
