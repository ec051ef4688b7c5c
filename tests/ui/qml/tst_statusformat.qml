import QtQuick
import QtTest
import "qrc:/Korvex/ui/qml/Components/StatusFormat.js" as StatusFormat
import "qrc:/Korvex/ui/qml/Components/PerfMonitorFormat.js" as PerfFormat

TestCase {
    name: "StatusBarRules"

    function test_fpsDot_data() {
        return [
            { tag: "50.0 green", fps: 50.0, expected: "green" },
            { tag: "60 green", fps: 60.0, expected: "green" },
            { tag: "24.0 cyan", fps: 24.0, expected: "cyan" },
            { tag: "49.9 cyan", fps: 49.9, expected: "cyan" },
            { tag: "23.9 red", fps: 23.9, expected: "red" },
            { tag: "0 red", fps: 0, expected: "red" },
        ]
    }
    function test_fpsDot(data) {
        compare(StatusFormat.fpsDotColor(data.fps, "green", "cyan", "red"), data.expected)
    }

    function test_texts() {
        compare(StatusFormat.fpsText(60, 29.97), "FPS: 60.0 (30 fps)")
        compare(StatusFormat.fpsText(23.94, 24), "FPS: 23.9 (24 fps)")
        compare(StatusFormat.writeText(0), "Write: 0.0 MB/s")
        compare(StatusFormat.writeText(12.345), "Write: 12.3 MB/s")
    }

    function test_diskLeft_data() {
        return [
            { tag: "not known", seconds: -1, text: "", low: false },
            { tag: "at the floor", seconds: 0, text: "Disk: < 1 min left", low: true },
            { tag: "59 s", seconds: 59.9, text: "Disk: < 1 min left", low: true },
            { tag: "5 min", seconds: 300, text: "Disk: 5 min left", low: true },
            { tag: "just over 5 min", seconds: 301, text: "Disk: 5 min left", low: false },
            { tag: "59 min", seconds: 3599, text: "Disk: 59 min left", low: false },
            { tag: "1 h 05 min", seconds: 3900, text: "Disk: 1 h 05 min left", low: false },
            { tag: "12 h 30 min", seconds: 45000, text: "Disk: 12 h 30 min left", low: false },
        ]
    }
    function test_diskLeft(data) {
        compare(StatusFormat.diskLeftText(data.seconds), data.text)
        compare(StatusFormat.diskLeftLow(data.seconds), data.low)
    }

    function test_perfMonitorDiskLine() {
        var palette = { liveGreen: "green", accent: "cyan" }
        compare(PerfFormat.diskLine(-1, -1), "")
        compare(PerfFormat.diskLine(754, 45234000000), "Disk: 12 min left (45.2 GB free)")
        compare(PerfFormat.diskLine(120, 620000000), "Disk: 2 min left (620 MB free)")
        compare(PerfFormat.diskLine(120, -1), "Disk: 2 min left")
        compare(PerfFormat.diskLineColor(754, palette), "green")
        compare(PerfFormat.diskLineColor(120, palette), "#ef4444")
    }
}
