import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Korvex 1.0
import "SourceConfigLogic.js" as Logic
import "MonitorLogic.js" as MonitorLogic
import "../Controls/Bilingual.js" as Bilingual

// The source configuration overlay: assigns a camera to a channel (add mode)
// or changes the camera, size, framerate (with the format it names), colour
// range, "Record as" choice, name and hotkey of a channel (edit mode). Every
// camera, size, colour-range and "Record as" choice is applied at once;
// cancel puts the channel back as it was when the overlay opened. "Record as"
// offers the camera's own pictures only for a compressed format (MJPEG,
// H.264) and is fixed while a take runs.
// The camera list is listed afresh on opening and follows cameras plugged in
// or pulled out while the overlay is open.
Rectangle {
    id: dialog

    property int targetChannelId: 1
    property bool isEditMode: false
    property var availableCameras: []
    property var currentDeviceFormats: []
    // The channel's camera as it was at opening, kept by the backend: every
    // choice goes through it and cancel rolls it back.
    property var edit: null
    property bool isListening: false
    // True from the end of openForChannel until the overlay hides: the camera
    // list then follows the system's.
    property bool followsCameraList: false

    property var resolutionEntries: []
    property var framerateEntries: []
    // {value, text} maps for the chosen format: "Encode", and "Camera's own
    // (...)" when the format is compressed
    property var recordAsOptions: AppManager.cameras.recordAsOptions("")
    readonly property bool takeRunning: AppManager.take.isRecording

    readonly property string language: AppManager.currentLanguage
    function tr(en, sr) { return Bilingual.pick(language, en, sr) }

    visible: false
    color: Qt.rgba(0, 0, 0, 0.75)

    // What had the keyboard before the overlay opened; it gets it back on
    // closing, so that a typed channel name does not leave the focus in the
    // hidden name field, where it would swallow the camera switch hotkeys.
    property Item focusBeforeOpening: null

    onVisibleChanged: {
        if (visible)
            return
        followsCameraList = false
        isListening = false
        AppManager.isCapturingKeybind = false
        if (nameInput.activeFocus || card.activeFocus) {
            if (focusBeforeOpening && focusBeforeOpening.visible)
                focusBeforeOpening.forceActiveFocus()
            else
                nameInput.focus = false
        }
        focusBeforeOpening = null
    }

    // The backdrop swallows every click outside the card.
    MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons }

    function cameraChosen() {
        return availableCameras.length > 0 && cameraCombo.currentIndex >= 0
            && cameraCombo.currentIndex < availableCameras.length
    }

    function openForChannel(channelId, editMode) {
        followsCameraList = false
        AppManager.cameras.refreshCameraList()
        targetChannelId = channelId
        isEditMode = editMode
        var originalLink = AppManager.cameras.getCameraLinkForChannel(channelId)
        edit = AppManager.beginCameraEdit(channelId)
        isListening = false

        availableCameras = AppManager.cameras.getAvailableCameras()
        var name = ChannelsModel.getChannelName(channelId)
        nameInput.text = name !== "" ? name : "CAM " + channelId

        if (editMode) {
            cameraCombo.currentIndex = availableCameras.length > 0
                ? Logic.cameraIndexForLink(availableCameras, originalLink) : 0
            loadFormats()
            if (resolutionEntries.length > 0) {
                resolutionCombo.currentIndex = Logic.resolutionIndexFor(resolutionEntries,
                        AppManager.cameras.getCameraWidthForChannel(channelId), AppManager.cameras.getCameraHeightForChannel(channelId))
                loadFramerates()
            }
            if (framerateEntries.length > 0)
                framerateCombo.currentIndex = Logic.framerateIndexFor(framerateEntries,
                        AppManager.cameras.getCameraFramerateForChannel(channelId),
                        AppManager.cameras.getCameraFormatNameForChannel(channelId))
            rangeCombo.currentIndex = Logic.colorRangeIndexFor(AppManager.cameras.getCameraColorRangeForChannel(channelId))
            loadRecordAs(AppManager.cameras.getRecordAsForChannel(channelId))
        } else {
            var used = []
            for (var id = 1; id <= 4; ++id)
                if (ChannelsModel.hasActiveVideo(id))
                    used.push(AppManager.cameras.getCameraLinkForChannel(id))
            cameraCombo.currentIndex = availableCameras.length > 0
                ? Logic.firstUnusedCameraIndex(availableCameras, used) : 0
            loadFormats()
            rangeCombo.currentIndex = 0
            loadRecordAs("encode")
        }
        applyLivePreview()
        if (!visible)
            focusBeforeOpening = Window.activeFocusItem
        visible = true
        followsCameraList = true
    }

    // Camera links of the other channels with video.
    function camerasUsedElsewhere() {
        var used = []
        for (var id = 1; id <= 4; ++id)
            if (id !== targetChannelId && ChannelsModel.hasActiveVideo(id))
                used.push(AppManager.cameras.getCameraLinkForChannel(id))
        return used
    }

    // A camera was plugged in or pulled out while the overlay is open. The
    // chosen camera stays chosen while it is listed; when it is gone (or none
    // was listed), the first camera no other channel uses is chosen and
    // shown live, as on opening, so the list does not show one camera while
    // the channel runs another; with none left nothing is applied. Other
    // channels keep their cameras.
    function followCameraList() {
        var chosenLink = cameraChosen() ? availableCameras[cameraCombo.currentIndex].link : ""
        availableCameras = AppManager.cameras.getAvailableCameras()
        var index = Logic.findCameraIndex(availableCameras, chosenLink)
        if (index >= 0) {
            cameraCombo.currentIndex = index
            return
        }
        cameraCombo.currentIndex = availableCameras.length > 0
            ? Logic.firstUnusedCameraIndex(availableCameras, camerasUsedElsewhere()) : 0
        updateFormatsForSelectedCamera()
    }

    Connections {
        target: AppManager.cameras
        enabled: dialog.followsCameraList
        function onAvailableCamerasChanged() { dialog.followCameraList() }
    }

    // Fills the resolution and framerate entries for the chosen camera.
    function loadFormats() {
        if (!cameraChosen()) {
            currentDeviceFormats = []
            resolutionEntries = Logic.defaultResolutions.slice()
            framerateEntries = Logic.defaultFramerates.slice()
            return false
        }
        currentDeviceFormats = AppManager.cameras.getCameraFormats(availableCameras[cameraCombo.currentIndex].link)
        if (currentDeviceFormats.length === 0) {
            resolutionEntries = Logic.defaultResolutions.slice()
            framerateEntries = Logic.defaultFramerates.slice()
            return false
        }
        var keep = resolutionCombo.currentIndex
        resolutionEntries = Logic.resolutionEntries(currentDeviceFormats)
        resolutionCombo.currentIndex = (keep >= 0 && keep < resolutionEntries.length) ? keep : 0
        loadFramerates()
        return true
    }

    function loadFramerates() {
        var keep = framerateCombo.currentIndex
        var size = Logic.parseResolution(resolutionEntries[resolutionCombo.currentIndex])
        if (currentDeviceFormats.length === 0 || resolutionEntries.length === 0 || !size)
            framerateEntries = Logic.defaultFramerates.slice()
        else
            framerateEntries = Logic.framerateEntries(currentDeviceFormats, size.width, size.height)
        framerateCombo.currentIndex = (keep >= 0 && keep < framerateEntries.length) ? keep : 0
        loadRecordAs(chosenRecordAs())
    }

    // The format the chosen framerate entry names ("MJPEG"), "" when none.
    function chosenFormatName() {
        return Logic.formatNameOf(framerateEntries[framerateCombo.currentIndex])
    }
    function chosenRecordAs() {
        var option = recordAsOptions[recordAsCombo.currentIndex]
        return option ? option.value : "encode"
    }
    // The "Record as" entries of the chosen format, keeping `value` where the
    // format allows it (a raw format leaves "Encode").
    function loadRecordAs(value) {
        recordAsOptions = AppManager.cameras.recordAsOptions(chosenFormatName())
        recordAsCombo.currentIndex = Logic.recordAsIndexFor(recordAsOptions, value)
    }

    function updateFormatsForSelectedCamera() {
        if (loadFormats())
            applyLivePreview()
    }

    function updateFpsForSelectedResolution() {
        loadFramerates()
        applyLivePreview()
    }

    function applyLivePreview() {
        if (!cameraChosen() || !edit)
            return
        var link = availableCameras[cameraCombo.currentIndex].link
        var size = Logic.parseResolution(resolutionEntries[resolutionCombo.currentIndex]) || { width: 1920, height: 1080 }
        var fps = Logic.parseFramerate(framerateEntries[framerateCombo.currentIndex])
        var range = Logic.colorRangeValues[rangeCombo.currentIndex] || "Default"
        // during a take the channel keeps its "Record as" choice
        edit.apply(link, size.width, size.height, fps, range, chosenFormatName(), takeRunning ? "" : chosenRecordAs())
    }

    function applyAndClose() {
        if (cameraChosen() && edit) {
            applyLivePreview()
            edit.commit(nameInput.text)
        }
        visible = false
    }

    function cancelAndClose() {
        if (edit)
            edit.rollback()
        visible = false
    }

    function disableAndClose() {
        var ch = targetChannelId
        AppManager.cameras.setCameraForChannel(ch, "", 1920, 1080, 30.0, "Default")
        ChannelsModel.setHasActiveVideo(ch, false)
        if (AppManager.activeSourceId === ch)
            AppManager.activeSourceId = MonitorLogic.nextProgramSource(ch, function (id) { return ChannelsModel.hasActiveVideo(id) })
        visible = false
    }

    // Hotkey capture: Escape ends it unchanged, a modifier alone is ignored,
    // any other key becomes the channel's switch key.
    function handleKey(key) {
        if (!isListening)
            return false
        if (AppManager.captureSourceKey(targetChannelId - 1, key) !== "ignore")
            isListening = false
        return true
    }

    Rectangle {
        id: card
        objectName: "sourceCard"
        width: 900
        height: 550
        anchors.centerIn: parent
        color: Colors.panelDark
        border.width: 1
        border.color: Colors.accent
        radius: 6
        clip: true

        Keys.onPressed: function (event) { if (dialog.handleKey(event.key)) event.accepted = true }

        RowLayout {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 20

            ColumnLayout {
                Layout.preferredWidth: 450
                Layout.fillHeight: true
                spacing: 14

                RowLayout {
                    spacing: 10
                    Layout.fillWidth: true
                    Rectangle {
                        width: 32; height: 32; radius: 4
                        color: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.15)
                        border.width: 1
                        border.color: Colors.accent
                        Text { anchors.centerIn: parent; text: "📹"; font.pixelSize: 14 }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Text {
                            objectName: "dialogTitle"
                            text: dialog.isEditMode
                                  ? dialog.tr("CONFIGURE CHANNEL " + dialog.targetChannelId, "PODEŠAVANJE ZA KANAL " + dialog.targetChannelId)
                                  : dialog.tr("ADD VIDEO SOURCE (CHANNEL " + dialog.targetChannelId + ")", "DODAJ VIDEO SOURCE (KANAL " + dialog.targetChannelId + ")")
                            color: Colors.textPrimary
                            font: Typography.captionBold
                        }
                        Text {
                            text: dialog.isEditMode
                                  ? dialog.tr("Change device or resolution without deleting source", "Izmenite uređaj ili rezoluciju bez brisanja sourca")
                                  : dialog.tr("Select video device and signal parameters", "Izaberite video uređaj i parametre signala")
                            color: Colors.textSecondary
                            font: Typography.caption
                        }
                    }
                    DarkButton {
                        objectName: "headerClose"
                        width: 32; height: 32
                        Layout.preferredWidth: 32
                        Layout.preferredHeight: 32
                        onClicked: dialog.cancelAndClose()
                        Text { anchors.centerIn: parent; text: "✕"; font.pixelSize: 13; color: Colors.textSecondary }
                    }
                }

                Rectangle { Layout.fillWidth: true; height: 1; color: Colors.borderDark }

                FieldLabel { text: dialog.tr("CHANNEL NAME:", "NAZIV KANALA:") }
                Rectangle {
                    Layout.fillWidth: true
                    height: 32
                    radius: 3
                    color: Colors.surfaceDark
                    border.width: 1
                    border.color: nameInput.activeFocus ? Colors.accent : Colors.borderDark
                    TextInput {
                        id: nameInput
                        objectName: "nameInput"
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        verticalAlignment: TextInput.AlignVCenter
                        color: Colors.textPrimary
                        font: Typography.caption
                        selectByMouse: true
                        clip: true
                    }
                }

                FieldLabel { text: dialog.tr("VIDEO DEVICE (CAMERA / CAPTURE CARD):", "VIDEO UREĐAJ (KAMERA / CAPTURE CARD):") }
                DarkComboBox {
                    id: cameraCombo
                    objectName: "cameraCombo"
                    Layout.fillWidth: true
                    implicitHeight: 32
                    font: Typography.caption
                    model: dialog.availableCameras.length > 0
                           ? dialog.availableCameras.map(function (c) { return c.name })
                           : [dialog.tr("No cameras detected", "Nema pronađenih kamera")]
                    onActivated: dialog.updateFormatsForSelectedCamera()
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        FieldLabel { text: dialog.tr("RESOLUTION:", "REZOLUCIJA:") }
                        DarkComboBox {
                            id: resolutionCombo
                            objectName: "resolutionCombo"
                            Layout.fillWidth: true
                            implicitHeight: 32
                            font: Typography.caption
                            model: dialog.resolutionEntries
                            onActivated: dialog.updateFpsForSelectedResolution()
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        FieldLabel { text: dialog.tr("FRAMERATE (FPS):", "BROJ SLIČICA (FPS):") }
                        DarkComboBox {
                            id: framerateCombo
                            objectName: "framerateCombo"
                            Layout.fillWidth: true
                            implicitHeight: 32
                            font: Typography.caption
                            model: dialog.framerateEntries
                            // the format it names decides what "Record as" offers
                            onActivated: dialog.loadRecordAs(dialog.chosenRecordAs())
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        spacing: 4
                        FieldLabel { text: dialog.tr("COLOR RANGE:", "RASPON BOJA (COLOR RANGE):") }
                        DarkComboBox {
                            id: rangeCombo
                            objectName: "rangeCombo"
                            Layout.fillWidth: true
                            implicitHeight: 32
                            font: Typography.caption
                            model: Logic.colorRangeEntries
                            onActivated: dialog.applyLivePreview()
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        spacing: 4
                        // on the column, so it also answers while the list is disabled
                        HoverHandler { id: recordAsHover }
                        FieldLabel { text: dialog.tr("RECORD AS:", "SNIMAJ KAO (RECORD AS):") }
                        DarkComboBox {
                            id: recordAsCombo
                            objectName: "recordAsCombo"
                            Layout.fillWidth: true
                            implicitHeight: 32
                            font: Typography.caption
                            model: dialog.recordAsOptions.map(function (o) { return o.text })
                            enabled: !dialog.takeRunning
                            opacity: enabled ? 1.0 : 0.5
                            onActivated: dialog.applyLivePreview()
                            ToolTip.visible: recordAsHover.hovered
                            ToolTip.delay: 300
                            ToolTip.text: dialog.takeRunning
                                          ? dialog.tr("Fixed while a take runs", "Ne menja se dok traje snimanje")
                                          : dialog.tr("Camera's own: the file keeps the camera's MJPEG or H.264 pictures without encoding them again",
                                                      "Camera's own: fajl čuva MJPEG ili H.264 slike kamere bez ponovnog kodiranja")
                        }
                    }
                }

                FieldLabel { text: dialog.tr("CAMERA SWITCH KEYBIND (HOTKEY):", "PREČICA ZA SWITCH KAMERE (KEYBIND):") }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Rectangle {
                        objectName: "keyCard"
                        width: 140; height: 34; radius: 4
                        color: dialog.isListening ? Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.15)
                             : keyArea.containsMouse ? Colors.surfaceDark : Colors.panelDark
                        border.width: dialog.isListening ? 2 : 1
                        border.color: dialog.isListening ? Colors.accent
                                    : keyArea.containsMouse ? Colors.borderStrong : Colors.borderDark
                        Row {
                            anchors.centerIn: parent
                            spacing: 8
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 6; height: 6; radius: 3
                                color: dialog.isListening ? Colors.accent
                                     : AppManager.activeSourceId === dialog.targetChannelId ? Colors.recRed : Colors.borderStrong
                            }
                            Text {
                                objectName: "keyText"
                                font: Typography.bodyBold
                                color: dialog.isListening ? Colors.accent : Colors.textPrimary
                                text: {
                                    if (dialog.isListening)
                                        return dialog.tr("Press Key...", "Pritisnite taster...")
                                    var n = AppManager.getSourceKeyName(dialog.targetChannelId - 1)
                                    return n !== "" ? n : "Key " + dialog.targetChannelId
                                }
                            }
                        }
                        MouseArea {
                            id: keyArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: {
                                dialog.isListening = true
                                AppManager.isCapturingKeybind = true
                                card.forceActiveFocus()
                            }
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        font: Typography.caption
                        color: dialog.isListening ? Colors.accent : Colors.textMuted
                        text: dialog.isListening
                              ? dialog.tr("Waiting for key press (press Esc to cancel)...", "Čekanje tastera (Esc za odustajanje)...")
                              : dialog.tr("Click to assign camera switch hotkey", "Kliknite za promenu prečice")
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    height: 34
                    radius: 4
                    color: Qt.rgba(Colors.surfaceDark.r, Colors.surfaceDark.g, Colors.surfaceDark.b, 0.9)
                    border.width: 1
                    border.color: Colors.borderDark
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        spacing: 8
                        Text { text: "🎙"; font.pixelSize: 12 }
                        Text {
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            color: Colors.textSecondary
                            font.pixelSize: 10
                            text: dialog.tr("Audio inputs for this video channel are routed in the Audio Mixer at the bottom.",
                                            "Audio ulazi za ovaj video kanal se podešavaju u Audio Mixer-u na dnu ekrana.")
                        }
                    }
                }

                Item { Layout.fillHeight: true }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    DarkButton {
                        objectName: "cancelButton"
                        Layout.preferredWidth: 90
                        Layout.preferredHeight: 36
                        onClicked: dialog.cancelAndClose()
                        Text { anchors.centerIn: parent; text: dialog.tr("CANCEL", "OTKAŽI"); color: Colors.textSecondary; font: Typography.captionBold }
                    }
                    Item {
                        objectName: "disableButton"
                        visible: dialog.isEditMode
                        Layout.preferredWidth: 140
                        Layout.preferredHeight: 36
                        Rectangle {
                            anchors.fill: parent
                            radius: 3
                            border.width: 1
                            border.color: Colors.recRed
                            color: disableArea.pressed ? Qt.rgba(Colors.recRed.r, Colors.recRed.g, Colors.recRed.b, 0.25) : Colors.surfaceDark
                            Text { anchors.centerIn: parent; text: dialog.tr("DISABLE SOURCE", "ISKLJUČI SOURCE"); color: Colors.recRed; font: Typography.captionBold }
                        }
                        MouseArea { id: disableArea; anchors.fill: parent; onClicked: dialog.disableAndClose() }
                    }
                    Item { Layout.fillWidth: true }
                    Item {
                        objectName: "confirmButton"
                        Layout.preferredWidth: 150
                        Layout.preferredHeight: 36
                        Rectangle {
                            anchors.fill: parent
                            radius: 3
                            color: confirmArea.pressed ? Qt.darker(Colors.accent, 1.2) : Colors.accent
                            Text {
                                anchors.centerIn: parent
                                color: "#000000"
                                font: Typography.captionBold
                                text: dialog.isEditMode ? dialog.tr("SAVE CHANGES", "SAČUVAJ IZMENE") : dialog.tr("ADD SOURCE", "DODAJ SOURCE")
                            }
                        }
                        MouseArea { id: confirmArea; anchors.fill: parent; onClicked: dialog.applyAndClose() }
                    }
                }
            }

            ColumnLayout {
                Layout.preferredWidth: 410
                Layout.fillHeight: true
                spacing: 14
                FieldLabel { text: dialog.tr("LIVE PREVIEW:", "PRIKAZ UŽIVO:") }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    color: Colors.surfaceDark
                    border.width: 1
                    border.color: Colors.borderDark
                    radius: 4
                    clip: true
                    VideoStreamItem {
                        objectName: "dialogVideo"
                        anchors.fill: parent
                        anchors.margins: 1
                        channelIndex: dialog.targetChannelId
                    }
                }
            }
        }
    }

    component FieldLabel: Text {
        color: Colors.textSecondary
        font: Typography.captionBold
    }
}
