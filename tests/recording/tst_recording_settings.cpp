// The recording choices: the one frame-rate table of the settings window's
// list, the resolution names, the encoder row of a shorter list, and the
// choices kept in the settings store between runs.

#include "app/recording/RecordingSettings.h"
#include "encoding/EncoderBenchmark.h"
#include "encoding/GlobalFramerates.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// Qt Test fixture: each private slot is one test, and a slot ending in _data fills a table of rows
// that QTest feeds, row by row, to the slot of the same name without the suffix. Every test builds
// its RecordingSettings on its own store file, obtained from storeWith, so no choice leaks from
// one test or row into another.
class TestRecordingSettings : public QObject
{
    Q_OBJECT

private slots:
    void framerateOfIndex_data();
    void framerateOfIndex();
    void autoFollowsTheFastestCamera();
    void benchmarkNamesTheSameIndices_data();
    void benchmarkNamesTheSameIndices();
    void resolutionName_data();
    void resolutionName();
    void takeFrameRate_data();
    void takeFrameRate();
    void encoderRow_data();
    void encoderRow();
    void storedChoicesLoad_data();
    void storedChoicesLoad();
    void choicesAreStored();
    void encoderStoredByName_data();
    void encoderStoredByName();
    void advancedSwitchDecides();

private:
    // m_dir holds every store file of the run, and m_files numbers them so each call yields a path
    // no earlier call has used; QTemporaryDir removes the folder when the fixture is destroyed.
    QString storeWith(const QByteArray &group);
    QTemporaryDir m_dir;
    int m_files = 0;
};

// Every entry of the "Global Framerate" list as the settings page shows it,
// in its order, and indices outside it.
void TestRecordingSettings::framerateOfIndex_data()
{
    QTest::addColumn<int>("index");
    // The camera value only matters for the Auto row (index 10); listed and out-of-range indices
    // must ignore it.
    QTest::addColumn<double>("camera"); // the fastest running camera, 0 = none
    QTest::addColumn<double>("fps");
    QTest::newRow("23.976 fps (Film / 24p NTSC)") << 0 << 0.0 << 23.976;
    QTest::newRow("24.00 fps (Cinema Standard)") << 1 << 0.0 << 24.0;
    QTest::newRow("25.00 fps (PAL Broadcast)") << 2 << 0.0 << 25.0;
    QTest::newRow("29.97 fps (NTSC Broadcast)") << 3 << 0.0 << 29.97;
    QTest::newRow("30.00 fps (Standard Web/Streaming)") << 4 << 0.0 << 30.0;
    QTest::newRow("48.00 fps (HFR Cinema)") << 5 << 0.0 << 48.0;
    QTest::newRow("50.00 fps (PAL High Motion)") << 6 << 0.0 << 50.0;
    QTest::newRow("59.94 fps (NTSC High Motion)") << 7 << 0.0 << 59.94;
    QTest::newRow("60.00 fps (60p High Framerate)") << 8 << 0.0 << 60.0;
    QTest::newRow("120.00 fps (High Speed / Slomo)") << 9 << 0.0 << 120.0;
    // Index 8 still gives 60 with a 25 fps camera running, so only Auto follows the cameras.
    QTest::newRow("listed rate ignores the cameras") << 8 << 25.0 << 60.0;
    QTest::newRow("Auto, no camera running: the take's 30") << 10 << 0.0 << 30.0;
    QTest::newRow("Auto, fastest camera 25") << 10 << 25.0 << 25.0;
    QTest::newRow("Auto, fastest camera 59.94") << 10 << 59.94 << 59.94;
    // Any index outside 0..10 falls back to 30, the same rate as Auto without a camera, whatever
    // camera rate is set.
    QTest::newRow("past the list") << 11 << 0.0 << 30.0;
    QTest::newRow("past the list with a camera") << 11 << 50.0 << 30.0;
    QTest::newRow("negative") << -1 << 60.0 << 30.0;
    QTest::newRow("far out") << 1000 << 0.0 << 30.0;
}

