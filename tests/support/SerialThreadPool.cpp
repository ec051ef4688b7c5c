// Under the thread checker only: Qt's global thread pool keeps a single
// pooled thread that never expires.
//
// Qt (not built for the checker) hands work to its pooled threads through a
// list of idle threads guarded by its own futex-based mutex, which the
// checker cannot see; with two or more pooled threads growing and sliding
// that list it reports a race inside QtCore with no frame of ours. One
// long-lived pooled thread leaves QtGui's parallel fills serial in these test
// programs and changes nothing of our own threads, so every access of ours
// is still checked.
#include <QThreadPool>

namespace {

struct SerialThreadPool
{
    SerialThreadPool()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        pool->setExpiryTimeout(-1);
        pool->setMaxThreadCount(1);
    }
};

const SerialThreadPool serialThreadPool;

} // namespace
