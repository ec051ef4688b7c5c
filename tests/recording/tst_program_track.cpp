#include "TakeDoubles.h"
#include "app/recording/ProgramTrack.h"

#include <QTest>

#include <barrier>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace {

// A picture whose first byte tells its camera and slot: camera * 40 + slot.
std::shared_ptr<const SharedFrame> picture(int channel, int64_t slot)
{
    auto frame = std::make_shared<SharedFrame>();
    frame->width = 2;
    frame->height = 2;
    frame->pixels.assign(16, uint8_t(channel * 40 + slot));
    return frame;
}

// One step of a script: a camera places a picture ("p"), a camera fills
// slots with its last picture ("r"), a cut ("c"), the clock tick's settle
// ("s"), or the end of the take ("f").
struct Step
{
    char what;
    int channel;
    int64_t slot;
};

std::vector<uint8_t> values(std::initializer_list<std::pair<int, int64_t>> frames)
{
    std::vector<uint8_t> v;
    for (const auto &[channel, slot] : frames)
        v.push_back(uint8_t(channel * 40 + slot));
    return v;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)
Q_DECLARE_METATYPE(std::vector<uint8_t>)

// The order in which the capture threads and the GUI thread reach the
// program track changes nothing in its file as long as the cut comes before
// the tick that settles its frame; what comes too late is counted.
class ProgramTrackTest : public QObject
{
    Q_OBJECT
private slots:
    void fileFollowsTheCuts_data()
    {
        QTest::addColumn<std::vector<Step>>("steps");
        QTest::addColumn<std::vector<uint8_t>>("file");
        QTest::addColumn<int>("repeated");
        QTest::addColumn<int>("dropped");
        QTest::addColumn<int>("late");

        // Both cameras ahead of the GUI thread: the cut still lands on slot 2.
        QTest::newRow("cut after the pictures")
            << std::vector<Step>{{'p', 1, 0}, {'p', 2, 0}, {'p', 1, 1}, {'p', 2, 1}, {'p', 1, 2}, {'p', 2, 2},
                                 {'p', 1, 3}, {'p', 2, 3}, {'s', 0, 2}, {'c', 2, 2}, {'s', 0, 4}, {'f', 0, 4}}
            << values({{1, 0}, {1, 1}, {2, 2}, {2, 3}}) << 0 << 0 << 0;
        // The GUI thread settled the cut's frame before the live camera's
        // picture came: the program waits for the picture.
        QTest::newRow("cut before the pictures")
            << std::vector<Step>{{'p', 1, 0}, {'c', 2, 1}, {'s', 0, 3}, {'p', 2, 0}, {'p', 1, 1}, {'p', 1, 2},
                                 {'p', 2, 1}, {'p', 2, 2}, {'f', 0, 3}}
            << values({{1, 0}, {2, 1}, {2, 2}}) << 0 << 0 << 0;
        // Cut to a camera that has no picture of that very slot (a slower
        // camera): its newest one, then its own pictures; its gaps repeat.
        QTest::newRow("cut to a slower camera")
            << std::vector<Step>{{'p', 2, 0}, {'p', 1, 0}, {'p', 1, 1}, {'p', 2, 2}, {'p', 1, 2}, {'p', 1, 3},
                                 {'c', 2, 1}, {'s', 0, 4}, {'p', 2, 4}, {'p', 1, 4}, {'f', 0, 5}}
            << values({{1, 0}, {2, 0}, {2, 2}, {2, 2}, {2, 4}}) << 1 << 0 << 0;
        // The GUI thread does not tick: once a camera is kMaxWaitSlots
        // ahead the program moves on with the cuts it has; a cut that comes
        // after its frame was written switches at the next frame (camera 2 has
        // no picture that early: the last one repeats).
        QTest::newRow("GUI thread blocked")
            << std::vector<Step>{{'p', 1, 0},  {'p', 1, 1},  {'p', 1, 2},  {'p', 1, 3}, {'p', 1, 4},
                                 {'p', 1, 5},  {'p', 1, 6},  {'p', 1, 7},  {'p', 1, 8}, {'p', 1, 9},
                                 {'p', 2, 9},  {'c', 2, 0},  {'f', 0, 4}}
            << values({{1, 0}, {1, 1}, {1, 1}, {1, 1}}) << 2 << 0 << 1;
        // The live camera stalls: the other camera's lead ends the wait,
        // the live camera's slots repeat, and its picture that comes after
        // its slot was written is dropped, counted.
        QTest::newRow("live camera late")
            << std::vector<Step>{{'p', 1, 0}, {'s', 0, 20}, {'p', 2, 0},  {'p', 2, 1},  {'p', 2, 2},
                                 {'p', 2, 3}, {'p', 2, 4},  {'p', 2, 5},  {'p', 2, 6},  {'p', 2, 7},
                                 {'p', 2, 8}, {'p', 2, 9},  {'p', 1, 1},  {'p', 1, 2},  {'f', 0, 3}}
            << values({{1, 0}, {1, 0}, {1, 2}}) << 1 << 1 << 0;
        // A camera whose track fills its stalled slots lets the program on at once.
        QTest::newRow("stalled camera padded")
            << std::vector<Step>{{'p', 1, 0}, {'s', 0, 5}, {'r', 1, 3}, {'p', 1, 4}, {'f', 0, 6}}
            << values({{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 4}, {1, 4}}) << 4 << 0 << 0;
    }
    void fileFollowsTheCuts()
    {
        QFETCH(std::vector<Step>, steps);
        QFETCH(std::vector<uint8_t>, file);
        QFETCH(int, repeated);
        QFETCH(int, dropped);
        QFETCH(int, late);
        auto encoder = std::make_shared<RecordingEncoder>();
        ProgramTrack program(encoder, {1, 2}, 1);
        for (const Step &step : steps) {
            switch (step.what) {
            case 'p': program.onPicture(step.channel, step.slot, picture(step.channel, step.slot)); break;
            case 'r': program.onRepeat(step.channel, step.slot); break;
            case 'c': program.addCut(step.channel, step.slot); break;
            case 's': program.settleBefore(step.slot); break;
            case 'f': program.finish(step.slot); break;
            }
        }
        const RecordingEncoder::File written = encoder->file();
        QCOMPARE(written.values, file);
        const ProgramTrackCounters counters = program.counters();
        QCOMPARE(counters.written, int64_t(file.size()));
        QCOMPARE(counters.repeated, int64_t(repeated));
        QCOMPARE(counters.dropped, int64_t(dropped));
        QCOMPARE(counters.late, int64_t(late));
    }