void TestRecordingSettings::framerateOfIndex()
{
    QFETCH(int, index);
    QFETCH(double, camera);
    QFETCH(double, fps);
    // Pins the list at eleven entries (ten listed rates plus Auto at 10), so a grown or shrunk
    // table fails here before the per-row comparisons mislead.
    QCOMPARE(GlobalFramerates::kEntryCount, 11);
    // The static lookup is checked first; the instance below must agree with it through the getter
    // and through the meta-object property.
    QCOMPARE(RecordingSettings::framerateForIndex(index, camera), fps);

    RecordingSettings settings(storeWith({}));
    // The camera rate is set before the index, so an Auto row already has its camera when the
    // index is chosen.
    settings.setHighestCameraFps(camera);
    settings.setRecordingFramerateIndex(index);
    // The index reads back exactly as given, even out of range; only the derived rate falls back.
    QCOMPARE(settings.recordingFramerateIndex(), index);
    QCOMPARE(settings.selectedGlobalFps(), fps);
    QCOMPARE(settings.property("selectedGlobalFps").toDouble(), fps);
}

void TestRecordingSettings::autoFollowsTheFastestCamera()
{
    RecordingSettings settings(storeWith({}));
    // The spy counts every selectedGlobalFpsChanged emission, and the counts below are cumulative
    // over the whole test.
    QSignalSpy fps(&settings, &RecordingSettings::selectedGlobalFpsChanged);
    // a listed rate does not move with the cameras
    settings.setHighestCameraFps(50.0);
    QCOMPARE(fps.count(), 0);

    // The fresh store starts at index 4 (30 fps); Auto with a 50 fps camera already set moves the
    // rate from 30 to 50, hence one emission.
    settings.setRecordingFramerateIndex(GlobalFramerates::kAutoIndex);
    QCOMPARE(fps.count(), 1);
    QCOMPARE(settings.selectedGlobalFps(), 50.0);
    settings.setHighestCameraFps(25.0);
    QCOMPARE(fps.count(), 2);
    QCOMPARE(settings.selectedGlobalFps(), 25.0);
    // The same camera rate again changes nothing, so no signal: emissions happen only on an actual
    // change of rate.
    settings.setHighestCameraFps(25.0);
    QCOMPARE(fps.count(), 2);
    // the last camera stopped
    settings.setHighestCameraFps(0.0);
    QCOMPARE(fps.count(), 3);
    // With no camera left, Auto falls back to 30, a real change from 25, so the count rises to 3.
    QCOMPARE(settings.selectedGlobalFps(), 30.0);
    // 30 listed after Auto at 30: the same rate, nothing to announce
    settings.setRecordingFramerateIndex(4);
    QCOMPARE(fps.count(), 3);
}

// The benchmark's recommendation names indices of the same list.
void TestRecordingSettings::benchmarkNamesTheSameIndices_data()
{
    QTest::addColumn<double>("fps");
    // These are the rates the benchmark may recommend; QByteArray::number names the rows, e.g.
    // "23.976".
    for (const double fps : {23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0})
        QTest::newRow(QByteArray::number(fps).constData()) << fps;
}

void TestRecordingSettings::benchmarkNamesTheSameIndices()
{
    QFETCH(double, fps);
    // A negative index would mean the benchmark found no row for this rate.
    const int index = EncoderBenchmark::settingsFramerateIndex(fps);
    QVERIFY(index >= 0);
    // Round trip: the benchmark's index, read back with no camera, must give the very rate it was
    // asked for; QCOMPARE on doubles compares fuzzily.
    QCOMPARE(RecordingSettings::framerateForIndex(index, 0.0), fps);
}

void TestRecordingSettings::resolutionName_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "3840x2160 (4K UHD)";
    QTest::newRow("1") << 1 << "2560x1440 (2K QHD)";
    QTest::newRow("2") << 2 << "1920x1080 (1080p FHD)";
    QTest::newRow("3") << 3 << "1280x720 (720p HD)";
    QTest::newRow("4") << 4 << "640x480 (SD)";
    // Out-of-range indices, both past the end and negative, fall back to the 1080p entry (index
    // 2), which is also the resolution a fresh store loads.
    QTest::newRow("past the list") << 7 << "1920x1080 (1080p FHD)";
    QTest::newRow("negative") << -1 << "1920x1080 (1080p FHD)";
}

void TestRecordingSettings::resolutionName()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    RecordingSettings settings(storeWith({}));
    settings.setRecordingResolutionIndex(index);
    QCOMPARE(settings.recordingResolutionIndex(), index);
    QCOMPARE(settings.activeResolutionName(), name);
    // the size a take records at is the one the entry names
    const QSize size = settings.takeSize();
    QVERIFY2(name.startsWith(QStringLiteral("%1x%2 ").arg(size.width()).arg(size.height())), qPrintable(name));
}

