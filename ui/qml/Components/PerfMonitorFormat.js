.pragma library
.import "StatusFormat.js" as StatusFormat

// Texts and colours of the performance monitor, kept apart from the window
// so they can be checked on their own. Colours come in as `palette`
// (the theme's liveGreen, accent, recordingRed...) because a library script
// cannot reach the theme singleton.

var dropColor = "#f87171"
var plainColor = "#94a3b8"
var badValueColor = "#ef4444"

function logLineColor(line, palette) {
    var text = String(line)
    if (text.indexOf("RECORDING STARTED") !== -1)
        return palette.liveGreen
    if (text.indexOf("RECORDING STOPPED") !== -1)
        return palette.accent
    if (text.indexOf("DROPS:") !== -1 && text.indexOf("DROPS: 0") === -1)
        return dropColor
    return plainColor
}

// long GPU names keep their first 25 characters
function gpuText(name) {
    var text = String(name)
    return text.length > 25 ? text.substring(0, 25) + "..." : text
}

function fpsColor(fps, palette) {
    if (fps >= 50)
        return palette.liveGreen
    if (fps >= 24)
        return palette.accent
    return badValueColor
}

function droppedColor(dropped, palette) {
    return dropped === 0 ? palette.liveGreen : badValueColor
}

// One camera of the take: "CAM 2  29.9 fps  delivered 300  written 300
// repeated 0  dropped 0  queue 1", from an entry of AppManager.take.cameraTelemetry.
function cameraLine(entry) {
    return "CAM " + entry.channel + "  " + Number(entry.fps).toFixed(1) + " fps"
        + "  delivered " + entry.delivered + "  written " + entry.written
        + "  repeated " + entry.repeated + "  dropped " + entry.dropped
        + "  queue " + entry.queued
}

function cameraLineColor(entry, palette) {
    if (entry.fallingBehind || entry.dropped > 0 || entry.repeated > 0)
        return badValueColor
    return palette.liveGreen
}

function cpuMemoryText(cpu, ram) {
    return cpu + "   |   " + ram
}

// The take's disk: "Disk: 12 min left (45.2 GB free)"; empty when not known.
function diskLine(secondsLeft, freeBytes) {
    var left = StatusFormat.diskLeftText(secondsLeft)
    if (left === "")
        return ""
    var free = Number(freeBytes)
    if (!(free >= 0))
        return left
    var size = free >= 1e9 ? (free / 1e9).toFixed(1) + " GB" : Math.floor(free / 1e6) + " MB"
    return left + " (" + size + " free)"
}

function diskLineColor(secondsLeft, palette) {
    return StatusFormat.diskLeftLow(secondsLeft) ? badValueColor : palette.liveGreen
}
