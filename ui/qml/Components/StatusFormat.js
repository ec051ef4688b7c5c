.pragma library

// Display rules of the status bar.

function fpsDotColor(fps, green, cyan, red) {
    if (fps >= 50)
        return green
    if (fps >= 24)
        return cyan
    return red
}

function fpsText(currentFps, selectedFps) {
    return "FPS: " + Number(currentFps).toFixed(1) + " (" + Number(selectedFps).toFixed(0) + " fps)"
}

function writeText(megabytesPerSecond) {
    return "Write: " + Number(megabytesPerSecond).toFixed(1) + " MB/s"
}

// Recording time left on the take's disk before the take stops itself:
// "Disk: 1 h 05 min left", "Disk: 12 min left", "Disk: < 1 min left";
// empty when it is not known (outside a take, a disk that cannot be asked).
function diskLeftText(seconds) {
    var s = Number(seconds)
    if (!(s >= 0))
        return ""
    if (s < 60)
        return "Disk: < 1 min left"
    var minutes = Math.floor(s / 60)
    if (minutes < 60)
        return "Disk: " + minutes + " min left"
    var rest = minutes % 60
    return "Disk: " + Math.floor(minutes / 60) + " h " + (rest < 10 ? "0" : "") + rest + " min left"
}

// Five minutes or less: the take warns and the figure turns red.
function diskLeftLow(seconds) {
    var s = Number(seconds)
    return s >= 0 && s <= 300
}