// Every listed rate as the exact ratio the files carry; Auto leaves it to the take.
void TestRecordingSettings::takeFrameRate_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("numerator"); // 0: none (Auto)
    QTest::addColumn<int>("denominator");
    // NTSC-family rates are kept as exact ratios over 1001: 24000/1001 ≈ 23.976, never as a
    // rounded decimal.
    QTest::newRow("23.976") << 0 << 24000 << 1001;
    QTest::newRow("24") << 1 << 24 << 1;
    QTest::newRow("25") << 2 << 25 << 1;
    QTest::newRow("29.97") << 3 << 30000 << 1001;
    QTest::newRow("30") << 4 << 30 << 1;
    QTest::newRow("48") << 5 << 48 << 1;
    QTest::newRow("50") << 6 << 50 << 1;
    QTest::newRow("59.94") << 7 << 60000 << 1001;
    QTest::newRow("60") << 8 << 60 << 1;
    QTest::newRow("120") << 9 << 120 << 1;
    // Auto yields no fixed ratio even though the test sets a 50 fps camera, so the take decides
    // its own rate.
    QTest::newRow("Auto") << 10 << 0 << 0;
    // Out-of-range indices give 30/1, agreeing with the 30 fps fallback of framerateForIndex.
    QTest::newRow("past the list") << 11 << 30 << 1;
    QTest::newRow("negative") << -1 << 30 << 1;
}

void TestRecordingSettings::takeFrameRate()
{
    QFETCH(int, index);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    RecordingSettings settings(storeWith({}));
    // A running 50 fps camera proves that Auto still returns no value rather than taking the
    // camera's rate.
    settings.setHighestCameraFps(50.0);
    settings.setRecordingFramerateIndex(index);
    const std::optional<FrameRate> rate = settings.takeFrameRate();
    // A row whose numerator is 0 expects an empty optional; any other row expects a ratio.
    QCOMPARE(rate.has_value(), numerator != 0);
    if (!rate)
        return;
    QCOMPARE(rate->numerator, numerator);
    QCOMPARE(rate->denominator, denominator);
    // the status bar shows the rate the files get
    QVERIFY(std::abs(settings.selectedGlobalFps() - rate->framesPerSecond()) < 0.001);
}

void TestRecordingSettings::encoderRow_data()
{
    // chosen is the stored encoder index, rows the length of the current encoder list, row the row
    // that gets selected.
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row");
    QTest::newRow("first") << 0 << 3 << 0;
    QTest::newRow("last") << 2 << 3 << 2;
    // An index past a shorter list clamps to its last row, rows - 1: 5 with 3 rows gives 2.
    QTest::newRow("past a shorter list: its last") << 5 << 3 << 2;
    QTest::newRow("one row") << 2 << 1 << 0;
    // With an empty list the result is row 0, never -1.
    QTest::newRow("no list yet") << 2 << 0 << 0;
    // A negative index clamps to the first row.
    QTest::newRow("negative") << -1 << 3 << 0;
}

void TestRecordingSettings::encoderRow()
{
    QFETCH(int, chosen);
    QFETCH(int, rows);
    QFETCH(int, row);
    QCOMPARE(RecordingSettings::encoderRow(chosen, rows), row);
}

