#include "platform/WorkerResult.h"

#include <QtTest>

#include <thread>
#include <vector>

namespace {

// What the waiting side saw: each delivered value and the thread it came on.
struct Delivered
{
    std::vector<int> values;
    std::vector<std::thread::id> threads;
};

} // namespace

class TestWorkerResult : public QObject
{
    Q_OBJECT

private slots:
    // A worker's result reaches the waiting thread, on that thread.
    void deliversOnTheWaitingThread()
    {
        Delivered seen;
        WorkerResult<int> result([&](int value) {
            seen.values.push_back(value);
            seen.threads.push_back(std::this_thread::get_id());
        });
        result.expect();
        std::thread worker([&] { result.post(7); });
        QTRY_COMPARE(seen.values.size(), std::size_t(1));
        worker.join();
        QCOMPARE(seen.values.front(), 7);
        QCOMPARE(seen.threads.front(), std::this_thread::get_id());
        QVERIFY(!result.isExpecting());
    }

    // Two results before the waiting thread looks: only the newer one is
    // delivered, once; a result nobody expects waits until one is expected.
    void theNewerResultReplacesOneNotYetDelivered()
    {
        Delivered seen;
        WorkerResult<int> result([&](int value) { seen.values.push_back(value); });
        std::thread worker([&] {
            result.post(1);
            result.post(2);
        });
        worker.join();
        QTest::qWait(5 * int(WorkerResult<int>::kPollInterval.count()));
        QVERIFY(seen.values.empty());
        result.expect();
        QTRY_COMPARE(seen.values.size(), std::size_t(1));
        QCOMPARE(seen.values.front(), 2);
        result.expect();
        QTest::qWait(5 * int(WorkerResult<int>::kPollInterval.count()));
        QCOMPARE(seen.values.size(), std::size_t(1));
    }

    // cancel() drops what an ended worker posted; the next worker's result
    // is delivered as usual.
    void cancelDropsTheResultOfAnEndedWorker()
    {
        Delivered seen;
        WorkerResult<int> result([&](int value) { seen.values.push_back(value); });
        result.expect();
        std::thread first([&] { result.post(1); });
        first.join();
        result.cancel();
        QVERIFY(!result.isExpecting());
        result.expect();
        std::thread second([&] { result.post(2); });
        QTRY_COMPARE(seen.values.size(), std::size_t(1));
        second.join();
        QCOMPARE(seen.values.front(), 2);
    }

    // The delivery may start the next worker and expect its result.
    void aDeliveryMayExpectTheNextResult()
    {
        Delivered seen;
        std::vector<std::thread> workers;
        WorkerResult<int> *self = nullptr;
        WorkerResult<int> result([&](int value) {
            seen.values.push_back(value);
            if (value < 3) {
                self->expect();
                workers.emplace_back([self, value] { self->post(value + 1); });
            }
        });
        self = &result;
        result.expect();
        workers.emplace_back([&] { result.post(1); });
        QTRY_COMPARE(seen.values.size(), std::size_t(3));
        for (std::thread &worker : workers)
            worker.join();
        QCOMPARE(seen.values, (std::vector<int>{1, 2, 3}));
    }
};

QTEST_GUILESS_MAIN(TestWorkerResult)
#include "tst_worker_result.moc"
