/*
 * Tests adapter discovery, the encoder catalog and the encoder benchmark. PCI names and sysfs
 * detection are checked against files built in a temporary directory. HardwareCapabilities is
 * driven with stub detectors, probes and measure functions, so its threads, signals and stored
 * results can be observed. FixedGpus stands in for adapter detection, ScriptedMeasure stands in
 * for the timed encode and can hold one call until it is interrupted or released, and
 * MessageCollector captures log lines from any thread. Each case starts with the benchmark group
 * cleared from QSettings, and the benchmark cases refresh the encoder list before one starts.
 */
#include "encoding/BenchmarkStore.h"
#include "encoding/HardwareCapabilities.h"
#include "encoding/hardware/sysfs/PciIdNames.h"
#include "encoding/hardware/sysfs/SysfsGpuDetector.h"
#include "platform/CpuModel.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Creates any missing parent directories first, so callers can write deep sysfs-style paths in one
// call. A failed open records a test failure and returns from this helper only.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// A miniature pci.ids database in the usual layout. Vendor lines start at column 0, device lines
// under a vendor start with one tab, subsystem lines start with two tabs, and '#' starts a
// comment. The two-tab line's second number is looked up as a device in pciNames to show that
// subsystem lines are not devices.
const QByteArray kPciIds = "# test database\n"
                           "10de  NVIDIA Corporation\n"
                           "\t2204  GA102 [GeForce RTX 3090]\n"
                           "\t\t10de 1454  subsystem line\n"
                           "8086  Intel Corporation\n"
                           "\t9a49  TigerLake-LP GT2 [Iris Xe Graphics]\n"
                           "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n";

// Adapter detector stub that hands back the list it was built with on every call, so a case fixes
// which adapters HardwareCapabilities sees without reading sysfs.
class FixedGpus : public IGpuDetector
{
public:
    explicit FixedGpus(std::vector<GpuAdapter> list) : m_list(std::move(list)) {}
    std::vector<GpuAdapter> adapters() const override { return m_list; }

private:
    std::vector<GpuAdapter> m_list;
};

// Reduces an option list to its display names in order, so a catalog's contents and ordering can
// be compared as one QStringList.
QStringList names(const std::vector<EncoderOption> &options)
{
    QStringList out;
    for (const EncoderOption &o : options)
        out << o.name;
    return out;
}

// Every message while it lives, from any thread.
class MessageCollector
{
public:
    // Clears what an earlier collector gathered, then installs the handler and keeps the one that
    // was active so the destructor can put it back. The state is static because
    // qInstallMessageHandler takes a plain function with no object to carry it.
    MessageCollector()
    {
        {
            QMutexLocker guard(&s_lock);
            s_messages.clear();
        }
        s_previous = qInstallMessageHandler(&MessageCollector::collect);
    }
    ~MessageCollector() { qInstallMessageHandler(s_previous); }
    // Substring match through QStringList::filter, case sensitive. It is taken under the lock
    // because lines may arrive from the benchmark's worker thread while a case reads them.
    QStringList matching(const QString &part) const
    {
        QMutexLocker guard(&s_lock);
        return s_messages.filter(part);
    }

private:
    // Appends each message and does not pass it on to the previously installed handler, so
    // collected lines stay out of the normal test output.
    static void collect(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        QMutexLocker guard(&s_lock);
        s_messages << text;
    }
    static inline QMutex s_lock;
    static inline QStringList s_messages;
    static inline QtMessageHandler s_previous = nullptr;
};

// A measure function the test steers: it counts its calls, notes the
// thread's nice value, answers from a speed table and holds the call with
// the number `hold` (1 is the first) until it is interrupted or released.
class ScriptedMeasure
{
public:
    // A hold of 0 never matches a call number, because calls count from 1, so the default never
    // blocks. The scale multiplies every figure so that a second run's results can be told from a
    // first run's; for example, 2.0 turns veryfast's 70 into 140.
    explicit ScriptedMeasure(int hold = 0, double scale = 1.0) : m_hold(hold), m_scale(scale) {}

    // The returned lambda captures this, so the ScriptedMeasure must outlive every
    // HardwareCapabilities built from it. The cases declare it before the capabilities object, so
    // it is destroyed last.
    HardwareCapabilities::Measure function()
    {
        return [this](const EncoderOption &o, const std::string &preset, std::stop_token interrupt) {
            std::unique_lock guard(m_lock);
            // The call number, nice value and job label are recorded under the lock before any
            // hold, so a held call already shows in calls() and jobs() while it waits.
            const int call = ++m_calls;
            // getpriority with PRIO_PROCESS and a thread id reads that one thread's nice value on
            // Linux. automaticBenchmarkRunsOnce uses this to see the priority of the benchmark's
            // thread.
            m_niceValues.push_back(getpriority(PRIO_PROCESS, id_t(gettid())));
            m_jobs << o.name + ' ' + QString::fromStdString(preset);
            if (call == m_hold) {
                m_changed.notify_all();
                // The stop_token overload of wait returns either when release() sets m_released or
                // when the caller requests a stop. The next line counts only calls whose token was
                // stopped.
                m_changed.wait(guard, interrupt, [this] { return m_released; });
                m_interrupted += interrupt.stop_requested() ? 1 : 0;
            }
            m_changed.notify_all();
            return speed(o, preset) * m_scale;
        };
    }
    // Speed table in frames per second. libx265 gives 30 at ultrafast and 10 otherwise; every
    // other encoder gives 180 for ultrafast, 100 for superfast and 70 for anything else. The
    // summaries and preset choices the cases expect are worked from these figures.
    static double speed(const EncoderOption &o, const std::string &preset)
    {
        if (o.encoderName == "libx265")
            return preset == "ultrafast" ? 30.0 : 10.0;
        return preset == "ultrafast" ? 180.0 : preset == "superfast" ? 100.0 : 70.0;
    }
    // The release stays in force, but the hold applies to a single call number, so later calls
    // never block in any case.
    void release()
    {
        std::lock_guard guard(m_lock);
        m_released = true;
        m_changed.notify_all();
    }
    int calls() const
    {
        std::lock_guard guard(m_lock);
        return m_calls;
    }
    int interrupted() const
    {
        std::lock_guard guard(m_lock);
        return m_interrupted;
    }
    QStringList jobs() const
    {
        std::lock_guard guard(m_lock);
        return m_jobs;
    }
    std::vector<int> niceValues() const
    {
        std::lock_guard guard(m_lock);
        return m_niceValues;
    }

private:
    const int m_hold;
    const double m_scale;
    mutable std::mutex m_lock;
    // A condition_variable_any, because only it offers the wait overload that takes a stop_token.
    std::condition_variable_any m_changed;
    int m_calls = 0;
    int m_interrupted = 0;
    bool m_released = false;
    QStringList m_jobs;
    std::vector<int> m_niceValues;
};