// Files the settings window wrote in earlier versions load as they were;
// a container that cannot be recorded shows as MP4.
void TestRecordingSettings::storedChoicesLoad_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QList<int>>("indices"); // resolution, frame rate, encoder, container, quality
    // target is the bitrate in kbps; it comes from the quality preset, e.g. quality 2 gives 16000
    // and quality 1 gives 8000.
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("cqp");
    QTest::addColumn<bool>("cameraAudio");
    QTest::addColumn<bool>("program");
    // An empty group means the store file is never created, and everything takes its default:
    // 1080p, 30 fps, the first encoder and container, quality 2 at 16000 kbps CBR, CQP level 20,
    // camera audio on, program recording off.
    QTest::newRow("nothing stored") << QByteArray() << QList<int>{2, 4, 0, 0, 2} << 16000 << "CBR" << 20 << true
                                    << false;
    QTest::newRow("every choice")
        << QByteArray("resolutionIndex=4\nframerateIndex=10\nencoderIndex=3\nformatIndex=3\nqualityIndex=1\n"
                      "audioInCameraFiles=false\nprogramRecording=true\n")
        << QList<int>{4, 10, 3, 3, 1} << 8000 << "CBR" << 20 << false << true;
    // A stored container index of 4 loads as 0, the same as an unknown index of 9.
    QTest::newRow("stored AVI records MP4") << QByteArray("formatIndex=4\n") << QList<int>{2, 4, 0, 0, 2} << 16000
                                            << "CBR" << 20 << true << false;
    QTest::newRow("container from a newer store") << QByteArray("formatIndex=9\n") << QList<int>{2, 4, 0, 0, 2}
                                                  << 16000 << "CBR" << 20 << true << false;
    // Quality index 4 switches the mode to CQP at level 0, while the target bitrate stays at
    // 16000.
    QTest::newRow("stored Lossless") << QByteArray("qualityIndex=4\n") << QList<int>{2, 4, 0, 0, 4} << 16000
                                     << "CQP" << 0 << true << false;
    QTest::newRow("camera files with program audio") << QByteArray("audioInCameraFiles=true\n")
                                                     << QList<int>{2, 4, 0, 0, 2} << 16000 << "CBR" << 20 << true << false;
    // An unparseable value ("abc") and an empty value load the defaults (resolution 2, quality 2),
    // not 0.
    QTest::newRow("not a number") << QByteArray("resolutionIndex=abc\nqualityIndex=\n") << QList<int>{2, 4, 0, 0, 2}
                                  << 16000 << "CBR" << 20 << true << false;
}

void TestRecordingSettings::storedChoicesLoad()
{
    QFETCH(QByteArray, group);
    QFETCH(QList<int>, indices);
    QFETCH(int, target);
    QFETCH(QString, mode);
    QFETCH(int, cqp);
    QFETCH(bool, cameraAudio);
    QFETCH(bool, program);
    const QString file = storeWith(group);
    RecordingSettings settings(file);
    QCOMPARE(settings.recordingResolutionIndex(), indices[0]);
    QCOMPARE(settings.recordingFramerateIndex(), indices[1]);
    QCOMPARE(settings.recordingEncoderIndex(), indices[2]);
    QCOMPARE(settings.recordingFormatIndex(), indices[3]);
    QCOMPARE(settings.recordingQualityIndex(), indices[4]);
    QCOMPARE(settings.targetBitrateKbps(), target);
    QCOMPARE(settings.rateControlMode(), mode);
    QCOMPARE(settings.cqpLevel(), cqp);
    QCOMPARE(settings.audioInCameraFiles(), cameraAudio);
    // takeQuality carries the same two flags that the getters report, so a take records what the
    // window shows.
    QCOMPARE(settings.takeQuality().audioInCameraFiles, cameraAudio);
    QCOMPARE(settings.programRecording(), program);
    QCOMPARE(settings.takeQuality().programRecording, program);
    // loading leaves the store as it was
    QFile raw(file);
    // Construction writes nothing: with no group no file appears, and otherwise the bytes stay
    // exactly as storeWith wrote them, including the legacy encoderIndex of the "every choice"
    // row.
    if (group.isEmpty()) {
        QVERIFY(!raw.exists());
        return;
    }
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QCOMPARE(raw.readAll(), "[RecordingConfig]\n" + group);
}

