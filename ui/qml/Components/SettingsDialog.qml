import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import QtQuick.Dialogs
import Korvex 1.0
import "SettingsLogic.js" as SettingsLogic
import "SourceConfigLogic.js" as SourceLogic
import "../Controls/Bilingual.js" as Bilingual

// The program's settings: recording, sources, audio and system pages. Every
// control writes to the backend the moment it is changed; the footer button
// only closes. Closing hides the window, and the header shows the same one
// again with its page, fields and Resolve status.
Window {
    id: root
    objectName: "settingsDialog"

    property int currentCategoryIndex: 0
    // the encoder list shown; the backend's, replaceable by a test
    property var encoderList: AppManager.encoders.encoderCapabilities
    property string daVinciStatus: ""
    property bool daVinciInstalled: false
    property alias folderDialog: folderDialog
    property alias propertiesPopup: propertiesPopup

    readonly property string language: AppManager.currentLanguage
    function tr(english, serbian) { return Bilingual.pick(language, english, serbian) }

    title: "Program Settings"
    width: 680
    height: 720
    color: Colors.backgroundDark
    flags: Qt.Window | Qt.FramelessWindowHint

    // A key card listens only while it has the focus; a window that is closed
    // or left must not keep the program's hotkeys switched off.
    function stopKeyCapture() { pageArea.forceActiveFocus() }
    onActiveChanged: if (!active) stopKeyCapture()
    onVisibleChanged: if (!visible) stopKeyCapture()


    function applyChosenFolder(url) {
        AppManager.settings.recordingPath = SettingsLogic.folderFromUrl(url)
    }

    // The benchmark's recommendation for every preset. The backend applies
    // resolution and frame rate itself; the encoder and quality are handed
    // over here so the combos never show a choice the next take would not use.
    function applyRecommended() {
        AppManager.settings.recordingEncoderIndex = SettingsLogic.encoderIndexFor(
                    AppManager.encoders.recommendedEncoderIndex, root.encoderList.length)
        AppManager.settings.recordingQualityIndex = AppManager.encoders.recommendedQualityIndex
        AppManager.settings.applyRecommendedSettings()
    }

    function installResolveScript() {
        daVinciInstalled = AppManager.installDaVinciIntegration()
        daVinciStatus = daVinciInstalled
                ? "Script installed successfully! Check Workspace -> Scripts in Resolve."
                : "Failed to install script. Please run as Administrator or check permissions."
    }

    FolderDialog {
        id: folderDialog
        title: "Select Recording Output Path"
        currentFolder: SettingsLogic.folderUrl(AppManager.settings.recordingPath)
        onAccepted: root.applyChosenFolder(selectedFolder)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // header: a press on the bare bar moves the window
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 50
            color: Colors.panelDark
            MouseArea {
                anchors.fill: parent
                onPressed: root.startSystemMove()
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Colors.borderDark }
            Text {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.verticalCenter: parent.verticalCenter
                text: "SETTINGS"
                color: Colors.textPrimary
                font: Typography.heading2
            }
            DarkButton {
                objectName: "settingsHeaderClose"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 32
                onClicked: root.close()
                Text {
                    anchors.centerIn: parent
                    text: "✕"
                    font.pixelSize: 14
                    color: Colors.textSecondary
                }
            }
        }

        // category tabs
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 12
            Layout.bottomMargin: 6
            color: Colors.panelDark
            border.width: 1
            border.color: Colors.borderDark
            radius: 4

            RowLayout {
                anchors.fill: parent
                anchors.margins: 2
                spacing: 3
                Repeater {
                    model: [{ icon: "📹", name: "RECORDING" }, { icon: "🖥", name: "SOURCES" },
                            { icon: "🎙", name: "AUDIO" }, { icon: "⚙", name: "SYSTEM" }]
                    delegate: Rectangle {
                        id: tab
                        required property var modelData
                        required property int index
                        readonly property bool selected: root.currentCategoryIndex === index
                        objectName: "settingsTab_" + modelData.name
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        radius: 3
                        border.width: 1
                        color: selected ? Colors.surfaceDark
                             : tabMouse.containsMouse ? Qt.rgba(1, 1, 1, 0.05)
                             : "transparent"
                        border.color: selected ? Colors.accent
                                    : tabMouse.containsMouse ? Colors.borderLight
                                    : "transparent"
                        Row {
                            anchors.centerIn: parent
                            spacing: 6
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: tab.modelData.icon
                                font.pixelSize: 11
                                // small sizes fall back to a monochrome symbol font
                                font.family: "Noto Color Emoji"
                                // a monochrome fallback takes the name's colour
                                color: tab.selected ? Colors.accent : Colors.textPrimary
                                opacity: tab.selected ? 1.0 : tabMouse.containsMouse ? 0.8 : 0.5
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: tab.modelData.name
                                font: Typography.captionBold
                                color: tab.selected ? Colors.accent
                                     : tabMouse.containsMouse ? Colors.textPrimary
                                     : Colors.textSecondary
                            }
                        }
                        MouseArea {
                            id: tabMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: root.currentCategoryIndex = tab.index
                        }
                    }
                }
            }
        }

        // page area; it also takes the focus back from a key card
        Item {
            id: pageArea
            objectName: "settingsPageArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 6
            Layout.bottomMargin: 20
            clip: true
            focus: true

            StackLayout {
                anchors.fill: parent
                currentIndex: root.currentCategoryIndex

                SettingsRecordingPage {
                    encoderList: root.encoderList
                    daVinciStatus: root.daVinciStatus
                    daVinciInstalled: root.daVinciInstalled
                    onChooseFolderRequested: folderDialog.open()
                    onApplyRecommendedRequested: root.applyRecommended()
                    onInstallResolveScriptRequested: root.installResolveScript()
                }
                SettingsSourcesPage {
                    onPropertiesRequested: function (channelId, channelName) {
                        propertiesPopup.show(channelId, channelName)
                    }
                }
                SettingsAudioPage {}
                SettingsSystemPage { onKeyCaptureEnded: root.stopKeyCapture() }
            }
        }

        // footer
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 20
            Item { Layout.fillWidth: true }
            Rectangle {
                objectName: "settingsSave"
                Layout.preferredWidth: 130
                Layout.preferredHeight: 40
                radius: 4
                color: Colors.liveGreen
                opacity: saveMouse.pressed ? 0.8 : 1.0
                Text {
                    objectName: "settingsSaveText"
                    anchors.centerIn: parent
                    text: root.tr("SAVE SETTINGS", "SAČUVAJ PODEŠAVANJA")
                    color: "white"
                    font: Typography.captionBold
                }
                MouseArea {
                    id: saveMouse
                    anchors.fill: parent
                    onClicked: root.close()
                }
            }
        }
    }

    // outline over everything, taking no input
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Colors.borderDark
        z: 100
    }

    // ---------------------------------------------------- properties popup
    // The channel's camera: its size, rate (with the format the entry names),
    // colour range and "Record as" choice, chosen from what the camera offers
    // and applied as the source dialog applies them (one camera edit, kept
    // under the channel's name). "Record as" offers the camera's own pictures
    // only for a compressed format and is fixed while a take runs. A channel
    // without a camera has nothing to set: the popup says so and its choices
    // are disabled.
    Popup {
        id: propertiesPopup
        objectName: "settingsPropertiesPopup"
        property int channelId: 0
        property string channelName: ""
        property string link: ""
        property var formats: []
        property var recordAsOptions: AppManager.cameras.recordAsOptions("")
        readonly property bool hasCamera: link !== ""
        readonly property bool takeRunning: AppManager.take.isRecording
        parent: Overlay.overlay
        anchors.centerIn: Overlay.overlay
        width: 350
        height: 310
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

        function show(id, name) {
            channelId = id
            channelName = name
            link = AppManager.cameras.getCameraLinkForChannel(id)
            formats = hasCamera ? AppManager.cameras.getCameraFormats(link) : []
            var sizes = SourceLogic.resolutionEntries(formats)
            resolutionRow.entries = sizes.length > 0 ? sizes : SourceLogic.defaultResolutions.slice()
            resolutionRow.currentIndex = SourceLogic.resolutionIndexFor(resolutionRow.entries,
                AppManager.cameras.getCameraWidthForChannel(id), AppManager.cameras.getCameraHeightForChannel(id))
            fillRates(AppManager.cameras.getCameraFramerateForChannel(id), AppManager.cameras.getCameraFormatNameForChannel(id))
            rangeRow.currentIndex = SourceLogic.colorRangeIndexFor(AppManager.cameras.getCameraColorRangeForChannel(id))
            fillRecordAs(AppManager.cameras.getRecordAsForChannel(id))
            open()
        }
        function fillRates(fps, formatName) {
            var size = SourceLogic.parseResolution(resolutionRow.currentText) || { width: 1920, height: 1080 }
            rateRow.entries = SourceLogic.framerateEntries(formats, size.width, size.height)
            rateRow.currentIndex = SourceLogic.framerateIndexFor(rateRow.entries, fps, formatName)
            fillRecordAs(chosenRecordAs())
        }
        function chosenFormatName() { return SourceLogic.formatNameOf(rateRow.entries[rateRow.currentIndex]) }
        function chosenRecordAs() {
            var option = recordAsOptions[recordAsRow.currentIndex]
            return option ? option.value : "encode"
        }
        // the entries of the chosen format, keeping `value` where it allows it
        function fillRecordAs(value) {
            recordAsOptions = AppManager.cameras.recordAsOptions(chosenFormatName())
            recordAsRow.entries = recordAsOptions.map(function (o) { return o.text })
            recordAsRow.currentIndex = SourceLogic.recordAsIndexFor(recordAsOptions, value)
        }
        function applyChoices() {
            if (!hasCamera)
                return
            var size = SourceLogic.parseResolution(resolutionRow.currentText) || { width: 1920, height: 1080 }
            var edit = AppManager.beginCameraEdit(channelId)
            if (!edit)
                return
            edit.apply(link, size.width, size.height, SourceLogic.parseFramerate(rateRow.currentText),
                       SourceLogic.colorRangeValues[rangeRow.currentIndex] || "Default", chosenFormatName(),
                       takeRunning ? "" : chosenRecordAs())
            edit.commit(channelName)
        }

        background: Rectangle {
            color: Colors.backgroundDark
            border.width: 1
            border.color: Colors.borderDark
            radius: 4
        }
        contentItem: ColumnLayout {
            spacing: 12
            Text {
                objectName: "settingsPropertiesTitle"
                text: propertiesPopup.channelName + " Properties"
                textFormat: Text.PlainText
                color: Colors.textPrimary
                font: Typography.captionBold
            }
            Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Colors.borderDark }
            Text {
                objectName: "settingsPropertiesNoCamera"
                visible: !propertiesPopup.hasCamera
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: "No camera on this channel: add one from the monitor grid first."
                color: Colors.alertAmber
                font: Typography.caption
            }
            PropertyRow {
                id: resolutionRow
                objectName: "settingsPropertiesResolution"
                label: "Resolution"
                enabled: propertiesPopup.hasCamera
                onActivated: propertiesPopup.fillRates(AppManager.cameras.getCameraFramerateForChannel(propertiesPopup.channelId),
                                                       propertiesPopup.chosenFormatName())
            }
            PropertyRow {
                id: rateRow
                objectName: "settingsPropertiesFps"
                label: "FPS"
                enabled: propertiesPopup.hasCamera
                onActivated: propertiesPopup.fillRecordAs(propertiesPopup.chosenRecordAs())
            }
            PropertyRow {
                id: rangeRow
                objectName: "settingsPropertiesRange"
                label: "Color Range"
                entries: SourceLogic.colorRangeEntries
                enabled: propertiesPopup.hasCamera
            }
            PropertyRow {
                id: recordAsRow
                objectName: "settingsPropertiesRecordAs"
                label: "Record as"
                enabled: propertiesPopup.hasCamera && !propertiesPopup.takeRunning
                opacity: enabled ? 1.0 : 0.5
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 10
                DarkButton {
                    objectName: "settingsPropertiesCancel"
                    Layout.preferredWidth: 80
                    Layout.preferredHeight: 32
                    onClicked: propertiesPopup.close()
                    Text {
                        anchors.centerIn: parent
                        text: "CANCEL"
                        color: Colors.textPrimary
                        font: Typography.captionBold
                    }
                }
                DarkButton {
                    objectName: "settingsPropertiesOk"
                    Layout.preferredWidth: 80
                    Layout.preferredHeight: 32
                    onClicked: {
                        propertiesPopup.applyChoices()
                        propertiesPopup.close()
                    }
                    Text {
                        anchors.centerIn: parent
                        text: propertiesPopup.hasCamera ? "APPLY" : "OK"
                        color: Colors.textPrimary
                        font: Typography.captionBold
                    }
                }
            }
        }
    }
}
