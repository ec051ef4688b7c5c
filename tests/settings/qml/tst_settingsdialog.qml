import QtQuick
import QtQuick.Controls
import QtTest
import Korvex 1.0
import "qrc:/Korvex/ui/qml/Components/SettingsLogic.js" as SettingsLogic

TestCase {
    id: test
    name: "SettingsDialog"
    when: windowShown

    property var windows: []

    function openDocument(path) {
        const component = Qt.createComponent("qrc:/Korvex/ui/qml/" + path)
        compare(component.status, Component.Ready, component.errorString())
        const win = component.createObject(null)
        verify(win !== null)
        windows.push(win)
        win.show()
        tryVerify(() => win.visible && win.width > 0)
        waitForRendering(win.contentItem)
        return win
    }

    function openDialog() { return openDocument("Components/SettingsDialog.qml") }

    function item(win, name) {
        const found = findChild(win.contentItem, name)
        verify(found !== null, name)
        return found
    }

    function showPage(win, tabName) {
        mouseClick(item(win, "settingsTab_" + tabName))
        waitForRendering(win.contentItem)
    }

    // picks a list entry the way the operator does: open the list, click the row
    function chooseEntry(combo, index) {
        combo.popup.open()
        tryVerify(() => combo.popup.opened)
        const list = combo.popup.contentItem
        list.positionViewAtIndex(index, ListView.Contain)
        let row = null
        tryVerify(() => (row = list.itemAtIndex(index)) !== null)
        waitForRendering(row)
        mouseClick(row)
        tryVerify(() => !combo.popup.visible)
    }

    function focusWindow(win) {
        win.requestActivate()
        tryVerify(() => win.active)
    }

    // replaces a field's text by typing, as from the keyboard
    function typeInto(field, text) {
        mouseClick(field)
        verify(field.activeFocus)
        field.selectAll()
        keyClick(Qt.Key_Delete)
        for (const ch of text)
            keyClick(ch)
    }

    function showAdvanced(win) {
        AppManager.settings.advancedQualityEnabled = true
        tryVerify(() => item(win, "settingsAdvancedGrid").visible)
        // the grid sits below the fold of the recording page
        const page = item(win, "settingsRecordingPage")
        const grid = item(win, "settingsAdvancedGrid")
        tryVerify(() => grid.height > 0)
        page.contentY = Math.min(grid.mapToItem(page.contentItem, 0, 0).y - 8, page.contentHeight - page.height)
        waitForRendering(win.contentItem)
    }

    function init() {
        // the guard sees messages outside the test functions, this inside them
        // (the offscreen platform cannot raise a window shown again)
        failOnWarning(/^(?!This plugin does not support raise\(\)).*/)
        settingsProbe.clear()
    }

    function cleanup() {
        for (const win of windows)
            win.destroy()
        windows = []
        wait(0)
        AppManager.currentLanguage = "EN"
        AppManager.settings.recordingQualityIndex = 2
        AppManager.settings.rateControlMode = "CBR"
        AppManager.settings.cqpLevel = 20
        AppManager.settings.targetBitrateKbps = 16000
        AppManager.settings.maxBitrateKbps = 24000
        AppManager.settings.advancedQualityEnabled = false
        AppManager.settings.recordingFormatIndex = 0
        AppManager.settings.audioInCameraFiles = true
        AppManager.settings.recordingResolutionIndex = 2
        AppManager.settings.recordingFramerateIndex = 4
        AppManager.settings.recordingEncoderIndex = 0
        for (let i = 0; i < 4; ++i)
            AppManager.setSourceKey(i, Qt.Key_1 + i)
        compare(settingsProbe.warnings(), [])
    }

    function test_windowFrame() {
        const win = openDialog()
        compare(win.title, "Program Settings")
        compare(win.width, 680)
        compare(win.height, 720)
        verify(win.flags & Qt.FramelessWindowHint)
        compare(win.currentCategoryIndex, 0)
        for (const [tab, index] of [["SOURCES", 1], ["AUDIO", 2], ["SYSTEM", 3], ["RECORDING", 0]]) {
            showPage(win, tab)
            compare(win.currentCategoryIndex, index)
        }
    }

    // the index sent is the entry's position in the window's own lists
    function test_presetChoice_data() {
        return [
            { tag: "Auto frame rate", combo: "settingsFramerate", entry: "Auto (Match Highest Camera FPS)",
              index: 10, property: "recordingFramerateIndex" },
            { tag: "SD resolution", combo: "settingsResolution", entry: "640x480 (SD)",
              index: 4, property: "recordingResolutionIndex" },
            { tag: "4K resolution", combo: "settingsResolution", entry: "3840x2160 (4K UHD)",
              index: 0, property: "recordingResolutionIndex" },
            { tag: "Medium quality", combo: "settingsQuality", entry: "Medium (8 Mbps - Standard 1080p)",
              index: 1, property: "recordingQualityIndex" }
        ]
    }

    function test_presetChoice(data) {
        const win = openDialog()
        const combo = item(win, data.combo)
        compare(combo.textAt(data.index), data.entry)
        chooseEntry(combo, data.index)
        compare(AppManager.settings[data.property], data.index)
        compare(combo.currentIndex, data.index)
        compare(combo.displayText, data.entry)
        // the combo follows the stored choice afterwards too
        AppManager.settings[data.property] = 2
        compare(combo.currentIndex, 2)
    }

    function test_encoderComboWithShorterList_data() {
        const one = [{ name: "H.264 (libx264)", note: "CPU Encoding" }]
        const three = one.concat([{ name: "HEVC (libx265)", note: "CPU Encoding" },
                                  { name: "H.264 (VAAPI)", note: "Hardware Accelerated" }])
        return [
            { tag: "one entry, stored 2", list: one, stored: 2, shown: 0 },
            { tag: "three entries, stored 2", list: three, stored: 2, shown: 2 },
            { tag: "empty list", list: [], stored: 2, shown: 0 }
        ]
    }

    function test_encoderComboWithShorterList(data) {
        const win = openDialog()
        win.encoderList = data.list
        AppManager.settings.recordingEncoderIndex = data.stored
        const combo = item(win, "settingsEncoder")
        compare(combo.count, data.list.length)
        if (data.list.length > 0) {
            compare(combo.currentIndex, data.shown)
            compare(combo.displayText, data.list[data.shown].name)
        } else {
            compare(combo.displayText, "")
        }
    }

    // What the chosen encoder cannot take is disabled, and says why.
    function test_encoderFeaturesGateTheAdvancedFields_data() {
        const x264 = { name: "Software H.264", note: "", encoderName: "libx264", profiles: ["Baseline", "Main", "High"],
                       lookahead: true, bFrames: true, liveBitrate: true }
        const vaapiHevc = { name: "VAAPI HEVC", note: "", encoderName: "hevc_vaapi", profiles: ["Main"],
                            lookahead: false, bFrames: true, liveBitrate: false }
        return [
            { tag: "libx264", list: [x264], profiles: [true, true, true], shown: "High", lookahead: true },
            { tag: "VAAPI HEVC", list: [x264, vaapiHevc], chosen: 1, profiles: [false, true, false], shown: "Main",
              lookahead: false }
        ]
    }

    function test_encoderFeaturesGateTheAdvancedFields(data) {
        const win = openDialog()
        win.encoderList = data.list
        AppManager.settings.recordingEncoderIndex = data.chosen || 0
        showAdvanced(win)
        const profile = item(win, "settingsProfile")
        compare(profile.count, 3)
        for (let i = 0; i < 3; ++i)
            compare(SettingsLogic.profileEntries(data.list[data.chosen || 0])[i].available, data.profiles[i])
        compare(profile.displayText, data.shown)
        verify(item(win, "settingsBFramesField").enabled)
        compare(item(win, "settingsLookahead").enabled, data.lookahead)
        const hint = item(win, "settingsLookaheadHint")
        compare(hint.visible, !data.lookahead)
        if (!data.lookahead) {
            compare(hint.reason, "Lookahead not available with VAAPI HEVC: the encoder does not support it")
            mouseMove(hint, hint.width / 2, hint.height / 2)
            tryVerify(() => hint.ToolTip.visible)
        }
    }

    function test_encoderChoiceReachesBackend() {
        const win = openDialog()
        const combo = item(win, "settingsEncoder")
        // the list comes from the start-up probe, which may still be running
        tryVerify(() => combo.count >= 1, 30000)
        compare(combo.textAt(0), AppManager.encoders.encoderCapabilities[0].name)
        const last = combo.count - 1
        chooseEntry(combo, last)
        compare(AppManager.settings.recordingEncoderIndex, last)
        chooseEntry(combo, 0)
        compare(AppManager.settings.recordingEncoderIndex, 0)
    }

    function test_qualityPresetActs() {
        const win = openDialog()
        showAdvanced(win)
        const quality = item(win, "settingsQuality")
        const rateField = item(win, "settingsRateField")
        chooseEntry(quality, 3)
        compare(AppManager.settings.recordingQualityIndex, 3)
        compare(AppManager.settings.targetBitrateKbps, 30000)
        compare(AppManager.settings.maxBitrateKbps, 45000)
        compare(rateField.text, "30000")
        compare(item(win, "settingsMaxBitrateField").text, "45000")

        chooseEntry(quality, 4)
        compare(AppManager.settings.rateControlMode, "CQP")
        compare(AppManager.settings.cqpLevel, 0)
        compare(item(win, "settingsRateLabel").text, "CQP Level (1-51)")
        compare(rateField.text, "0")

        chooseEntry(quality, 0)
        compare(AppManager.settings.rateControlMode, "CBR")
        compare(AppManager.settings.cqpLevel, 20)
        compare(rateField.text, "4000")
    }

    function test_containerChoice() {
        const win = openDialog()
        const combo = item(win, "settingsFormat")
        chooseEntry(combo, 1)
        compare(AppManager.settings.recordingFormatIndex, 1)
        compare(combo.displayText, "MKV (.mkv - Safe Matroska Container)")

        // AVI is listed as not available and a click on it chooses nothing
        combo.popup.open()
        tryVerify(() => combo.popup.opened)
        const list = combo.popup.contentItem
        let avi = null
        tryVerify(() => (avi = list.itemAtIndex(4)) !== null)
        verify(!avi.enabled)
        compare(avi.rowNote, "Not yet available")
        mouseClick(avi)
        combo.popup.close()
        tryVerify(() => !combo.popup.visible)
        compare(AppManager.settings.recordingFormatIndex, 1)
        compare(combo.currentIndex, 1)

        // a stored AVI (an older or hand-edited configuration) shows what is recorded
        AppManager.settings.recordingFormatIndex = 4
        compare(combo.currentIndex, 0)
        compare(combo.displayText, "MP4 (.mp4 - Universal MPEG-4)")
    }

    // the master mix in the camera files: on by default, the switch sets the
    // setting and follows it
    function test_audioInCameraFilesSwitch() {
        const win = openDialog()
        const audioSwitch = item(win, "settingsAudioInCameraFiles")
        verify(audioSwitch.checked)
        mouseClick(audioSwitch)
        compare(AppManager.settings.audioInCameraFiles, false)
        verify(!audioSwitch.checked)
        AppManager.settings.audioInCameraFiles = true
        verify(audioSwitch.checked)
    }

    // program recording: off by default, the switch sets the setting and follows it
    function test_programRecordingSwitch() {
        const win = openDialog()
        const programSwitch = item(win, "settingsProgramRecording")
        verify(!programSwitch.checked)
        mouseClick(programSwitch)
        compare(AppManager.settings.programRecording, true)
        verify(programSwitch.checked)
        AppManager.settings.programRecording = false
        verify(!programSwitch.checked)
    }

    // the rate the backend shows for every entry of the page's own list
    function test_framerateEntriesNameTheirRates() {
        compare(SettingsLogic.framerateEntries.length, 11)
        for (let i = 0; i < SettingsLogic.framerateEntries.length; ++i) {
            const entry = SettingsLogic.framerateEntries[i]
            AppManager.settings.recordingFramerateIndex = i
            // "Auto" with no camera running is the take's own 30 fps
            const expected = entry.startsWith("Auto") ? 30 : parseFloat(entry)
            compare(AppManager.settings.selectedGlobalFps, expected, entry)
        }
    }

    function test_rateControlSwitchesFields_data() {
        return [
            { tag: "CBR", mode: 0, label: "Target Bitrate (Kbps)", labelColor: Colors.textSecondary,
              shows: "16000", maxEnabled: false, maxLabelColor: "#555555" },
            { tag: "VBR", mode: 1, label: "Target Bitrate (Kbps)", labelColor: Colors.textSecondary,
              shows: "16000", maxEnabled: true, maxLabelColor: Colors.textSecondary },
            { tag: "CQP", mode: 2, label: "CQP Level (1-51)", labelColor: Colors.accent,
              shows: "20", maxEnabled: false, maxLabelColor: "#555555" }
        ]
    }

    function test_rateControlSwitchesFields(data) {
        const win = openDialog()
        showAdvanced(win)
        const rate = item(win, "settingsRateControl")
        chooseEntry(rate, data.mode)
        compare(AppManager.settings.rateControlMode, SettingsLogic.rateControlModes[data.mode])
        const label = item(win, "settingsRateLabel")
        compare(label.text, data.label)
        compare(label.color, data.labelColor)
        compare(item(win, "settingsRateField").text, data.shows)
        const max = item(win, "settingsMaxBitrateField")
        compare(max.enabled, data.maxEnabled)
        compare(item(win, "settingsMaxBitrateLabel").color, Qt.color(data.maxLabelColor))
        compare(max.color, data.maxEnabled ? Colors.textPrimary : Qt.color("#555555"))
    }

    function test_cqpField() {
        const win = openDialog()
        showAdvanced(win)
        focusWindow(win)
        chooseEntry(item(win, "settingsRateControl"), 2)
        const field = item(win, "settingsRateField")
        typeInto(field, "75")
        keyClick(Qt.Key_Return)
        compare(AppManager.settings.cqpLevel, 51)
        compare(field.text, "51")

        // letters cannot be typed; a cleared field sends nothing
        keyClick("a")
        compare(field.text, "51")
        typeInto(field, "")
        compare(field.text, "")
        keyClick(Qt.Key_Return)
        compare(AppManager.settings.cqpLevel, 51)
        compare(field.text, "51")

        // 0 is a level (lossless), sent as typed
        typeInto(field, "0")
        keyClick(Qt.Key_Return)
        compare(AppManager.settings.cqpLevel, 0)
    }

    // a typed bit rate reaches the backend once, complete, and never as 0
    function test_bitrateCommit() {
        const win = openDialog()
        showAdvanced(win)
        focusWindow(win)
        const field = item(win, "settingsRateField")
        const spy = targetSpy
        spy.clear()

        typeInto(field, "12000")
        compare(field.text, "12000")
        compare(spy.count, 0)
        compare(AppManager.settings.targetBitrateKbps, 16000)
        keyClick(Qt.Key_Return)
        compare(spy.count, 1)
        compare(AppManager.settings.targetBitrateKbps, 12000)

        // leaving the field commits too
        typeInto(field, "9000")
        compare(spy.count, 1)
        mouseClick(item(win, "settingsKeyframeField"))
        compare(spy.count, 2)
        compare(AppManager.settings.targetBitrateKbps, 9000)

        // 0 is no bit rate: nothing is sent and the field shows the kept value
        typeInto(field, "0")
        keyClick(Qt.Key_Return)
        compare(spy.count, 2)
        compare(AppManager.settings.targetBitrateKbps, 9000)
        compare(field.text, "9000")

        // the max-bit-rate field in VBR: committed the same way, 0 refused
        chooseEntry(item(win, "settingsRateControl"), 1)
        const max = item(win, "settingsMaxBitrateField")
        typeInto(max, "0")
        keyClick(Qt.Key_Return)
        compare(AppManager.settings.maxBitrateKbps, 24000)
        compare(max.text, "24000")
        typeInto(max, "30000")
        compare(AppManager.settings.maxBitrateKbps, 24000)
        keyClick(Qt.Key_Tab)
        compare(AppManager.settings.maxBitrateKbps, 30000)
    }

    // a field not being edited follows its property
    function test_fieldsRefreshFromBackend() {
        const win = openDialog()
        showAdvanced(win)
        AppManager.settings.keyframeInterval = 5
        compare(item(win, "settingsKeyframeField").text, "5")
        AppManager.settings.bFrames = 0
        compare(item(win, "settingsBFramesField").text, "0")
        AppManager.settings.targetBitrateKbps = 7000
        compare(item(win, "settingsRateField").text, "7000")
        AppManager.settings.keyframeInterval = 2
        AppManager.settings.bFrames = 2
    }

    function test_folderChoiceIsDecoded_data() {
        return [
            { tag: "spaces", url: "file:///tmp/My%20Takes/Day%201", path: "/tmp/My Takes/Day 1" },
            { tag: "accented", url: "file:///home/op/Vid%C3%A9os", path: "/home/op/Vidéos" },
            { tag: "percent sign", url: "file:///srv/100%25%20done", path: "/srv/100% done" },
            { tag: "plain", url: "file:///srv/korvex", path: "/srv/korvex" }
        ]
    }

    function test_folderChoiceIsDecoded(data) {
        const win = openDialog()
        const before = AppManager.settings.recordingPath
        compare(win.folderDialog.title, "Select Recording Output Path")
        // what the chooser's accepted handler runs with its chosen folder
        win.applyChosenFolder(data.url)
        compare(AppManager.settings.recordingPath, data.path)
        compare(item(win, "settingsPathField").text, data.path)
        AppManager.settings.recordingPath = before
    }

    function test_todaysDateIsUtc() {
        const win = openDialog()
        const before = AppManager.activeSessionName
        mouseClick(item(win, "settingsTodaysDate"))
        const expected = "Session_" + new Date().toISOString().substring(0, 10)
        compare(AppManager.activeSessionName, expected)
        compare(item(win, "settingsSessionField").text, expected)
        // late evening west of Greenwich is already tomorrow in UTC
        compare(SettingsLogic.todaySessionName(new Date(Date.UTC(2026, 11, 31, 23, 30))), "Session_2026-12-31")
        compare(SettingsLogic.todaySessionName(new Date(Date.UTC(2027, 0, 1, 0, 5))), "Session_2027-01-01")
        AppManager.activeSessionName = before
    }

    function test_hotkeyCard() {
        const win = openDialog()
        showPage(win, "SYSTEM")
        focusWindow(win)
        const card = item(win, "settingsKeyCard1")
        const name = item(win, "settingsKeyName1")
        compare(name.text, "1")

        mouseClick(card)
        verify(card.listening)
        verify(AppManager.isCapturingKeybind)
        compare(name.text, "Press Key...")

        // Escape keeps the old key
        keyClick(Qt.Key_Escape)
        verify(!card.listening)
        verify(!AppManager.isCapturingKeybind)
        compare(AppManager.getSourceKey(0), Qt.Key_1)
        compare(name.text, "1")

        // a modifier alone keeps listening
        mouseClick(card)
        keyClick(Qt.Key_Shift)
        verify(card.listening)
        verify(AppManager.isCapturingKeybind)
        keyClick(Qt.Key_Control)
        verify(card.listening)

        // F5 assigns F5
        keyClick(Qt.Key_F5)
        verify(!card.listening)
        verify(!AppManager.isCapturingKeybind)
        compare(AppManager.getSourceKey(0), Qt.Key_F5)
        compare(name.text, "F5")
        compare(item(win, "settingsKeyName2").text, "2")

        // closing the window while a card listens gives the hotkeys back
        mouseClick(item(win, "settingsKeyCard2"))
        verify(AppManager.isCapturingKeybind)
        win.close()
        tryVerify(() => !AppManager.isCapturingKeybind)
        compare(AppManager.getSourceKey(1), Qt.Key_2)
    }

    function test_languageSwitchReachesEveryWindow() {
        const main = openDocument("Main.qml")
        const help = openDocument("Components/HelpWindow.qml")
        const win = openDialog()
        showPage(win, "SYSTEM")
        mouseClick(item(win, "settingsLanguageSR"))
        compare(AppManager.currentLanguage, "SR")
        compare(item(win, "settingsLanguageTitle").text, "JEZIK INTERFEJSA")
        compare(item(win, "settingsUpdateTitle").text, "AŽURIRANJE PROGRAMA (SOFTWARE UPDATE)")
        compare(item(win, "settingsSaveText").text, "SAČUVAJ PODEŠAVANJA")
        compare(item(win, "settingsLanguageSR").color, Colors.accent)
        compare(item(help, "helpFooterCloseText").text, "ZATVORI")
        compare(item(main, "topHeaderBar").remoteToolTip, "Daljinska Kontrola (Telefon Web App & QR)")

        mouseClick(item(win, "settingsLanguageEN"))
        compare(AppManager.currentLanguage, "EN")
        compare(item(win, "settingsSaveText").text, "SAVE SETTINGS")
        compare(item(help, "helpFooterCloseText").text, "CLOSE")
    }

    // the gear button keeps one window: closed, it comes back as it was left
    function test_gearReopensTheSameWindow() {
        const main = openDocument("Main.qml")
        const header = item(main, "topHeaderBar")
        mouseClick(item(main, "settingsButton"))
        let win = null
        tryVerify(() => (win = header.controlWindow) !== null && win.visible)
        windows.push(win)
        const page = item(win, "settingsRecordingPage")
        page.contentY = page.contentHeight - page.height
        waitForRendering(win.contentItem)
        mouseClick(item(win, "settingsInstallResolve"))
        const status = item(win, "settingsResolveStatus")
        verify(status.visible)
        const statusText = status.text
        verify(statusText.length > 0)
        showPage(win, "SYSTEM")
        mouseClick(item(win, "settingsSave"))
        tryVerify(() => !win.visible)

        mouseClick(item(main, "settingsButton"))
        tryVerify(() => win.visible)
        verify(header.controlWindow === win)
        compare(win.currentCategoryIndex, 3)
        compare(item(win, "settingsResolveStatus").text, statusText)
        mouseClick(item(win, "settingsHeaderClose"))
        tryVerify(() => !win.visible)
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

    // A name set from the phone shows as text in the sources list and in the
    // properties popup's title.
    function test_channelNameFromTheNetworkIsPlainText() {
        const saved = ChannelsModel.getChannelName(2)
        ChannelsModel.setChannelName(2, "<b>Ziggurat</b>")
        const win = openDialog()
        showPage(win, "SOURCES")
        const list = item(win, "settingsSourceList")
        list.positionViewAtIndex(1, ListView.Contain)
        waitForRendering(list)
        mouseClick(item(win, "settingsSourceProperties2"))
        const popup = win.propertiesPopup
        tryVerify(() => popup.opened)
        const shown = textsShowing(win.contentItem, "ziggurat")
        verify(shown.length >= 2, "list row and popup title: " + shown.length)
        for (const text of shown)
            compare(text.textFormat, Text.PlainText, text.text)
        compare(item(win, "settingsPropertiesTitle").text, "<b>Ziggurat</b> Properties")
        focusWindow(win)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !popup.visible)
        ChannelsModel.setChannelName(2, saved)
    }

    function test_sourcesPage() {
        const win = openDialog()
        showPage(win, "SOURCES")
        const list = item(win, "settingsSourceList")
        compare(list.count, 4)
        for (let id = 1; id <= 4; ++id) {
            list.positionViewAtIndex(id - 1, ListView.Contain)
            waitForRendering(list)
            compare(item(win, "settingsSourcePreview" + id).channelIndex, id)
        }
        list.positionViewAtIndex(1, ListView.Contain)
        mouseClick(item(win, "settingsSourceProperties2"))
        const popup = win.propertiesPopup
        tryVerify(() => popup.opened)
        compare(popup.channelName, "Source 2")
        focusWindow(win)
        keyClick(Qt.Key_Escape)
        tryVerify(() => !popup.visible)
    }

    // PROPERTIES sets the channel's camera as the source dialog would: its
    // size, rate and colour range, starting from the current ones, applied
    // on APPLY. (The test cameras list no formats: the common sizes show.)
    function test_propertiesApplyToTheChannelsCamera() {
        AppManager.cameras.setCameraForChannel(2, "korvex-test://2", 640, 480, 30.0, "Default")
        const win = openDialog()
        showPage(win, "SOURCES")
        const list = item(win, "settingsSourceList")
        list.positionViewAtIndex(1, ListView.Contain)
        waitForRendering(list)
        mouseClick(item(win, "settingsSourceProperties2"))
        const popup = win.propertiesPopup
        tryVerify(() => popup.opened)
        compare(popup.channelId, 2)
        verify(popup.hasCamera)
        const resolution = item(win, "settingsPropertiesResolution")
        const rate = item(win, "settingsPropertiesFps")
        const range = item(win, "settingsPropertiesRange")
        verify(resolution.currentText.indexOf("640x480") === 0, resolution.currentText)
        verify(rate.currentText.indexOf("30.00") === 0, rate.currentText)
        compare(range.currentIndex, 0)
        resolution.currentIndex = resolution.entries.indexOf("1280x720 (720p HD)")
        popup.fillRates(30.0)
        rate.currentIndex = rate.entries.indexOf("25.00 fps")
        verify(rate.currentIndex >= 0)
        range.currentIndex = 1
        mouseClick(item(win, "settingsPropertiesOk"))
        tryVerify(() => !popup.visible)
        compare(AppManager.cameras.getCameraLinkForChannel(2), "korvex-test://2")
        compare(AppManager.cameras.getCameraWidthForChannel(2), 1280)
        compare(AppManager.cameras.getCameraHeightForChannel(2), 720)
        compare(AppManager.cameras.getCameraFramerateForChannel(2), 25.0)
        compare(AppManager.cameras.getCameraColorRangeForChannel(2), "Full (0-255 PC)")
        verify(ChannelsModel.hasActiveVideo(2))

        // CANCEL changes nothing
        mouseClick(item(win, "settingsSourceProperties2"))
        tryVerify(() => popup.opened)
        compare(range.currentIndex, 1)
        range.currentIndex = 2
        mouseClick(item(win, "settingsPropertiesCancel"))
        tryVerify(() => !popup.visible)
        compare(AppManager.cameras.getCameraColorRangeForChannel(2), "Full (0-255 PC)")
        AppManager.cameras.removeCameraFromChannel(2)
        ChannelsModel.setHasActiveVideo(2, false)
    }

    // The sources page shows each channel's "Record as" choice; PROPERTIES
    // offers the camera's own pictures for a compressed format only, and the
    // format the rate entry names is the one the channel opens.
    function test_propertiesOfferRecordAs() {
        settingsProbe.listCompressedTestCamera(true)
        AppManager.cameras.setCameraForChannel(2, "korvex-test-mjpeg://1", 1920, 1080, 30.0, "Default", "MJPEG")
        AppManager.cameras.setCameraForChannel(1, "korvex-test://1", 640, 480, 30.0, "Default")
        const win = openDialog()
        showPage(win, "SOURCES")
        const list = item(win, "settingsSourceList")
        list.positionViewAtIndex(1, ListView.Contain)
        waitForRendering(list)
        compare(item(win, "settingsSourceRecordAs2").text, "Record as: Encode")
        mouseClick(item(win, "settingsSourceProperties2"))
        const popup = win.propertiesPopup
        tryVerify(() => popup.opened)
        const rate = item(win, "settingsPropertiesFps")
        const recordAs = item(win, "settingsPropertiesRecordAs")
        compare(rate.entries, ["30.00 fps (MJPEG)", "30.00 fps (YUY2)"])
        compare(rate.currentIndex, 0)
        compare(recordAs.entries, ["Encode", "Camera's own (MJPEG)"])
        compare(recordAs.currentIndex, 0)
        verify(recordAs.enabled)
        recordAs.currentIndex = 1
        mouseClick(item(win, "settingsPropertiesOk"))
        tryVerify(() => !popup.visible)
        compare(AppManager.cameras.getRecordAsForChannel(2), "camera")
        compare(AppManager.cameras.getCameraFormatNameForChannel(2), "MJPEG")
        tryCompare(item(win, "settingsSourceRecordAs2"), "text", "Record as: Camera's own (MJPEG)")

        // the raw format of the same size: Encode only
        mouseClick(item(win, "settingsSourceProperties2"))
        tryVerify(() => popup.opened)
        compare(recordAs.currentIndex, 1)
        rate.currentIndex = 1
        rate.activated(1)
        compare(recordAs.entries, ["Encode"])
        compare(recordAs.currentIndex, 0)
        mouseClick(item(win, "settingsPropertiesOk"))
        tryVerify(() => !popup.visible)
        compare(AppManager.cameras.getCameraFormatNameForChannel(2), "YUY2")
        compare(AppManager.cameras.getRecordAsForChannel(2), "encode")
        tryCompare(item(win, "settingsSourceRecordAs2"), "text", "Record as: Encode")

        // a camera that gives raw pictures only
        list.positionViewAtIndex(0, ListView.Contain)
        waitForRendering(list)
        mouseClick(item(win, "settingsSourceProperties1"))
        tryVerify(() => popup.opened)
        compare(recordAs.entries, ["Encode"])
        mouseClick(item(win, "settingsPropertiesCancel"))
        tryVerify(() => !popup.visible)

        for (const id of [1, 2]) {
            AppManager.cameras.removeCameraFromChannel(id)
            ChannelsModel.setHasActiveVideo(id, false)
        }
        settingsProbe.listCompressedTestCamera(false)
    }

    // A channel without a camera: the popup says so and sets nothing.
    function test_propertiesWithoutACamera() {
        const win = openDialog()
        showPage(win, "SOURCES")
        const list = item(win, "settingsSourceList")
        list.positionViewAtIndex(2, ListView.Contain)
        waitForRendering(list)
        mouseClick(item(win, "settingsSourceProperties3"))
        const popup = win.propertiesPopup
        tryVerify(() => popup.opened)
        verify(!popup.hasCamera)
        verify(item(win, "settingsPropertiesNoCamera").visible)
        verify(!item(win, "settingsPropertiesRange").enabled)
        mouseClick(item(win, "settingsPropertiesOk"))
        tryVerify(() => !popup.visible)
        compare(AppManager.cameras.getCameraLinkForChannel(3), "")
        verify(!ChannelsModel.hasActiveVideo(3))
    }

    function test_audioRoutingAndTracks() {
        const win = openDialog()
        showPage(win, "AUDIO")
        const input = item(win, "settingsMasterInput")
        compare(input.count, AppManager.audio.audioInputDevices.length)
        compare(input.displayText, AppManager.audio.masterAudioDevice)
        const tracks = item(win, "settingsSeparateTracks")
        verify(!tracks.checked)
        mouseClick(tracks)
        verify(AppManager.audio.separateAudioRecordingEnabled)
        AppManager.audio.separateAudioRecordingEnabled = false
        verify(!tracks.checked)
    }

    SignalSpy {
        id: targetSpy
        target: AppManager.settings
        signalName: "targetBitrateKbpsChanged"
    }
}