void TestRecordingSettings::choicesAreStored()
{
    const QString file = storeWith({});
    {
        // The inner scope ends this instance before the file is read back through a separate
        // QSettings.
        RecordingSettings settings(file);
        settings.setRecordingResolutionIndex(0);
        settings.setRecordingFramerateIndex(8);
        // The encoder names are set before the index, so row 2 has a name (h264_vaapi) that can be
        // stored.
        settings.setEncoderNames({"libx264", "libx265", "h264_vaapi"});
        settings.setRecordingEncoderIndex(2);
        settings.setRecordingFormatIndex(1);
        settings.setRecordingQualityIndex(3);
        QSignalSpy audioChanged(&settings, &RecordingSettings::audioInCameraFilesChanged);
        // The default is true, so the first false emits once and the repeated call emits nothing;
        // the program flag below follows the same rule.
        settings.setAudioInCameraFiles(false);
        settings.setAudioInCameraFiles(false);
        QCOMPARE(audioChanged.count(), 1);
        QSignalSpy programChanged(&settings, &RecordingSettings::programRecordingChanged);
        settings.setProgramRecording(true);
        settings.setProgramRecording(true);
        QCOMPARE(programChanged.count(), 1);
        // not kept between runs
        settings.setRecordingPath(QStringLiteral("/tmp/elsewhere"));
        settings.setCqpLevel(30);
    }
    QSettings raw(file, QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("RecordingConfig"));
    // Exactly seven keys: the five choices (with the encoder kept as encoderName) and the two
    // flags; neither the path nor the CQP level is among them.
    QCOMPARE(raw.childKeys().size(), 7);
    QCOMPARE(raw.value("audioInCameraFiles").toBool(), false);
    QCOMPARE(raw.value("programRecording").toBool(), true);
    QCOMPARE(raw.value("resolutionIndex").toInt(), 0);
    QCOMPARE(raw.value("framerateIndex").toInt(), 8);
    QCOMPARE(raw.value("encoderName").toString(), "h264_vaapi");
    QCOMPARE(raw.value("formatIndex").toInt(), 1);
    QCOMPARE(raw.value("qualityIndex").toInt(), 3);

    RecordingSettings next(file);
    QCOMPARE(next.recordingResolutionIndex(), 0);
    QCOMPARE(next.recordingFramerateIndex(), 8);
    // Index 8 read back from the store gives 60 fps.
    QCOMPARE(next.selectedGlobalFps(), 60.0);
    // The stored encoder name turns into a row only once a list of names is supplied.
    next.setEncoderNames({"libx264", "libx265", "h264_vaapi"});
    QCOMPARE(next.recordingEncoderIndex(), 2);
    QCOMPARE(next.recordingFormatIndex(), 1);
    QCOMPARE(next.recordingQualityIndex(), 3);
    QCOMPARE(next.audioInCameraFiles(), false);
    // Quality index 3 gives 30000 kbps; the CQP level of 30 was not kept, so the default 20
    // returns.
    QCOMPARE(next.targetBitrateKbps(), 30000);
    QCOMPARE(next.cqpLevel(), 20);
    QVERIFY(next.recordingPath() != QLatin1String("/tmp/elsewhere"));
}

// The encoder is kept by its FFmpeg name, so a list that changes between
// runs (an adapter added or gone) still records with the chosen encoder; a
// row stored by an earlier version is read once as a row of the first list.
void TestRecordingSettings::encoderStoredByName_data()
{
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("name");       // what records
    QTest::addColumn<QString>("storedName"); // in the store afterwards
    const QStringList list{"libx264", "libx265", "h264_nvenc", "h264_vaapi"};
    // The stored name is found at row 3 of this list.
    QTest::newRow("by name") << QByteArray("encoderName=h264_vaapi\n") << list << 3 << "h264_vaapi" << "h264_vaapi";
    // h264_nvenc is gone from this list, so h264_vaapi is now row 2 and is still the encoder that
    // records.
    QTest::newRow("by name, the list changed")
        << QByteArray("encoderName=h264_vaapi\n") << QStringList{"libx264", "libx265", "h264_vaapi"} << 2
        << "h264_vaapi" << "h264_vaapi";
    // An unknown name records with row 0, but the store keeps hevc_nvenc, so a later list that
    // contains it selects it again.
    QTest::newRow("not listed: the first row, the name kept")
        << QByteArray("encoderName=hevc_nvenc\n") << list << 0 << "libx264" << "hevc_nvenc";
    // A legacy encoderIndex of 1 resolves against the list to libx265, which is then stored by
    // name.
    QTest::newRow("an earlier version's row") << QByteArray("encoderIndex=1\n") << list << 1 << "libx265" << "libx265";
    // A legacy row past the list clamps to the last row, as encoderRow does (7 becomes 3).
    QTest::newRow("an earlier version's row past the list")
        << QByteArray("encoderIndex=7\n") << list << 3 << "h264_vaapi" << "h264_vaapi";
    // With nothing stored the first row records and the stored name stays empty.
    QTest::newRow("nothing stored") << QByteArray() << list << 0 << "libx264" << "";
}