    // Two capture threads and the GUI thread at once, in step slot by slot
    // (none runs ahead of the others by more than a slot) but in any order
    // within a slot: the file is the cut list's, frame for frame.
    void threadsInAnyOrder()
    {
        constexpr int64_t kSlots = 60;
        const std::map<int64_t, int> cuts{{7, 2}, {8, 1}, {23, 2}, {41, 1}, {42, 2}};
        auto encoder = std::make_shared<RecordingEncoder>();
        ProgramTrack program(encoder, {1, 2}, 1);
        std::barrier step(3);
        auto camera = [&](int channel) {
            for (int64_t slot = 0; slot < kSlots; ++slot) {
                program.onPicture(channel, slot, picture(channel, slot));
                step.arrive_and_wait();
            }
        };
        std::thread first(camera, 1), second(camera, 2);
        for (int64_t slot = 0; slot < kSlots; ++slot) {
            if (const auto cut = cuts.find(slot); cut != cuts.end())
                program.addCut(cut->second, slot);
            program.settleBefore(slot + 1);
            step.arrive_and_wait();
        }
        first.join();
        second.join();
        program.finish(kSlots);
        std::vector<uint8_t> expected;
        int live = 1;
        for (int64_t slot = 0; slot < kSlots; ++slot) {
            if (const auto cut = cuts.find(slot); cut != cuts.end())
                live = cut->second;
            expected.push_back(uint8_t(live * 40 + slot));
        }
        QCOMPARE(encoder->file().values, expected);
        const ProgramTrackCounters counters = program.counters();
        QCOMPARE(counters.repeated, int64_t(0));
        QCOMPARE(counters.dropped, int64_t(0));
        QCOMPARE(counters.late, int64_t(0));
    }

    // After the end nothing more reaches the file, and the program holds no
    // camera picture any more (the cameras get their buffers back).
    void finishLetsThePicturesGo()
    {
        auto encoder = std::make_shared<RecordingEncoder>();
        ProgramTrack program(encoder, {1, 2}, 1);
        std::weak_ptr<const SharedFrame> held;
        {
            auto p = picture(2, 3);
            held = p;
            program.onPicture(2, 3, std::move(p));
        }
        program.onPicture(1, 0, picture(1, 0));
        QVERIFY(!held.expired());
        program.finish(2);
        QVERIFY(held.expired());
        program.onPicture(1, 1, picture(1, 1));
        program.addCut(2, 1);
        QCOMPARE(encoder->file().values, values({{1, 0}, {1, 0}}));
    }
};

QTEST_GUILESS_MAIN(ProgramTrackTest)
#include "tst_program_track.moc"
