import QtQuick
import QtQuick.Window
import QtTest
import Korvex 1.0
import "qrc:/Korvex/ui/qml/Components/StatusFormat.js" as StatusFormat

TestCase {
    id: test
    name: "MainWindow"

    property var window: null

    function openWindow() {
        var component = Qt.createComponent("qrc:/Korvex/ui/qml/Main.qml")
        verify(component.status === Component.Ready, component.errorString())
        var win = component.createObject(null)
        verify(win)
        tryCompare(win, "visible", true)
        waitForRendering(win.contentItem)
        return win
    }

    function closeWindow(win) {
        win.destroy()
        wait(0)
    }

    function part(win, name) {
        var item = findChild(win.contentItem, name)
        verify(item, name)
        return item
    }

    function init() {
        failOnWarning(/.*/)
        window = openWindow()
    }

    function cleanup() {
        if (window)
            closeWindow(window)
        window = null
        AppManager.currentLanguage = "EN"
        for (var id = 1; id <= 4; ++id)
            ChannelsModel.setHasActiveVideo(id, false)
    }

    function test_windowFrame() {
        compare(window.width, 1280)
        compare(window.height, 720)
        compare(window.minimumWidth, 1024)
        compare(window.minimumHeight, 640)
        compare(window.title, "Korvex Studio 2.4.6b")
        verify(window.flags & Qt.FramelessWindowHint)
        compare(part(window, "topHeaderBar").height, 60)
        compare(part(window, "bottomStatusBar").height, 32)
        verify(part(window, "content").activeFocus)
    }

    function test_splitterDragPersists() {
        var splitter = part(window, "splitterMouse")
        var mixer = part(window, "audioMixerSlot")
        var start = mixer.width
        var y = splitter.height / 2
        mousePress(splitter, 8, y)
        mouseMove(splitter, 8 - 60, y, -1, Qt.LeftButton)
        mouseMove(splitter, 8 - 100, y, -1, Qt.LeftButton)
        mouseRelease(splitter, 8 - 100, y)
        tryCompare(mixer, "width", start + 100)

        // far past the right end the mixer stops at 200
        mousePress(splitter, 8, y)
        mouseMove(splitter, 8 + 2000, y, -1, Qt.LeftButton)
        mouseRelease(splitter, 8 + 2000, y)
        tryCompare(mixer, "width", 200)
        mousePress(splitter, 8, y)
        mouseMove(splitter, 8 - 150, y, -1, Qt.LeftButton)
        mouseRelease(splitter, 8 - 150, y)
        tryCompare(mixer, "width", 350)

        // a new window starts with the stored width
        closeWindow(window)
        window = openWindow()
        tryCompare(part(window, "audioMixerSlot"), "width", 350)
    }

    function test_splitterDoubleClickToggles() {
        var splitter = part(window, "splitterMouse")
        var mixer = part(window, "audioMixerSlot")
        var row = part(window, "bottomRow")
        var maxWidth = row.mixerMaxWidth
        verify(maxWidth <= row.width - 280)
        mouseDoubleClickSequence(splitter, 8, splitter.height / 2)
        tryCompare(mixer, "width", maxWidth)
        var preview = part(window, "mainPreviewSlot")
        verify(preview.width >= 260)
        mouseDoubleClickSequence(splitter, 8, splitter.height / 2)
        tryCompare(mixer, "width", 200)
    }

    function test_resizeBordersOnlyWhenRestored() {
        var borders = part(window, "resizeBorders")
        verify(borders.visible)
        var maximize = part(window, "maximizeButton")
        mouseClick(maximize)
        tryCompare(window, "visibility", Window.Maximized)
        tryCompare(borders, "visible", false)
        mouseClick(maximize)
        tryCompare(window, "visibility", Window.Windowed)
        tryCompare(borders, "visible", true)
    }

    // Every Text item under root whose text holds the marker (any case).
    function textsShowing(root, marker) {
        const found = []
        const walk = (item) => {
            if (item.textFormat !== undefined && typeof item.text === "string"
                    && item.text.toLowerCase().indexOf(marker) >= 0)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i])
        }
        walk(root)
        return found
    }

    // A channel name set from the phone is text, never markup, wherever the
    // window shows it (tiles, mixer strips).
    function test_channelNamesFromTheNetworkArePlainText() {
        const saved = [ChannelsModel.getChannelName(1), ChannelsModel.getChannelName(2)]
        ChannelsModel.setChannelName(1, "<i>Ziggurat</i>")
        ChannelsModel.setChannelName(2, "<img src='file:///etc/passwd'>Ziggurat")
        ChannelsModel.setHasActiveVideo(1, true)
        ChannelsModel.setHasActiveVideo(2, true)
        waitForRendering(window.contentItem)
        const shown = textsShowing(window.contentItem, "ziggurat")
        const tiles = shown.filter((t) => t.objectName === "tileChannelName")
        verify(tiles.length >= 2, "tiles: " + tiles.length) // the grid, and the program view when it shows one
        verify(shown.length >= 4, "tiles and mixer strips: " + shown.length)
        for (const text of shown)
            compare(text.textFormat, Text.PlainText, text.text)
        verify(tiles.some((t) => t.text === "<i>Ziggurat</i>"), "the tile shows the name as it was sent")
        ChannelsModel.setChannelName(1, saved[0])
        ChannelsModel.setChannelName(2, saved[1])
    }

    function test_addSourceButton() {
        var button = part(window, "addSourceButton")
        var dialog = part(window, "sourceConfigDialog")
        for (var id = 1; id <= 4; ++id)
            ChannelsModel.setHasActiveVideo(id, true)
        verify(!button.visible)
        ChannelsModel.setHasActiveVideo(2, false)
        verify(button.visible)
        verify(!dialog.visible)
        mouseClick(button)
        verify(dialog.visible)
    }

    function test_languageSwitchesLabels() {
        var header = part(window, "topHeaderBar")
        compare(header.remoteToolTip, "Remote Control (Phone Web App & QR)")
        AppManager.currentLanguage = "SR"
        compare(header.remoteToolTip, "Daljinska Kontrola (Telefon Web App & QR)")
        // anything but "EN" reads Serbian
        AppManager.currentLanguage = "DE"
        compare(header.remoteToolTip, "Daljinska Kontrola (Telefon Web App & QR)")
        AppManager.currentLanguage = "EN"
        compare(header.remoteToolTip, "Remote Control (Phone Web App & QR)")
    }

    function test_resolveToast() {
        var toast = part(window, "resolveToast")
        AppManager.daVinciScriptInstalled(false)
        wait(300)
        verify(!toast.visible)
        AppManager.daVinciScriptInstalled(true)
        tryCompare(toast, "opacity", 1)
        verify(toast.visible)
        compare(part(window, "resolveToastText").text, "DaVinci Resolve panel was automatically installed!")
    }

    // The PGM toggle shows and switches program recording, and is fixed
    // during a take.
    function test_pgmToggle() {
        var toggle = part(window, "pgmToggle")
        verify(!AppManager.settings.programRecording)
        verify(!toggle.on)
        mouseClick(toggle)
        verify(AppManager.settings.programRecording)
        verify(toggle.on)
        verify(AppManager.take.startRecording())
        verify(!toggle.available)
        mouseClick(toggle)
        verify(AppManager.settings.programRecording)
        AppManager.take.stopRecording()
        verify(toggle.available)
        mouseClick(toggle)
        verify(!AppManager.settings.programRecording)
        verify(!toggle.on)
    }

    // During a take the status bar shows the recording time left on its disk.
    function test_diskTimeLeftDuringATake() {
        var text = part(window, "diskLeftText")
        verify(AppManager.take.startRecording())
        verify(AppManager.take.diskSecondsLeft >= 300)
        verify(text.visible)
        compare(text.text, StatusFormat.diskLeftText(AppManager.take.diskSecondsLeft))
        compare(text.text.indexOf("Disk: "), 0)
        AppManager.take.stopRecording()
        verify(!text.visible)
    }

    function test_statusBarTexts() {
        compare(part(window, "fpsText").text,
                "FPS: " + AppManager.take.currentFps.toFixed(1) + " (" + AppManager.settings.selectedGlobalFps.toFixed(0) + " fps)")
        compare(part(window, "writeText").color, Colors.textSecondary)
        // No take: no time left is shown (the take's figure is -1)
        compare(AppManager.take.diskSecondsLeft, -1)
        verify(!part(window, "diskLeftText").visible)
        compare(part(window, "droppedText").text, "Dropped: 0")
        compare(part(window, "loadText").text, AppManager.take.cpuUsage + "  |  " + AppManager.take.ramUsage)
        compare(part(window, "recLabel").text, "REC ALL")
        compare(part(window, "timecodeText").text, AppManager.take.timecode)
        compare(part(window, "stateText").text, AppManager.activeSessionName)
    }
}