// Software H.264 and HEVC as the probe finds them on a machine without a GPU.
std::unique_ptr<HardwareCapabilities> capabilities(ScriptedMeasure &measure, std::function<bool(const EncoderOption &)> probe = {})
{
    // An empty std::function means every candidate opens. With no adapters, the published list is
    // then the libx264 row followed by the libx265 row.
    if (!probe)
        probe = [](const EncoderOption &) { return true; };
    return std::make_unique<HardwareCapabilities>(std::make_unique<FixedGpus>(std::vector<GpuAdapter>{}),
                                                  std::move(probe), measure.function());
}

// Waits for the encoder list the probe publishes.
bool published(HardwareCapabilities &caps)
{
    // Returns false if 20 s pass first; the call sites turn that into a failure through QVERIFY.
    return QTest::qWaitFor([&] { return !caps.isProbing() && !caps.options().empty(); }, 20000);
}

// The order in which a full benchmark of the two software rows measures its jobs: three x264
// presets, then two x265 presets. Cases compare recorded jobs against this list and expect 5 calls
// for a full run.
const QStringList kAllJobs{"Software H.264 veryfast", "Software H.264 superfast", "Software H.264 ultrafast",
                           "Software HEVC veryfast", "Software HEVC ultrafast"};

} // namespace

