// The frame store between a camera's capture thread and its readers: copies
// and shared frames show the newest complete frame, a shared frame never
// changes while it is held, and buffers are reused once readers let go.

#include "capture/FrameStore.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>

namespace {

// Writes a frame whose every byte is value.
void writeFilled(FrameStore &store, uint8_t value)
{
    store.write([&](uint8_t *rgba) {
        std::memset(rgba, value, std::size_t(store.width()) * std::size_t(store.height()) * 4);
        return true;
    });
}

// Keeps the first byte, serial and capture time of every frame it is handed.
class RecordingSink : public IFrameSink
{
public:
    void onCameraFrame(const std::shared_ptr<const SharedFrame> &frame) override
    {
        values.push_back(frame->pixels[0]);
        serials.push_back(frame->serial);
        times.push_back(frame->captureNs);
    }
    std::vector<uint8_t> values;
    std::vector<uint64_t> serials;
    std::vector<int64_t> times;
};

bool allBytesAre(const SharedFrame &frame, uint8_t value)
{
    return std::all_of(frame.pixels.begin(), frame.pixels.end(), [&](uint8_t b) { return b == value; });
}

} // namespace

class TestFrameStore : public QObject
{
    Q_OBJECT

private slots:
    void aZeroFrameIsSharedBeforeTheFirstOne()
    {
        FrameStore store;
        QVERIFY(!store.share());
        store.reset(8, 4);
        const auto frame = store.share();
        QVERIFY(frame);
        QCOMPARE(frame->width, 8);
        QCOMPARE(frame->height, 4);
        QCOMPARE(frame->pixels, std::vector<uint8_t>(8 * 4 * 4, 0));
        QVERIFY(frame->serial != 0);
    }

    void readersSeeTheNewestFrameAndItsNumber()
    {
        FrameStore store;
        store.reset(8, 4);
        const auto zero = store.share();
        writeFilled(store, 7);
        QVERIFY(store.hasNewFrame());
        const auto first = store.share();
        QVERIFY(allBytesAre(*first, 7));
        QVERIFY(first->serial != zero->serial);
        // the same frame asked again has the same number
        QCOMPARE(store.share()->serial, first->serial);
        std::vector<uint8_t> copy;
        store.read(copy);
        QCOMPARE(copy, first->pixels);
        QVERIFY(!store.hasNewFrame());
        // a fill that fails leaves the previous frame the newest
        store.write([](uint8_t *rgba) {
            rgba[0] = 99;
            return false;
        });
        QCOMPARE(store.share()->serial, first->serial);
        QVERIFY(allBytesAre(*store.share(), 7));
        store.read(copy);
        QCOMPARE(copy[0], uint8_t(7));
    }

    void aHeldFrameNeverChanges()
    {
        FrameStore store;
        store.reset(8, 4);
        writeFilled(store, 1);
        const auto held = store.share();
        for (uint8_t value = 2; value < 20; ++value)
            writeFilled(store, value);
        QVERIFY(allBytesAre(*held, 1));
        QVERIFY(allBytesAre(*store.share(), 19));
    }

    void buffersAreReusedOnceReadersLetGo()
    {
        FrameStore store;
        store.reset(8, 4);
        std::set<const uint8_t *> buffers;
        for (uint8_t value = 1; value < 50; ++value) {
            writeFilled(store, value);
            // a view holds the newest frame until the next one replaces it
            const auto shown = store.share();
            buffers.insert(shown->pixels.data());
            QVERIFY(allBytesAre(*shown, value));
        }
        QVERIFY2(buffers.size() <= 3, qPrintable(QString::number(buffers.size())));
    }

    void framesHeldForeverDoNotStopDelivery()
    {
        // e.g. the textures of windows that are hidden and no longer redraw
        FrameStore store;
        store.reset(8, 4);
        std::vector<std::shared_ptr<const SharedFrame>> held;
        for (uint8_t value = 1; value < 12; ++value) {
            writeFilled(store, value);
            held.push_back(store.share());
            QVERIFY(allBytesAre(*held.back(), value));
        }
        for (std::size_t i = 0; i < held.size(); ++i)
            QVERIFY(allBytesAre(*held[i], uint8_t(i + 1)));
    }

    void aFrameOutlivesItsStore()
    {
        std::shared_ptr<const SharedFrame> frame;
        {
            FrameStore store;
            store.reset(8, 4);
            writeFilled(store, 5);
            frame = store.share();
        }
        QVERIFY(allBytesAre(*frame, 5));
    }

    void aReopenedStoreNumbersOnward()
    {
        FrameStore store;
        store.reset(8, 4);
        writeFilled(store, 3);
        const std::uint64_t before = store.share()->serial;
        store.reset(4, 2);
        const auto zero = store.share();
        QVERIFY(zero->serial > before);
        QCOMPARE(zero->pixels, std::vector<uint8_t>(4 * 2 * 4, 0));
    }