void TestRecordingSettings::encoderStoredByName()
{
    QFETCH(QByteArray, group);
    QFETCH(QStringList, list);
    QFETCH(int, row);
    QFETCH(QString, name);
    QFETCH(QString, storedName);
    const QString file = storeWith(group);
    {
        RecordingSettings settings(file);
        settings.setEncoderNames(list);
        QCOMPARE(settings.recordingEncoderIndex(), row);
        QCOMPARE(settings.recordingEncoderName(), name);
    }
    QSettings raw(file, QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("RecordingConfig"));
    QCOMPARE(raw.value("encoderName").toString(), storedName);
    QVERIFY(!raw.contains("encoderIndex")); // converted once
    // the next run reads the name, in whatever order its list comes
    RecordingSettings next(file);
    // Reversing the list moves every row, so only a lookup by name can find the stored encoder
    // again.
    QStringList reversed(list.rbegin(), list.rend());
    next.setEncoderNames(reversed);
    // Rows whose stored name is empty or absent from the list (hevc_nvenc) have no name to recover
    // and skip the check.
    if (!storedName.isEmpty() && list.contains(storedName))
        QCOMPARE(next.recordingEncoderName(), storedName);
    // choosing a row stores its name
    next.setRecordingEncoderIndex(1);
    QCOMPARE(next.recordingEncoderName(), reversed.at(1));
    QSettings after(file, QSettings::IniFormat);
    QCOMPARE(after.value("RecordingConfig/encoderName").toString(), reversed.at(1));
}

// Off, the quality preset's rate and the default structure apply, whatever
// the advanced fields hold; on, the advanced fields.
void TestRecordingSettings::advancedSwitchDecides()
{
    RecordingSettings settings(storeWith({}));
    settings.setRecordingQualityIndex(1); // Medium
    // These advanced fields are set while the advanced switch is still off, its state in a fresh
    // store.
    settings.setRateControlMode("VBR");
    settings.setTargetBitrateKbps(3000);
    settings.setMaxBitrateKbps(5000);
    settings.setKeyframeInterval(5);
    settings.setBFrames(0);
    settings.setEncoderProfile("Baseline");
    settings.setLookaheadEnabled(true);
    settings.setColorRange("Full (0-255)");

    RecordingQuality off = settings.takeQuality();
    const RecordingQuality defaults;
    // With the switch off the Medium preset decides: CBR at 8000 kbps with a 12000 maximum, the
    // High profile and no lookahead; keyframes and B-frames take RecordingQuality's defaults.
    QCOMPARE(off.rateControlMode, QString("CBR"));
    QCOMPARE(off.targetBitrateKbps, 8000);
    QCOMPARE(off.maxBitrateKbps, 12000);
    QCOMPARE(off.keyframeInterval, defaults.keyframeInterval);
    QCOMPARE(off.bFrames, defaults.bFrames);
    QCOMPARE(off.encoderProfile, QString("High"));
    QCOMPARE(off.lookahead, false);
    QCOMPARE(off.colorRange, QString("Full (0-255)")); // colour applies either way

    // With the switch on, every advanced field set above reaches the take unchanged.
    settings.setAdvancedQualityEnabled(true);
    const RecordingQuality on = settings.takeQuality();
    QCOMPARE(on.rateControlMode, QString("VBR"));
    QCOMPARE(on.targetBitrateKbps, 3000);
    QCOMPARE(on.maxBitrateKbps, 5000);
    QCOMPARE(on.keyframeInterval, 5);
    QCOMPARE(on.bFrames, 0);
    QCOMPARE(on.encoderProfile, QString("Baseline"));
    QCOMPARE(on.lookahead, true);

    // Lossless through the preset: constant QP 0
    settings.setAdvancedQualityEnabled(false);
    // The Lossless preset, chosen with the switch off, still forces CQP.
    settings.setRecordingQualityIndex(4);
    off = settings.takeQuality();
    QCOMPARE(off.rateControlMode, QString("CQP"));
    QCOMPARE(off.cqpLevel, 0);
}

// A fresh store file holding `group` as the "RecordingConfig" group's lines.
QString TestRecordingSettings::storeWith(const QByteArray &group)
{
    // m_files is incremented before use, so the first store is store1.ini, and no path repeats
    // within the fixture's life.
    const QString path = m_dir.filePath(QStringLiteral("store%1.ini").arg(++m_files));
    // For an empty group no file is written, so the path names a file that does not exist yet;
    // storedChoicesLoad relies on this.
    if (!group.isEmpty()) {
        QFile file(path);
        // If the open fails, nothing is written and the path is returned all the same.
        if (file.open(QIODevice::WriteOnly))
            file.write("[RecordingConfig]\n" + group);
    }
    return path;
}

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestRecordingSettings)
#include "tst_recording_settings.moc"