// One temporary directory serves every case of the object; pciNames and sysfsDetection both write
// the same pci.ids in it.
class HardwareCapabilitiesTest : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Silences libav logging, so the real probes and encodes in realProbesOnThisMachine and
    // realMeasurement do not flood the output.
    void initTestCase() { av_log_set_level(AV_LOG_QUIET); }
    // Each case starts without a stored benchmark result.
    void init() { QSettings(QStringLiteral("Korvex"), QStringLiteral("Korvex")).remove(QStringLiteral("EncoderBenchmark")); }

    // Each row gives a vendor id, a device id and the text describe should return. A known pair
    // gives the vendor name then the device name. A device missing under a known vendor gives the
    // vendor name alone. An unknown vendor gives "PCI" plus both ids as four lowercase hex digits.
    void pciNames_data()
    {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("expected");
        QTest::newRow("device listed") << 0x10de << 0x2204 << "NVIDIA Corporation GA102 [GeForce RTX 3090]";
        QTest::newRow("second vendor") << 0x8086 << 0x9a49 << "Intel Corporation TigerLake-LP GT2 [Iris Xe Graphics]";
        QTest::newRow("device unknown") << 0x1002 << 0x1234 << "Advanced Micro Devices, Inc. [AMD/ATI]";
        QTest::newRow("subsystem id is no device") << 0x10de << 0x1454 << "NVIDIA Corporation";
        QTest::newRow("vendor unknown") << 0x1af4 << 0x1050 << "PCI 1af4:1050";
    }
    // Rewrites the database for each row. It also checks that a database file that does not exist
    // falls back to the same "PCI vvvv:dddd" form rather than failing.
    void pciNames()
    {
        QFETCH(int, vendor);
        QFETCH(int, device);
        QFETCH(QString, expected);
        const QString db = dir.filePath("pci.ids");
        writeFile(db, kPciIds);
        QCOMPARE(PciIdNames::describe(db, uint16_t(vendor), uint16_t(device)), expected);
        QCOMPARE(PciIdNames::describe(dir.filePath("missing.ids"), 0x10de, 0x2204), QString("PCI 10de:2204"));
    }

    void sysfsDetection()
    {
        // /sys/class/drm as the kernel lays it out: card and render entries
        // are links to the PCI device; connectors are ignored.
        const QString root = dir.filePath("sys");
        // The vendor and device files hold hex with a trailing newline, the way the kernel writes
        // them. Only the first device gets a driver link, and the last path part of that link's
        // target is the name reported as the driver.
        const QString devices = root + "/devices/pci0000:00";
        writeFile(devices + "/0000:01:00.0/vendor", "0x10de\n");
        writeFile(devices + "/0000:01:00.0/device", "0x2204\n");
        writeFile(devices + "/0000:00:02.0/vendor", "0x8086\n");
        writeFile(devices + "/0000:00:02.0/device", "0x9a49\n");
        QDir().mkpath(root + "/drivers/nvidia");
        QFile::link(root + "/drivers/nvidia", devices + "/0000:01:00.0/driver");
        const QString drm = root + "/class/drm";
        // card0 and renderD128 point at the same device and must merge into one adapter. card1 is
        // the second device, which has no render node.
        for (const auto &[entry, device] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"card0", "0000:01:00.0"}, {"renderD128", "0000:01:00.0"}, {"card1", "0000:00:02.0"}}) {
            QDir().mkpath(drm + "/" + entry);
            QFile::link(devices + "/" + device, drm + "/" + entry + "/device");
        }
        // A connector directory without a device link, which must not count as an adapter.
        QDir().mkpath(drm + "/card0-HDMI-A-1");
        writeFile(dir.filePath("pci.ids"), kPciIds);

        const std::vector<GpuAdapter> found = SysfsGpuDetector(drm, dir.filePath("pci.ids"), "/dev/dri").adapters();
        // Three drm entries with links give two adapters, because they resolve to two PCI devices.
        // The render node path is built from the third constructor argument plus the entry name.
        QCOMPARE(found.size(), size_t(2));
        QCOMPARE(found[0].description, QString("NVIDIA Corporation GA102 [GeForce RTX 3090]"));
        QCOMPARE(found[0].renderNode, QString("/dev/dri/renderD128"));
        QCOMPARE(found[0].driver, QString("nvidia"));
        QCOMPARE(found[1].vendorId, PciVendor::Intel);
        QCOMPARE(found[1].renderNode, QString());
        // A drm directory that does not exist yields no adapters rather than an error.
        QVERIFY(SysfsGpuDetector(dir.filePath("nothing")).adapters().empty());
    }

    void candidatesFollowAdapters()
    {
        // With these two adapters the catalog offers eight rows: the two software rows first, then
        // two for the first adapter and four for the second, which carries a render node. With no
        // adapters only the software rows remain.
        std::vector<GpuAdapter> gpus(2);
        gpus[0].vendorId = PciVendor::Nvidia;
        gpus[1].vendorId = PciVendor::Intel;
        gpus[1].renderNode = "/dev/dri/renderD128";
        QCOMPARE(names(EncoderCatalog::candidates(gpus)),
                 (QStringList{"Software H.264", "Software HEVC", "NVENC H.264", "NVENC HEVC", "VAAPI H.264",
                              "VAAPI HEVC", "QSV H.264", "QSV HEVC"}));
        QCOMPARE(names(EncoderCatalog::candidates({})), (QStringList{"Software H.264", "Software HEVC"}));
        // Only what opens is listed, and each row records what it names.
        const auto list = EncoderCatalog::available(gpus, [](const EncoderOption &o) {
            return o.software || o.encoderName == "hevc_vaapi";
        });
        QCOMPARE(names(list), (QStringList{"Software H.264", "Software HEVC", "VAAPI HEVC"}));
        // The kept HEVC row carries libx265 and the hevc flag. The hardware row carries the second
        // adapter's render node as its device.
        QCOMPARE(list[1].encoderName, std::string("libx265"));
        QVERIFY(list[1].hevc);
        QCOMPARE(list[2].device, std::string("/dev/dri/renderD128"));
    }

    void realProbesOnThisMachine()
    {
        // Opens real encoders through the local FFmpeg build, so libx264 and libx265 must be
        // present there. An unknown encoder name must fail to open.
        QVERIFY(EncoderCatalog::probe({"Software H.264", "CPU Encoding", "libx264", false, {}, true}));
        QVERIFY(EncoderCatalog::probe({"Software HEVC", "CPU Encoding", "libx265", true, {}, true}));
        QVERIFY(!EncoderCatalog::probe({"Nothing", "", "no_such_encoder", false, {}, false}));
        // No GPU here: the hardware encoders must not open.
        if (SysfsGpuDetector().adapters().empty())
            QVERIFY(!EncoderCatalog::probe({"NVENC H.264", "", "h264_nvenc", false, {}, false}));
    }

    // Two setups. No adapters gives only the two software rows. Two adapters give four rows, since
    // only the first adapter adds rows here.
    void detectionTexts_data()
    {
        QTest::addColumn<bool>("withGpus");
        QTest::addColumn<QString>("gpu");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << false << "No GPU detected" << "[UNAVAILABLE] Hardware encoding not found" << 2;
        QTest::newRow("two") << true << "NVIDIA Corporation X | Virtual adapter" << "[AVAILABLE] Hardware encoding supported" << 4;
    }
    void detectionTexts()
    {
        QFETCH(bool, withGpus);
        QFETCH(QString, gpu);
        QFETCH(QString, summary);
        QFETCH(int, rows);
        std::vector<GpuAdapter> gpus;
        if (withGpus) {
            gpus.resize(2);
            gpus[0].vendorId = PciVendor::Nvidia;
            gpus[0].description = "NVIDIA Corporation X";
            gpus[1].vendorId = 0x1af4;
            gpus[1].description = "Virtual adapter";
        }
        // No measure function is passed, so only probing and the texts are exercised.
        HardwareCapabilities caps(std::make_unique<FixedGpus>(gpus), [](const EncoderOption &) { return true; });
        // Before any refresh, the GPU text is a placeholder.
        QCOMPARE(caps.hardwareGpuInfo(), QString("Detecting GPU..."));
        QSignalSpy info(&caps, &HardwareCapabilities::hardwareInfoChanged);
        QSignalSpy list(&caps, &HardwareCapabilities::encoderCapabilitiesChanged);
        // One refresh must raise the info signal and the list signal exactly once each. The list
        // arrives only after probing has ended, so waiting on that signal is enough before reading
        // the final texts.
        caps.refreshEncoderCapabilities();
        QVERIFY(list.wait());
        QCOMPARE(info.count(), 1);
        QCOMPARE(list.count(), 1);
        QVERIFY(!caps.isProbing());
        // Adapter descriptions are joined with " | " in adapter order.
        QCOMPARE(caps.hardwareGpuInfo(), gpu);
        QCOMPARE(caps.hardwareSummary(), summary);
        // Only the thread-count suffix is checked, because the processor name differs from machine
        // to machine.
        QVERIFY(caps.hardwareCpuInfo().endsWith(QString(" | %1 threads").arg(QThread::idealThreadCount())));
        const QVariantList entries = caps.encoderCapabilities();
        QCOMPARE(entries.size(), rows);
        // each row tells the settings page what its encoder can take
        QCOMPARE(entries[0].toMap(), (QVariantMap{{"name", "Software H.264"},
                                                  {"note", "CPU Encoding"},
                                                  {"encoderName", "libx264"},
                                                  {"profiles", QStringList{"Baseline", "Main", "High"}},
                                                  {"lookahead", true},
                                                  {"bFrames", true},
                                                  {"liveBitrate", true}}));
        QCOMPARE(entries[1].toMap().value("name").toString(), QString("Software HEVC"));
        QCOMPARE(entries[1].toMap().value("profiles").toStringList(), QStringList{"Main"});
        QCOMPARE(entries[1].toMap().value("liveBitrate").toBool(), false);
        // option() indexes the published list. An index past its end gives the software H.264 row,
        // the same answer as during a probe.
        QCOMPARE(caps.option(1).encoderName, std::string("libx265"));
        QCOMPARE(caps.option(99).encoderName, std::string("libx264"));
    }

    // The probe encodes run on their own thread: the caller returns at once
    // with the old texts and an empty list, which arrive together when the
    // probe is done. A refresh and a benchmark asked for meanwhile follow it.
    void probeRunsOffTheCallersThread()
    {
        // The probe callback blocks on this mutex and condition until the case sets open. This
        // keeps the first probe running while the case makes calls against the object.
        std::mutex lock;
        std::condition_variable released;
        bool open = false;
        std::vector<std::thread::id> probeThreads;
        std::atomic<int> measured{0};
        HardwareCapabilities caps(
            std::make_unique<FixedGpus>(std::vector<GpuAdapter>{}),
            [&](const EncoderOption &) {
                // released.wait drops the lock while it blocks, so the case can take the lock to
                // set open.
                std::unique_lock guard(lock);
                probeThreads.push_back(std::this_thread::get_id());
                released.wait(guard, [&] { return open; });
                return true;
            },
            [&](const EncoderOption &, const std::string &, std::stop_token) {
                ++measured;
                return 100.0;
            });
        QSignalSpy list(&caps, &HardwareCapabilities::encoderCapabilitiesChanged);
        QSignalSpy info(&caps, &HardwareCapabilities::hardwareInfoChanged);
        QSignalSpy bench(&caps, &HardwareCapabilities::benchmarkStateChanged);
        caps.refreshEncoderCapabilities();
        QVERIFY(caps.isProbing());
        QVERIFY(caps.encoderCapabilities().isEmpty());
        QCOMPARE(caps.hardwareSummary(), QString("Scanning hardware acceleration..."));
        QCOMPARE(caps.option(5).encoderName, std::string("libx264")); // a take meanwhile records software H.264
        caps.refreshEncoderCapabilities();
        // The benchmark is accepted and reported as running at once, with one state signal, even
        // though it has no list to measure yet.
        QVERIFY(caps.runHardwareBenchmark());
        QVERIFY(caps.isBenchmarking());
        QCOMPARE(bench.count(), 1);
        // After 50 ms nothing has been published or measured, which shows the benchmark waits for
        // the probe instead of measuring an empty list.
        QTest::qWait(50);
        QCOMPARE(list.count(), 0);
        QCOMPARE(measured.load(), 0);
        {
            std::lock_guard guard(lock);
            open = true;
        }
        released.notify_all();
        // The second refresh probes again, then the benchmark runs on that list.
        QTRY_COMPARE(list.count(), 2);
        QCOMPARE(info.count(), 2);
        QCOMPARE(caps.encoderCapabilities().size(), 2);
        QCOMPARE(caps.hardwareSummary(), QString("[UNAVAILABLE] Hardware encoding not found"));
        QTRY_VERIFY(!caps.isBenchmarking());
        QCOMPARE(bench.count(), 2);
        QCOMPARE(measured.load(), 5); // x264 at three presets, x265 at two
        // Taken again to read probeThreads, which the probe threads wrote under this lock.
        std::lock_guard guard(lock);
        // Four probe calls, two candidates probed by each of the two refreshes, and none of them
        // ran on the case's own thread.
        QCOMPARE(probeThreads.size(), size_t(4));
        for (const std::thread::id &id : probeThreads)
            QVERIFY(id != std::this_thread::get_id());
    }

    // Resolution index 0 is the largest setting tried (the 4K row) and index 4 is the floor when
    // nothing fits. Frame-rate index 2 is 25 fps and index 0 is 23.976 fps.
    void recommendation_data()
    {
        QTest::addColumn<double>("fastest");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("framerate");
        QTest::addColumn<double>("rate");
        // Frame-rate indices of the settings window's list (4 = 30.00, 8 = 60.00).
        QTest::newRow("4K60 fits") << 4.0 * 60 * 1.2 * 4 << 0 << 8 << 60.0;
        // The rows agree with a need of four times the frame rate, times 1.2, times the pixel
        // count relative to 1080p. 1080p30 then needs 144, so 180 fits it while 1440p30 (256) and
        // 1080p60 (288) do not. 300 reaches 1440p30, 128 falls back to 1080p25 (120), and 4K60
        // needs exactly the 1152 given.
        QTest::newRow("1080p30") << 180.0 << 2 << 4 << 30.0;
        QTest::newRow("1440p30") << 300.0 << 1 << 4 << 30.0;
        QTest::newRow("1080p25") << 128.0 << 2 << 2 << 25.0;
        QTest::newRow("too slow for anything") << 10.0 << 4 << 0 << 23.976;
    }
    void recommendation()
    {
        QFETCH(double, fastest);
        QFETCH(int, resolution);
        QFETCH(int, framerate);
        QFETCH(double, rate);
        // Encoder 1 gets the row's speed and encoder 0 a third of it, so the faster encoder 1 is
        // always recommended and its figure alone decides the resolution and rate.
        const std::vector<EncoderBenchmark::Result> results{{0, "veryfast", fastest / 3}, {1, "veryfast", fastest}};
        const EncoderBenchmark::Recommendation r = EncoderBenchmark::recommend(results);
        QCOMPARE(r.resolutionIndex, resolution);
        QCOMPARE(r.framerateIndex, framerate);
        QCOMPARE(r.framerate, rate);
        QCOMPARE(r.encoderIndex, 1);
    }

    // The preset a take gets for its cameras' sizes and rates: the slowest
    // whose measured 1080p speed covers the load with 20 % to spare.
    void speedPreset_data()
    {
        QTest::addColumn<QString>("cameras"); // "count x width x height @ fps", comma separated
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("warned");
        // With veryfast 60, superfast 90 and ultrafast 180 fps: one 1080p30 camera needs 30 × 1.2
        // = 36 and stays at veryfast, while two need 72 and move to superfast. 1080p50 needs
        // exactly 60, so an equal speed is enough; 1080p51 needs 61.2 and is not covered.
        QTest::newRow("one 1080p30") << "1x1920x1080@30" << "veryfast" << false;
        QTest::newRow("two 1080p30") << "2x1920x1080@30" << "superfast" << false;
        QTest::newRow("one 1080p60 weighs as two 1080p30") << "1x1920x1080@60" << "superfast" << false;
        QTest::newRow("1080p50 needs exactly the slowest") << "1x1920x1080@50" << "veryfast" << false;
        QTest::newRow("1080p51 is over it") << "1x1920x1080@51" << "superfast" << false;
        // A 720p camera weighs 1280×720 / (1920×1080) ≈ 0.44 of a 1080p one. Four at 30 fps need 4
        // × 30 × 0.44 × 1.2 ≈ 64, more than veryfast's 60. The mixed row needs (2 × 60 × 0.44 +
        // 25) × 1.2 ≈ 94, just over superfast's 90.
        QTest::newRow("four 720p30") << "4x1280x720@30" << "superfast" << false;
        QTest::newRow("four 1080p30") << "4x1920x1080@30" << "ultrafast" << false;
        QTest::newRow("mixed sizes and rates") << "2x1280x720@60,1x1920x1080@25" << "ultrafast" << false;
        QTest::newRow("a camera without a size counts as 1080p") << "2x0x0@30" << "superfast" << false;
        QTest::newRow("no cameras") << "" << "veryfast" << false;
        // 4 × 30 × 4 × 1.2 = 576 fps exceeds even ultrafast's 180. The fastest preset is used
        // anyway, and one warning quotes both figures.
        QTest::newRow("too heavy for any preset") << "4x3840x2160@30" << "ultrafast" << true;
    }
    void speedPreset()
    {
        QFETCH(QString, cameras);
        QFETCH(QString, expected);
        QFETCH(bool, warned);
        std::vector<StreamLoad> streams;
        // Each group, such as 2x1280x720@60, splits on x and @ into count, width, height and frame
        // rate. The count adds that many identical streams.
        for (const QString &group : cameras.split(',', Qt::SkipEmptyParts)) {
            const QStringList n = group.split(QRegularExpression("[x@]"));
            QCOMPARE(n.size(), 4);
            streams.insert(streams.end(), size_t(n[0].toInt()), StreamLoad{n[1].toInt(), n[2].toInt(), n[3].toDouble()});
        }
        // Encoder 0 has three preset measurements. Encoder 1 has a single one with an empty
        // preset, the form a hardware encoder's result takes.
        const std::vector<EncoderBenchmark::Result> results{
            {0, "veryfast", 60.0}, {0, "superfast", 90.0}, {0, "ultrafast", 180.0}, {1, "", 400.0}};
        MessageCollector log;
        QCOMPARE(QString::fromStdString(EncoderBenchmark::speedPresetFor(results, 0, streams)), expected);
        // Counted before the further calls below, so only the first call's warning is compared.
        const QStringList warnings = log.matching("cannot keep up");
        QCOMPARE(warnings.size(), warned ? 1 : 0);
        if (warned) {
            QCOMPARE(warnings[0], QString("[ApplicationManager] This machine cannot keep up with the take's cameras: "
                                          "4 x 3840x2160 at 30 fps need 576.0 fps at 1080p with 20 % headroom, the "
                                          "encoder's fastest measured speed is 180.0 fps; recording at the fastest "
                                          "preset ultrafast"));
        }
        // A hardware encoder's one measurement names no preset.
        QCOMPARE(EncoderBenchmark::speedPresetFor(results, 1, streams), std::string(warned ? "ultrafast" : ""));
        // Nothing measured for the encoder: the fastest preset, and the log says why.
        QCOMPARE(EncoderBenchmark::speedPresetFor({}, 0, streams), std::string("ultrafast"));
        // Exactly one such line: the calls that had results added none of these.
        QCOMPARE(log.matching("No encoder benchmark result yet").size(), 1);
    }

    // Each measurement sleeps 20 ms, so the benchmark is still running when a second request comes
    // and must refuse it. The refresh is not awaited, because a benchmark asked for during a probe
    // waits for the list.
    void benchmarkRunsOnWorkerAndReports()
    {
        HardwareCapabilities caps(std::make_unique<FixedGpus>(std::vector<GpuAdapter>{}),
                                  [](const EncoderOption &) { return true; },
                                  [](const EncoderOption &o, const std::string &preset, std::stop_token) {
                                      QThread::msleep(20);
                                      if (o.encoderName == "libx265")
                                          return preset == "ultrafast" ? 30.0 : 10.0;
                                      return preset == "ultrafast" ? 180.0 : preset == "superfast" ? 100.0 : 70.0;
                                  });
        caps.refreshEncoderCapabilities();
        QSignalSpy state(&caps, &HardwareCapabilities::benchmarkStateChanged);
        QVERIFY(caps.runHardwareBenchmark());
        QVERIFY(caps.isBenchmarking());
        QVERIFY(!caps.runHardwareBenchmark());
        QTRY_VERIFY(!caps.isBenchmarking());
        // Two state changes, one at the start and one at the finish.
        QCOMPARE(state.count(), 2);
        // Results are listed in measuring order, each with one decimal.
        QCOMPARE(caps.benchmarkSummary(),
                 QString("Software H.264 veryfast: 70.0 fps | Software H.264 superfast: 100.0 fps | "
                         "Software H.264 ultrafast: 180.0 fps | Software HEVC veryfast: 10.0 fps | "
                         "Software HEVC ultrafast: 30.0 fps"));
        // The fastest figure, 180 fps from x264 at ultrafast, gives 1080p at 30 fps, matching the
        // recommendation table. The x264 row is recommended over the slower x265 row.
        QCOMPARE(caps.recommendedResolutionIndex(), 2);
        QCOMPARE(caps.recommendedFramerateIndex(), 4);
        QCOMPARE(caps.recommendedFramerate(), 30.0);
        QCOMPARE(caps.recommendedEncoderIndex(), 0);
        // Two 1080p30 cameras need 2 × 30 × 1.2 = 72 fps. Veryfast's 70 falls short and
        // superfast's 100 covers it.
        QCOMPARE(caps.speedPresetFor(0, std::vector<StreamLoad>(2, StreamLoad{1920, 1080, 30.0})), std::string("superfast"));
        // A fixed preset wins over the measured choice until it is cleared.
        caps.setFixedSpeedPreset("medium");
        QCOMPARE(caps.speedPresetFor(0, std::vector<StreamLoad>(2, StreamLoad{1920, 1080, 30.0})), std::string("medium"));
        caps.setFixedSpeedPreset({});
        QCOMPARE(caps.speedPresetFor(0, std::vector<StreamLoad>(2, StreamLoad{1920, 1080, 30.0})), std::string("superfast"));
        // The stored result is what the next start uses.
        const auto stored = BenchmarkStore::load(BenchmarkMachine::current(caps.options()));
        QVERIFY(stored);
        // The stored copy reads back to the same summary as the live result.
        QCOMPARE(EncoderBenchmark::summary(*stored, caps.options()), caps.benchmarkSummary());
    }

    // Eight real frames at ultrafast must give a positive speed, and an encoder that does not open
    // gives 0.
    void realMeasurement()
    {
        const EncoderOption x264{"Software H.264", "CPU Encoding", "libx264", false, {}, true};
        QVERIFY(EncoderBenchmark::measure(x264, "ultrafast", 8) > 0.0);
        QCOMPARE(EncoderBenchmark::measure({"No", "", "no_such_encoder", false, {}, false}, "", 8), 0.0);
        // An interrupted measurement ends with the few frames in flight and
        // reports nothing; one that ignored the request would encode a
        // million frames first.
        std::stop_source stop;
        // The stop comes from another thread after 300 ms, while measure is busy encoding on this
        // one.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop.request_stop();
        });
        QCOMPARE(EncoderBenchmark::measure(x264, "ultrafast", 1000000, stop.get_token()), 0.0);
        // Joined after measure returns, so the stop_source outlives the thread's use of it.
        stopper.join();
    }

    // The processor's name tells machines apart for a stored result.
    void cpuModelFromCpuInfo_data()
    {
        // The rows fix which line the parser must pick. On x86 it is the first model name line. On
        // the board it is the Hardware line, even though a Model line follows. On older ARM it is
        // the capitalised Processor line. An empty value falls through to the next key, and an
        // empty string comes back when nothing matches.
        QTest::addColumn<QByteArray>("cpuinfo");
        QTest::addColumn<QString>("model");
        QTest::newRow("x86") << QByteArray("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) "
                                           "i7-8700 CPU @ 3.20GHz\n\nprocessor\t: 1\nmodel name\t: Intel(R) Core(TM) "
                                           "i7-8700 CPU @ 3.20GHz\n")
                             << "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
        QTest::newRow("ARM board") << QByteArray("processor\t: 0\nBogoMIPS\t: 108.00\nCPU part\t: 0xd08\n\n"
                                                 "Hardware\t: BCM2835\nModel\t\t: Raspberry Pi 4\n")
                                   << "BCM2835";
        QTest::newRow("older ARM") << QByteArray("Processor\t: ARMv7 Processor rev 4 (v7l)\nprocessor\t: 0\n")
                                   << "ARMv7 Processor rev 4 (v7l)";
        QTest::newRow("empty value skipped") << QByteArray("model name\t:\nHardware\t: Board\n") << "Board";
        QTest::newRow("nothing") << QByteArray() << "";
    }
    void cpuModelFromCpuInfo()
    {
        QFETCH(QByteArray, cpuinfo);
        QFETCH(QString, model);
        QCOMPARE(CpuModel::fromCpuInfo(cpuinfo), model);
        // The live reading only has to be non-empty, since its text differs per machine.
        QVERIFY(!CpuModel::current().isEmpty());
    }

    // With the automatic benchmark on, the first published list is measured
    // once in the background; refreshing the same list meanwhile or
    // afterwards measures nothing more. The benchmark's thread (and the
    // encoders it starts) run at the lowest priority.
    void automaticBenchmarkRunsOnce()
    {
        // The first measurement is held, so the benchmark is reliably still running while the case
        // checks the interim behaviour.
        ScriptedMeasure measure(1);
        auto caps = capabilities(measure);
        caps->setAutomaticBenchmark(true);
        QVERIFY(!caps->isBenchmarking()); // the list is not known yet
        caps->refreshEncoderCapabilities();
        QVERIFY(published(*caps));
        // The benchmark starts as soon as the list is published, with no runHardwareBenchmark
        // call.
        QVERIFY(caps->isBenchmarking());
        QCOMPARE(caps->benchmarkSummary(), QString("Benchmark running..."));
        QTRY_COMPARE(measure.calls(), 1);
        {
            // Until a result exists a take starts at the fastest preset and says why.
            MessageCollector log;
            QCOMPARE(caps->speedPresetFor(0, {StreamLoad{1280, 720, 30.0}}), std::string("ultrafast"));
            QCOMPARE(log.matching("No encoder benchmark result"),
                     QStringList("[ApplicationManager] No encoder benchmark result yet (the benchmark is running): "
                                 "the take starts at the fastest preset ultrafast"));
            // A fixed preset needs no result.
            caps->setFixedSpeedPreset("veryfast");
            QCOMPARE(caps->speedPresetFor(0, {StreamLoad{1280, 720, 30.0}}), std::string("veryfast"));
            // Still one line, because the fixed preset returned without logging a missing result.
            QCOMPARE(log.matching("No encoder benchmark result").size(), 1);
            caps->setFixedSpeedPreset({});
        }
        QSignalSpy list(caps.get(), &HardwareCapabilities::encoderCapabilitiesChanged);
        // A refresh while the held measurement waits publishes the same list again and must not
        // restart or add a benchmark. Turning the automatic benchmark on a second time must not
        // either.
        caps->refreshEncoderCapabilities();
        QVERIFY(list.wait(20000));
        caps->setAutomaticBenchmark(true);
        measure.release();
        QTRY_VERIFY(!caps->isBenchmarking());
        // Five calls in the plain job order show the held call finished normally and no job was
        // repeated.
        QCOMPARE(measure.calls(), 5);
        QCOMPARE(measure.jobs(), kAllJobs);
        // One 720p30 camera needs about 30 × 0.44 × 1.2 ≈ 16 fps, well within veryfast's 70.
        QCOMPARE(caps->speedPresetFor(0, {StreamLoad{1280, 720, 30.0}}), std::string("veryfast"));
        // A refresh after a result exists measures nothing more.
        caps->refreshEncoderCapabilities();
        QVERIFY(list.wait(20000));
        QVERIFY(!caps->isBenchmarking());
        QCOMPARE(measure.calls(), 5);
        // Every call saw nice value 19, the lowest priority on Linux.
        QCOMPARE(measure.niceValues(), std::vector<int>(5, 19));
    }

    // A stored result is the next start's when it was measured on this
    // machine with this encoder list; otherwise that start measures again
    // and stores its own.
    void storedResultFollowsTheMachine_data()
    {
        // Each row breaks one part of the stored record and gives how many measurements the next
        // start should make: 0 when the record is reused, 5 for a full run, and 3 when the list
        // has lost its HEVC row.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("calls");
        QTest::newRow("same machine and list") << "" << 0;
        QTest::newRow("other processor") << "cpuModel" << 5;
        QTest::newRow("other thread count") << "threads" << 5;
        QTest::newRow("other encoder list") << "encoders" << 3;
        QTest::newRow("measured on other pictures") << "content" << 5;
        QTest::newRow("stored before the pictures were noted") << "no content" << 5;
        QTest::newRow("damaged figure") << "fps" << 5;
    }
    void storedResultFollowsTheMachine()
    {
        QFETCH(QString, change);
        QFETCH(int, calls);
        QString firstSummary;
        {
            ScriptedMeasure measure;
            auto caps = capabilities(measure);
            caps->setAutomaticBenchmark(true);
            caps->refreshEncoderCapabilities();
            QVERIFY(published(*caps));
            QTRY_VERIFY(!caps->isBenchmarking());
            QCOMPARE(measure.calls(), 5);
            firstSummary = caps->benchmarkSummary();
        }
        {
            // The record is a QSettings group holding the processor model, the thread count, the
            // encoder names, a content version and per-result figures. These checks confirm the
            // first start wrote the identifying keys before one of them is altered.
            QSettings settings(QStringLiteral("Korvex"), QStringLiteral("Korvex"));
            settings.beginGroup(QStringLiteral("EncoderBenchmark"));
            QCOMPARE(settings.value("cpuModel").toString(), CpuModel::current());
            QCOMPARE(settings.value("threads").toInt(), QThread::idealThreadCount());
            QCOMPARE(settings.value("encoders").toStringList(), (QStringList{"Software H.264", "Software HEVC"}));
            QCOMPARE(settings.value("content").toInt(), EncoderBenchmark::kContentVersion);
            // Each row alters one identifying key, corrupts a figure or removes the content
            // version. The encoders row is handled by the probe below, and the first row changes
            // nothing.
            if (change == "cpuModel")
                settings.setValue("cpuModel", "Another processor");
            else if (change == "threads")
                settings.setValue("threads", QThread::idealThreadCount() + 1);
            else if (change == "fps")
                settings.setValue("results/1/fps", "fast");
            else if (change == "content")
                settings.setValue("content", EncoderBenchmark::kContentVersion + 1);
            else if (change == "no content")
                settings.remove("content");
        }
        // The next start, measuring other figures so the two can be told apart.
        ScriptedMeasure measure(0, 2.0);
        // The encoders row changes the list through the probe, not the settings: libx265 does not
        // open, so only the three x264 jobs run.
        auto caps = capabilities(measure, [&](const EncoderOption &o) {
            return change != "encoders" || o.encoderName != "libx265";
        });
        caps->setAutomaticBenchmark(true);
        caps->refreshEncoderCapabilities();
        QVERIFY(published(*caps));
        QTRY_VERIFY(!caps->isBenchmarking());
        QCOMPARE(measure.calls(), calls);
        if (calls == 0) {
            QCOMPARE(caps->benchmarkSummary(), firstSummary);
            // With the reused figures, one 1080p60 camera needs 72 fps, beyond veryfast's 70, so
            // superfast is chosen.
            QCOMPARE(caps->speedPresetFor(0, {StreamLoad{1920, 1080, 60.0}}), std::string("superfast"));
            return;
        }
        // The new figures are doubled, so veryfast now measures 140 and covers the same 72 fps.
        // The new record must also be stored and read back.
        QVERIFY(caps->benchmarkSummary().startsWith("Software H.264 veryfast: 140.0 fps"));
        QCOMPARE(caps->speedPresetFor(0, {StreamLoad{1920, 1080, 60.0}}), std::string("veryfast"));
        const auto stored = BenchmarkStore::load(BenchmarkMachine::current(caps->options()));
        QVERIFY(stored);
        QCOMPARE(EncoderBenchmark::summary(*stored, caps->options()), caps->benchmarkSummary());
    }

    // A take pauses the benchmark: the measurement it cut into is taken
    // again after the take and nothing is measured meanwhile.
    void takePausesTheBenchmark()
    {
        // The second call, x264 at superfast, is held so the take arrives in the middle of a
        // measurement.
        ScriptedMeasure measure(2);
        auto caps = capabilities(measure);
        caps->refreshEncoderCapabilities();
        QVERIFY(published(*caps));
        QVERIFY(caps->runHardwareBenchmark());
        QTRY_COMPARE(measure.calls(), 2);
        QSignalSpy state(caps.get(), &HardwareCapabilities::benchmarkStateChanged);
        // The state signal fires at once, while the worker still has to stop the held call.
        // isBenchmarking stays true because the benchmark is paused, not ended.
        caps->setTakeRunning(true);
        QCOMPARE(state.count(), 1);
        QVERIFY(caps->isBenchmarking());
        QCOMPARE(caps->benchmarkSummary(), QString("Benchmark waits for the take to end"));
        // The pause takes effect on the worker, hence the wait. The held call counts as
        // interrupted and no new call starts.
        QTRY_VERIFY(caps->isBenchmarkPaused());
        QCOMPARE(measure.calls(), 2);
        QCOMPARE(measure.interrupted(), 1);
        {
            MessageCollector log;
            // With no result yet the take gets ultrafast, and the log names the pause as the
            // reason.
            QCOMPARE(caps->speedPresetFor(0, {}), std::string("ultrafast"));
            const QStringList lines = log.matching("No encoder benchmark result");
            QCOMPARE(lines.size(), 1);
            QVERIFY(lines[0].contains("(the benchmark is paused until the take ends)"));
        }
        QVERIFY(!caps->runHardwareBenchmark()); // one benchmark at a time
        // Ending the take resumes the benchmark at once. The remaining calls run unheld, because
        // only call 2 was held.
        caps->setTakeRunning(false);
        QCOMPARE(caps->benchmarkSummary(), QString("Benchmark running..."));
        QTRY_VERIFY(!caps->isBenchmarking());
        // Six calls: the two before the take, the repeated superfast job and the remaining three.
        QCOMPARE(measure.calls(), 6);
        QStringList jobs = kAllJobs;
        jobs.insert(2, kAllJobs[1]); // the measurement the take cut into, again
        QCOMPARE(measure.jobs(), jobs);
        QVERIFY(caps->benchmarkSummary().startsWith("Software H.264 veryfast: 70.0 fps | Software H.264 superfast: 100.0 fps"));
        QVERIFY(BenchmarkStore::load(BenchmarkMachine::current(caps->options())));
    }

    // The operator cannot start a benchmark during a take: the buttons read
    // canRunBenchmark and show the reason, and the call itself refuses with
    // a log line. After the take it starts as before.
    void benchmarkRefusedDuringTake()
    {
        ScriptedMeasure measure;
        auto caps = capabilities(measure);
        caps->refreshEncoderCapabilities();
        QVERIFY(published(*caps));
        QVERIFY(caps->canRunBenchmark());
        QCOMPARE(caps->benchmarkUnavailableReason(), QString());
        QSignalSpy state(caps.get(), &HardwareCapabilities::benchmarkStateChanged);
        caps->setTakeRunning(true);
        // Starting a take emits a state change, so the buttons bound to canRunBenchmark update.
        QCOMPARE(state.count(), 1);
        QVERIFY(!caps->canRunBenchmark());
        QCOMPARE(caps->benchmarkUnavailableReason(),
                 QString("Not available during a take: the benchmark would take the processor from the take's encoders"));
        {
            MessageCollector log;
            QVERIFY(!caps->runHardwareBenchmark());
            QCOMPARE(log.matching("[ApplicationManager] Benchmark refused: a take is running").size(), 1);
        }
        QVERIFY(!caps->isBenchmarking());
        // The refused request emitted no state change.
        QCOMPARE(state.count(), 1);
        caps->setTakeRunning(false);
        // Ending the take emits again, and the benchmark becomes available.
        QCOMPARE(state.count(), 2);
        QVERIFY(caps->canRunBenchmark());
        QVERIFY(caps->runHardwareBenchmark());
        QVERIFY(!caps->canRunBenchmark());
        QCOMPARE(caps->benchmarkUnavailableReason(), QString("A benchmark is already running"));
        QTRY_VERIFY(!caps->isBenchmarking());
        QCOMPARE(measure.jobs(), kAllJobs); // nothing was measured for the refused request
    }

    // The operator's cancel: the measurement under way is interrupted, the
    // rest is not measured, nothing is stored, and a new benchmark can start
    // and finish afterwards.
    void cancelStopsTheBenchmark()
    {
        ScriptedMeasure measure(2);
        auto caps = capabilities(measure);
        caps->refreshEncoderCapabilities();
        QVERIFY(published(*caps));
        QVERIFY(caps->runHardwareBenchmark());
        QTRY_COMPARE(measure.calls(), 2);
        // stopBenchmark returns only after the held call has ended, since the interrupted count is
        // checked straight away without waiting.
        caps->stopBenchmark();
        QVERIFY(!caps->isBenchmarking());
        QVERIFY(caps->canRunBenchmark());
        QCOMPARE(caps->benchmarkSummary(), QString("Benchmark stopped before it finished"));
        QCOMPARE(measure.interrupted(), 1);
        QCOMPARE(measure.calls(), 2);
        QVERIFY(!BenchmarkStore::load(BenchmarkMachine::current(caps->options())));
        measure.release();
        // A fresh benchmark measures all five jobs again from the start rather than resuming.
        QVERIFY(caps->runHardwareBenchmark());
        QTRY_VERIFY(!caps->isBenchmarking());
        QCOMPARE(measure.calls(), 2 + kAllJobs.size());
        QVERIFY(BenchmarkStore::load(BenchmarkMachine::current(caps->options())));
    }

    // Quitting mid-benchmark: the measurement under way is interrupted,
    // nothing more is measured and nothing is stored. The second
    // measurement here would never end by itself.
    void quittingStopsTheBenchmark_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("stopped at quit") << false;
        QTest::newRow("destroyed") << true;
    }
    void quittingStopsTheBenchmark()
    {
        QFETCH(bool, destroy);
        ScriptedMeasure measure(2);
        auto caps = capabilities(measure);
        caps->setAutomaticBenchmark(true);
        caps->refreshEncoderCapabilities();
        QVERIFY(published(*caps));
        QTRY_COMPARE(measure.calls(), 2);
        if (destroy) {
            // Destroying the object must interrupt the held measurement and wait for it, because
            // the counts are read right after.
            caps.reset();
        } else {
            caps->stopBenchmark();
            QVERIFY(!caps->isBenchmarking());
            QCOMPARE(caps->benchmarkSummary(), QString("Benchmark stopped before it finished"));
        }
        QCOMPARE(measure.calls(), 2);
        QCOMPARE(measure.interrupted(), 1);
        // Nothing is stored under the key for the two software rows, the list this case published.
        QVERIFY(!BenchmarkStore::load(BenchmarkMachine::current(EncoderCatalog::candidates({}))));
    }

    // A benchmark under way when the probe publishes another encoder list
    // starts over on the new list, so no figure lands on another encoder's row.
    void listChangeRestartsTheBenchmark()
    {
        ScriptedMeasure measure(1);
        // Read by the probe on the probe thread, hence atomic. Turning it off makes the next probe
        // drop the HEVC row.
        std::atomic<bool> hevc{true};
        auto caps = capabilities(measure, [&](const EncoderOption &o) { return hevc || o.encoderName != "libx265"; });
        caps->refreshEncoderCapabilities();
        QVERIFY(published(*caps));
        QVERIFY(caps->runHardwareBenchmark());
        QTRY_COMPARE(measure.calls(), 1);
        hevc = false;
        QSignalSpy list(caps.get(), &HardwareCapabilities::encoderCapabilitiesChanged);
        caps->refreshEncoderCapabilities();
        QVERIFY(list.wait(20000));
        QCOMPARE(caps->options().size(), size_t(1));
        QTRY_VERIFY(!caps->isBenchmarking());
        QCOMPARE(measure.interrupted(), 1);
        // One interrupted call plus a full restart of the three x264 jobs makes 4 calls.
        QCOMPARE(measure.calls(), 4);
        QCOMPARE(caps->benchmarkSummary(), QString("Software H.264 veryfast: 70.0 fps | Software H.264 superfast: "
                                                   "100.0 fps | Software H.264 ultrafast: 180.0 fps"));
    }
};

// Runs the cases with a QCoreApplication and no GUI; the signal spies and QTRY waits rely on its
// event loop.
QTEST_GUILESS_MAIN(HardwareCapabilitiesTest)
#include "tst_hardware_capabilities.moc"