    // A take's track gets the newest frame when it joins, then every frame
    // in order with its capture time, until it leaves.
    void sinksGetEveryFrameFromTheNewestOn()
    {
        FrameStore store;
        store.reset(4, 2);
        auto early = std::make_shared<RecordingSink>();
        store.addSink(early); // only the all-zero frame so far: nothing to hand over
        QVERIFY(early->values.empty());
        store.write([](uint8_t *rgba) { std::memset(rgba, 7, 32); return true; }, 1'000);
        auto late = std::make_shared<RecordingSink>();
        store.addSink(late);
        store.addSink(late); // once only
        store.write([](uint8_t *rgba) { std::memset(rgba, 8, 32); return true; }, 2'000);
        store.write([](uint8_t *) { return false; }, 3'000); // a failed frame goes nowhere
        store.removeSink(early.get());
        store.write([](uint8_t *rgba) { std::memset(rgba, 9, 32); return true; }, 4'000);
        QCOMPARE(early->values, (std::vector<uint8_t>{7, 8}));
        QCOMPARE(late->values, (std::vector<uint8_t>{7, 8, 9}));
        QCOMPARE(late->times, (std::vector<int64_t>{1'000, 2'000, 4'000}));
        QVERIFY(std::is_sorted(late->serials.begin(), late->serials.end()));
        QCOMPARE(early->serials, std::vector<uint64_t>(late->serials.begin(), late->serials.begin() + 2));
        // Without a capture time the frame is stamped when it is written.
        writeFilled(store, 10);
        QVERIFY(late->times.back() > 4'000);
    }

    // A compressed camera's frame carries its compressed picture (shared) and
    // a picture decoded at its own size, smaller than the camera's or none;
    // a reader of whole frames gets the smaller one enlarged, and a frame
    // without a picture leaves the reader's copy as it was.
    void compressedFramesCarryTheirPictureAtItsOwnSize()
    {
        FrameStore store;
        store.reset(8, 4);
        auto jpeg = std::make_shared<CompressedPicture>();
        jpeg->bytes = {0xff, 0xd8, 0xff, 0xd9};
        store.writeCompressed(
            jpeg, 4, 2,
            [](uint8_t *rgba) {
                for (int i = 0; i < 8; ++i)
                    std::memset(rgba + i * 4, 10 + i, 4);
                return true;
            },
            1000);
        std::shared_ptr<const SharedFrame> frame = store.share();
        QCOMPARE(frame->width, 4);
        QCOMPARE(frame->height, 2);
        QCOMPARE(frame->pixels.size(), std::size_t(4 * 2 * 4));
        QCOMPARE(frame->compressed.get(), jpeg.get());
        QCOMPARE(frame->captureNs, int64_t(1000));
        std::vector<uint8_t> whole;
        store.read(whole);
        QCOMPARE(whole.size(), std::size_t(8 * 4 * 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                QCOMPARE(int(whole[std::size_t(y * 8 + x) * 4]), 10 + (y / 2) * 4 + x / 2);
        frame.reset();

        bool filled = false;
        store.writeCompressed(
            jpeg, 0, 0,
            [&](uint8_t *) {
                filled = true;
                return true;
            },
            2000);
        QVERIFY(!filled);
        frame = store.share();
        QCOMPARE(frame->width, 0);
        QVERIFY(frame->pixels.empty());
        QCOMPARE(frame->compressed.get(), jpeg.get());
        QCOMPARE(frame->captureNs, int64_t(2000));
        std::vector<uint8_t> kept = whole;
        store.read(kept);
        QCOMPARE(kept, whole);
        frame.reset();

        // A picture larger than the camera's size is no picture of it.
        store.writeCompressed(jpeg, 16, 4, [&](uint8_t *) { return filled = true; }, 3000);
        QVERIFY(!filled);
        QCOMPARE(store.share()->width, 0);

        // Raw frames are whole again and carry no compressed picture.
        writeFilled(store, 7);
        frame = store.share();
        QCOMPARE(frame->width, 8);
        QCOMPARE(frame->height, 4);
        QVERIFY(allBytesAre(*frame, 7));
        QCOMPARE(frame->pixels.size(), std::size_t(8 * 4 * 4));
        QVERIFY(!frame->compressed);
    }

    void sharedFramesAreNeverTornWhileACameraWrites()
    {
        FrameStore store;
        store.reset(64, 32);
        std::atomic<bool> stop{false};
        std::thread camera([&] {
            for (uint8_t value = 1; !stop.load(); ++value)
                writeFilled(store, value);
        });
        int torn = 0;
        std::vector<std::shared_ptr<const SharedFrame>> recent;
        for (int i = 0; i < 2000; ++i) {
            recent.push_back(store.share());
            if (recent.size() > 3)
                recent.erase(recent.begin());
            for (const auto &frame : recent)
                torn += allBytesAre(*frame, frame->pixels[0]) ? 0 : 1;
        }
        stop = true;
        camera.join();
        QCOMPARE(torn, 0);
    }
};

QTEST_GUILESS_MAIN(TestFrameStore)
#include "tst_frame_store.moc"
