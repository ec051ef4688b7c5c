import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0
import "SettingsLogic.js" as SettingsLogic

// The settings window's recording page: output folder and session, presets,
// advanced encoder parameters, the hardware benchmark and the Resolve script.
ScrollingPage {
    id: recordingPage
    objectName: "settingsRecordingPage"
    narrowBy: 14

    // the encoder list shown
    property var encoderList: AppManager.encoders.encoderCapabilities
    // the encoder row the next take records with
    readonly property var chosenEncoder: encoderList.length > 0
        ? encoderList[SettingsLogic.encoderIndexFor(AppManager.settings.recordingEncoderIndex, encoderList.length)]
        : null
    readonly property var profileEntries: SettingsLogic.profileEntries(chosenEncoder)
    readonly property string bFramesUnavailable: SettingsLogic.unavailableReason(chosenEncoder, "bFrames", "B-Frames")
    readonly property string lookaheadUnavailable: SettingsLogic.unavailableReason(chosenEncoder, "lookahead", "Lookahead")
    // the result of the last Resolve script installation
    property string daVinciStatus: ""
    property bool daVinciInstalled: false
    signal chooseFolderRequested()
    signal applyRecommendedRequested()
    signal installResolveScriptRequested()

    function useTodaysDate() {
        var name = SettingsLogic.todaySessionName(new Date())
        sessionField.text = name
        AppManager.setActiveSessionName(name)
    }

    // output path
    FieldColumn {
        SectionLabel { text: "Recording Output Path" }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            DarkTextField {
                id: pathField
                objectName: "settingsPathField"
                Layout.fillWidth: true
                text: AppManager.settings.recordingPath
                onEditingFinished: {
                    AppManager.settings.recordingPath = text
                    text = Qt.binding(() => AppManager.settings.recordingPath)
                }
            }
            DarkButton {
                objectName: "settingsBrowse"
                Layout.preferredWidth: 80
                Layout.preferredHeight: 36
                onClicked: recordingPage.chooseFolderRequested()
                Text {
                    anchors.centerIn: parent
                    text: "BROWSE"
                    color: Colors.accent
                    font: Typography.captionBold
                }
            }
            DarkButton {
                objectName: "settingsOpenFolder"
                Layout.preferredWidth: 160
                Layout.preferredHeight: 36
                onClicked: Qt.openUrlExternally(SettingsLogic.folderUrl(AppManager.settings.recordingPath))
                Row {
                    anchors.centerIn: parent
                    spacing: 6
                    Text { text: "📁"; font.pixelSize: 14; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Open Output Folder"
                        color: Colors.textPrimary
                        font: Typography.captionBold
                    }
                }
            }
        }
    }

    // session name
    FieldColumn {
        SectionLabel { text: "Recording Session Name (Custom Name or Auto Date)" }
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            DarkTextField {
                id: sessionField
                objectName: "settingsSessionField"
                Layout.fillWidth: true
                text: AppManager.activeSessionName
                placeholderText: "e.g. Podcast_Episode_1 (or leave empty for auto date)"
                onEditingFinished: {
                    AppManager.setActiveSessionName(text)
                    text = Qt.binding(() => AppManager.activeSessionName)
                }
            }
            DarkButton {
                objectName: "settingsTodaysDate"
                Layout.preferredWidth: 140
                Layout.preferredHeight: 36
                onClicked: recordingPage.useTodaysDate()
                Text {
                    anchors.centerIn: parent
                    text: "USE TODAY'S DATE"
                    color: Colors.accent
                    font: Typography.captionBold
                }
            }
        }
        Text {
            Layout.fillWidth: true
            text: "ℹ️ Take Organization: When recording starts, Korvex automatically creates Take_01, Take_02, Take_03... folders inside the session folder."
            color: Colors.textMuted
            font: Typography.small
            wrapMode: Text.WordWrap
        }
    }

    // resolution and frame rate
    RowLayout {
        Layout.fillWidth: true
        spacing: 20
        FieldColumn {
            Layout.preferredWidth: 1
            SectionLabel { text: "Master Recording Resolution" }
            DarkComboBox {
                id: resolutionCombo
                objectName: "settingsResolution"
                Layout.fillWidth: true
                model: SettingsLogic.resolutionEntries
                currentIndex: AppManager.settings.recordingResolutionIndex
                onActivated: index => {
                    AppManager.settings.recordingResolutionIndex = index
                    currentIndex = Qt.binding(() => AppManager.settings.recordingResolutionIndex)
                }
            }
        }
        FieldColumn {
            Layout.preferredWidth: 1
            SectionLabel { text: "Global Framerate" }
            DarkComboBox {
                objectName: "settingsFramerate"
                Layout.fillWidth: true
                model: SettingsLogic.framerateEntries
                currentIndex: AppManager.settings.recordingFramerateIndex
                onActivated: index => {
                    AppManager.settings.recordingFramerateIndex = index
                    currentIndex = Qt.binding(() => AppManager.settings.recordingFramerateIndex)
                }
            }
        }
    }

    // encoder and quality
    RowLayout {
        Layout.fillWidth: true
        spacing: 20
        FieldColumn {
            Layout.preferredWidth: 1
            SectionLabel { text: "Video Encoder & Codec" }
            DarkComboBox {
                objectName: "settingsEncoder"
                Layout.fillWidth: true
                model: recordingPage.encoderList
                textRole: "name"
                noteRole: "note"
                currentIndex: SettingsLogic.encoderIndexFor(AppManager.settings.recordingEncoderIndex,
                                                            recordingPage.encoderList.length)
                onActivated: index => {
                    AppManager.settings.recordingEncoderIndex = index
                    currentIndex = Qt.binding(() => SettingsLogic.encoderIndexFor(
                                                  AppManager.settings.recordingEncoderIndex, recordingPage.encoderList.length))
                }
            }
        }
        FieldColumn {
            Layout.preferredWidth: 1
            SectionLabel { text: "Quality Preset" }
            DarkComboBox {
                objectName: "settingsQuality"
                Layout.fillWidth: true
                model: SettingsLogic.qualityEntries
                currentIndex: AppManager.settings.recordingQualityIndex
                onActivated: index => {
                    AppManager.settings.recordingQualityIndex = index
                    currentIndex = Qt.binding(() => AppManager.settings.recordingQualityIndex)
                }
            }
        }
    }

    // container
    FieldColumn {
        SectionLabel { text: "Recording Format (Container)" }
        DarkComboBox {
            objectName: "settingsFormat"
            Layout.fillWidth: true
            model: SettingsLogic.formatEntries
            textRole: "name"
            noteRole: "note"
            currentIndex: SettingsLogic.formatIndexFor(AppManager.settings.recordingFormatIndex)
            onActivated: index => {
                // a container that cannot be recorded is never chosen
                if (SettingsLogic.formatAvailable(index))
                    AppManager.settings.recordingFormatIndex = index
                currentIndex = Qt.binding(() => SettingsLogic.formatIndexFor(AppManager.settings.recordingFormatIndex))
            }
        }
        // applies from the next take on
        RowLayout {
            spacing: 10
            Switch {
                id: cameraAudioSwitch
                objectName: "settingsAudioInCameraFiles"
                checked: AppManager.settings.audioInCameraFiles
                onToggled: {
                    AppManager.settings.audioInCameraFiles = checked
                    checked = Qt.binding(() => AppManager.settings.audioInCameraFiles)
                }
            }
            Text {
                text: "Record the master audio mix in every camera file"
                color: Colors.textPrimary
                font: Typography.captionBold
            }
        }
        // applies from the next take on; the main window's PGM toggle is the same setting
        RowLayout {
            spacing: 10
            Switch {
                objectName: "settingsProgramRecording"
                checked: AppManager.settings.programRecording
                onToggled: {
                    AppManager.settings.programRecording = checked
                    checked = Qt.binding(() => AppManager.settings.programRecording)
                }
            }
            Text {
                text: "Record the program (Program file): the live camera, cut by cut, with the master audio mix"
                color: Colors.textPrimary
                font: Typography.captionBold
            }
        }
    }

    // advanced quality
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 12
        RowLayout {
            spacing: 10
            Switch {
                id: advancedSwitch
                objectName: "settingsAdvancedSwitch"
                checked: AppManager.settings.advancedQualityEnabled
                onToggled: {
                    AppManager.settings.advancedQualityEnabled = checked
                    checked = Qt.binding(() => AppManager.settings.advancedQualityEnabled)
                }
            }
            Text {
                text: "Unlock Advanced Quality Settings"
                color: Colors.textPrimary
                font: Typography.captionBold
            }
        }

        GridLayout {
            id: advancedGrid
            objectName: "settingsAdvancedGrid"
            Layout.fillWidth: true
            visible: AppManager.settings.advancedQualityEnabled
            columns: 2
            columnSpacing: 20
            rowSpacing: 12

            // what the rate combo shows: an unknown mode shows as CBR
            readonly property bool cqpMode: AppManager.settings.rateControlMode === "CQP"
            readonly property bool vbrMode: AppManager.settings.rateControlMode === "VBR"

            GridLabel { text: "Rate Control" }
            DarkComboBox {
                id: rateCombo
                objectName: "settingsRateControl"
                Layout.fillWidth: true
                model: SettingsLogic.rateControlModes
                currentIndex: SettingsLogic.indexOrDefault(SettingsLogic.rateControlModes,
                                                           AppManager.settings.rateControlMode, "CBR")
                onActivated: index => {
                    AppManager.settings.rateControlMode = SettingsLogic.rateControlModes[index]
                    currentIndex = Qt.binding(() => SettingsLogic.indexOrDefault(
                                                  SettingsLogic.rateControlModes, AppManager.settings.rateControlMode, "CBR"))
                }
            }

            GridLabel {
                objectName: "settingsRateLabel"
                text: advancedGrid.cqpMode ? "CQP Level (1-51)" : "Target Bitrate (Kbps)"
                color: advancedGrid.cqpMode ? Colors.accent : Colors.textSecondary
            }
            DigitTextField {
                id: rateField
                objectName: "settingsRateField"
                value: advancedGrid.cqpMode ? AppManager.settings.cqpLevel : AppManager.settings.targetBitrateKbps
                // a typed bit rate reaches the running encoders once, when
                // it is complete (Enter or leaving the field)
                onCommitted: text => {
                    var v = SettingsLogic.rateFieldValue(text, advancedGrid.cqpMode)
                    if (v === null)
                        return
                    if (advancedGrid.cqpMode)
                        AppManager.settings.cqpLevel = v
                    else
                        AppManager.settings.targetBitrateKbps = v
                }
                Connections {
                    target: AppManager.settings
                    // after the field's value has followed the new mode
                    function onRateControlModeChanged() { Qt.callLater(rateField.refresh) }
                }
            }

            GridLabel {
                objectName: "settingsMaxBitrateLabel"
                text: "Max Bitrate (Kbps)"
                color: advancedGrid.vbrMode ? Colors.textSecondary : "#555555"
            }
            DigitTextField {
                objectName: "settingsMaxBitrateField"
                enabled: advancedGrid.vbrMode
                textColor: advancedGrid.vbrMode ? Colors.textPrimary : "#555555"
                fillColor: advancedGrid.vbrMode ? Colors.surfaceDark : "#111111"
                value: AppManager.settings.maxBitrateKbps
                onCommitted: text => {
                    var v = SettingsLogic.parseDigits(text)
                    if (v !== null && v > 0)
                        AppManager.settings.maxBitrateKbps = v
                }
            }

            GridLabel { text: "Keyframe Interval (s)" }
            DigitTextField {
                objectName: "settingsKeyframeField"
                value: AppManager.settings.keyframeInterval
                onCommitted: text => {
                    var v = SettingsLogic.parseDigits(text)
                    if (v !== null)
                        AppManager.settings.keyframeInterval = v
                }
            }

            GridLabel { text: "B-Frames" }
            Item {
                Layout.fillWidth: true
                implicitHeight: bFramesField.implicitHeight
                DigitTextField {
                    id: bFramesField
                    objectName: "settingsBFramesField"
                    anchors.fill: parent
                    enabled: recordingPage.bFramesUnavailable.length === 0
                    opacity: enabled ? 1.0 : 0.5
                    value: AppManager.settings.bFrames
                    onCommitted: text => {
                        var v = SettingsLogic.parseDigits(text)
                        if (v !== null)
                            AppManager.settings.bFrames = v
                    }
                }
                UnavailableHint {
                    objectName: "settingsBFramesHint"
                    reason: recordingPage.bFramesUnavailable
                }
            }

            GridLabel { text: "Encoder Profile" }
            DarkComboBox {
                objectName: "settingsProfile"
                Layout.fillWidth: true
                // the profiles the chosen encoder does not offer are listed dimmed
                model: recordingPage.profileEntries
                textRole: "name"
                currentIndex: SettingsLogic.indexOrDefault(
                                  SettingsLogic.encoderProfiles,
                                  SettingsLogic.effectiveProfile(recordingPage.chosenEncoder, AppManager.settings.encoderProfile), "High")
                onActivated: index => {
                    AppManager.settings.encoderProfile = SettingsLogic.encoderProfiles[index]
                    currentIndex = Qt.binding(() => SettingsLogic.indexOrDefault(
                                                  SettingsLogic.encoderProfiles,
                                                  SettingsLogic.effectiveProfile(recordingPage.chosenEncoder,
                                                                                 AppManager.settings.encoderProfile), "High"))
                }
            }

            GridLabel { text: "Lookahead" }
            Item {
                implicitWidth: lookaheadSwitch.implicitWidth
                implicitHeight: lookaheadSwitch.implicitHeight
                Switch {
                    id: lookaheadSwitch
                    objectName: "settingsLookahead"
                    anchors.fill: parent
                    enabled: recordingPage.lookaheadUnavailable.length === 0
                    checked: AppManager.settings.lookaheadEnabled
                    onToggled: {
                        AppManager.settings.lookaheadEnabled = checked
                        checked = Qt.binding(() => AppManager.settings.lookaheadEnabled)
                    }
                }
                UnavailableHint {
                    objectName: "settingsLookaheadHint"
                    reason: recordingPage.lookaheadUnavailable
                }
            }

            GridLabel { text: "Color Space" }
            DarkComboBox {
                objectName: "settingsColorSpace"
                Layout.fillWidth: true
                model: SettingsLogic.colorSpaces
                currentIndex: SettingsLogic.indexOrDefault(SettingsLogic.colorSpaces,
                                                           AppManager.settings.colorSpace, "Rec.709")
                onActivated: index => {
                    AppManager.settings.colorSpace = SettingsLogic.colorSpaces[index]
                    currentIndex = Qt.binding(() => SettingsLogic.indexOrDefault(
                                                  SettingsLogic.colorSpaces, AppManager.settings.colorSpace, "Rec.709"))
                }
            }

            GridLabel { text: "Color Range" }
            DarkComboBox {
                objectName: "settingsColorRange"
                Layout.fillWidth: true
                model: SettingsLogic.colorRanges
                currentIndex: SettingsLogic.indexOrDefault(SettingsLogic.colorRanges,
                                                           AppManager.settings.colorRange, "Limited (16-235)")
                onActivated: index => {
                    AppManager.settings.colorRange = SettingsLogic.colorRanges[index]
                    currentIndex = Qt.binding(() => SettingsLogic.indexOrDefault(
                                                  SettingsLogic.colorRanges, AppManager.settings.colorRange,
                                                  "Limited (16-235)"))
                }
            }
        }
    }

    // hardware benchmark
    Card {
        ColumnLayout {
            id: benchColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 14
            spacing: 10
            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: "HARDWARE BENCHMARK & AUTO-OPTIMIZER"
                    color: Colors.textPrimary
                    font: Typography.captionBold
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "settingsBenchStatus"
                    readonly property bool accelerated: AppManager.encoders.hardwareSummary.indexOf("[AVAILABLE]") !== -1
                    text: accelerated ? "READY (HARDWARE ACCELERATED)" : "READY (CPU FALLBACK)"
                    color: accelerated ? Colors.liveGreen : Colors.accent
                    font: Typography.smallBold
                }
            }
            CardText { text: "GPU: " + AppManager.encoders.hardwareGpuInfo }
            CardText { text: "CPU: " + AppManager.encoders.hardwareCpuInfo }
            CardText { text: AppManager.encoders.hardwareSummary }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                // The hover area sits around the button: a disabled button
                // sees no hover, and the reason is what the operator needs.
                Item {
                    Layout.preferredWidth: 280
                    Layout.preferredHeight: 34
                    HoverHandler { id: benchmarkHover }
                    ToolTip.visible: benchmarkHover.hovered && !AppManager.encoders.canRunBenchmark
                    ToolTip.delay: 300
                    ToolTip.text: AppManager.encoders.benchmarkUnavailableReason
                    DarkButton {
                        objectName: "settingsBenchmark"
                        anchors.fill: parent
                        enabled: AppManager.encoders.canRunBenchmark
                        opacity: enabled ? 1.0 : 0.5
                        onClicked: AppManager.encoders.runHardwareBenchmark()
                        Row {
                            anchors.centerIn: parent
                            spacing: 8
                            Text { text: "⚡"; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: AppManager.encoders.isBenchmarking ? "BENCHMARKING HARDWARE..."
                                                                : "BENCHMARK HARDWARE & OPTIMIZE"
                                color: Colors.textPrimary
                                font: Typography.captionBold
                            }
                        }
                    }
                }
                DarkButton {
                    objectName: "settingsBenchmarkCancel"
                    Layout.preferredWidth: 90
                    Layout.preferredHeight: 34
                    visible: AppManager.encoders.isBenchmarking
                    onClicked: AppManager.encoders.stopBenchmark()
                    Text {
                        anchors.centerIn: parent
                        text: "CANCEL"
                        color: Colors.textPrimary
                        font: Typography.captionBold
                    }
                }
                Item { Layout.fillWidth: true }
                DarkButton {
                    objectName: "settingsApplyRecommended"
                    Layout.preferredWidth: 210
                    Layout.preferredHeight: 34
                    visible: AppManager.encoders.benchmarkSummary.length > 0
                    onClicked: recordingPage.applyRecommendedRequested()
                    Row {
                        anchors.centerIn: parent
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "✓"
                            color: Colors.liveGreen
                            font.pixelSize: 13
                            font.bold: true
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "APPLY RECOMMENDED"
                            color: Colors.textPrimary
                            font: Typography.captionBold
                        }
                    }
                }
            }
            Rectangle {
                objectName: "settingsBenchResult"
                Layout.fillWidth: true
                Layout.preferredHeight: benchResultText.implicitHeight + 16
                visible: AppManager.encoders.benchmarkSummary.length > 0
                color: "#0f172a"
                border.width: 1
                border.color: "#334155"
                radius: 4
                Text {
                    id: benchResultText
                    anchors.fill: parent
                    anchors.margins: 10
                    text: AppManager.encoders.benchmarkSummary
                    color: "#38bdf8"
                    font.pixelSize: 11
                    font.family: "Consolas, Segoe UI, sans-serif"
                    wrapMode: Text.Wrap
                }
            }
        }
        contentHeight: benchColumn.implicitHeight + 28
    }

    // DaVinci Resolve
    Card {
        ColumnLayout {
            id: resolveColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 14
            spacing: 10
            Text {
                text: "DAVINCI RESOLVE INTEGRATION"
                color: Colors.textPrimary
                font: Typography.captionBold
            }
            CardText {
                text: "Installs a Python script into DaVinci Resolve so you can easily browse and auto-import Korvex takes."
            }
            Text {
                objectName: "settingsResolveStatus"
                Layout.fillWidth: true
                visible: recordingPage.daVinciStatus.length > 0
                text: recordingPage.daVinciStatus
                color: recordingPage.daVinciInstalled ? Colors.liveGreen : Colors.accent
                font: Typography.captionBold
                wrapMode: Text.WordWrap
            }
            DarkButton {
                objectName: "settingsInstallResolve"
                Layout.preferredWidth: 280
                Layout.preferredHeight: 34
                onClicked: recordingPage.installResolveScriptRequested()
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    Text { text: "🧩"; font.pixelSize: 13; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "INSTALL DAVINCI SCRIPT"
                        color: Colors.textPrimary
                        font: Typography.captionBold
                    }
                }
            }
        }
        contentHeight: resolveColumn.implicitHeight + 28
    }
}

