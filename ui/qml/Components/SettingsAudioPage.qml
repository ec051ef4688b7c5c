import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0

// The settings window's audio page: the master input and output routing.
ColumnLayout {
    objectName: "settingsAudioPage"
    spacing: 16
    Text {
        text: "Audio Engine & Recording Settings"
        color: Colors.textPrimary
        font: Typography.heading3
    }
    Card {
        contentHeight: 120
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 14
            spacing: 10
            Text {
                text: "MASTER ROUTING"
                color: Colors.accent
                font: Typography.captionBold
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 4
                    GridLabel { text: "Master Input Device (Default / Fallback)" }
                    DarkComboBox {
                        objectName: "settingsMasterInput"
                        Layout.fillWidth: true
                        implicitHeight: 32
                        font: Typography.caption
                        model: AppManager.audio.audioInputDevices
                        currentIndex: Math.max(0, AppManager.audio.audioInputDevices.indexOf(AppManager.audio.masterAudioDevice))
                        onActivated: index => {
                            AppManager.audio.masterAudioDevice = textAt(index)
                            currentIndex = Qt.binding(() => Math.max(0,
                                AppManager.audio.audioInputDevices.indexOf(AppManager.audio.masterAudioDevice)))
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    spacing: 4
                    GridLabel { text: "Master Output / Monitor Device" }
                    DarkComboBox {
                        objectName: "settingsMasterOutput"
                        Layout.fillWidth: true
                        implicitHeight: 32
                        font: Typography.caption
                        model: AppManager.audio.audioOutputDevices
                        currentIndex: Math.max(0, AppManager.audio.audioOutputDevices.indexOf(AppManager.audio.masterAudioOutputDevice))
                        onActivated: index => {
                            AppManager.audio.masterAudioOutputDevice = textAt(index)
                            currentIndex = Qt.binding(() => Math.max(0,
                                AppManager.audio.audioOutputDevices.indexOf(AppManager.audio.masterAudioOutputDevice)))
                        }
                    }
                }
            }
        }
    }
    Card {
        contentHeight: 110
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 14
            spacing: 10
            Text {
                text: "PODCAST PRODUCTION & ISOLATION"
                color: Colors.textPrimary
                font: Typography.captionBold
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 20
                Rectangle {
                    readonly property bool on: AppManager.audio.separateAudioRecordingEnabled
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    radius: 3
                    color: on ? Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.15) : Colors.panelDark
                    border.width: 1
                    border.color: on ? Colors.accent : Colors.borderDark
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 10
                        CheckBox {
                            objectName: "settingsSeparateTracks"
                            checked: AppManager.audio.separateAudioRecordingEnabled
                            onToggled: {
                                AppManager.audio.separateAudioRecordingEnabled = checked
                                checked = Qt.binding(() => AppManager.audio.separateAudioRecordingEnabled)
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: "Record Separate Audio Tracks for Each Source"
                                color: Colors.textPrimary
                                font: Typography.captionBold
                                elide: Text.ElideRight
                            }
                            Text {
                                Layout.fillWidth: true
                                text: "Generates dedicated .wav files for each assigned microphone/source alongside the main master mix."
                                color: Colors.textSecondary
                                font: Typography.caption
                                wrapMode: Text.WordWrap
                            }
                        }
                    }
                }
                Rectangle {
                    readonly property bool on: AppManager.audio.liveMonitoringEnabled
                    Layout.preferredWidth: 180
                    Layout.fillHeight: true
                    radius: 3
                    color: on ? Qt.rgba(0.2, 0.8, 0.3, 0.15) : Colors.panelDark
                    border.width: 1
                    border.color: on ? Colors.liveGreen : Colors.borderDark
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 8
                        CheckBox {
                            objectName: "settingsLiveMonitoring"
                            checked: AppManager.audio.liveMonitoringEnabled
                            onToggled: {
                                AppManager.audio.liveMonitoringEnabled = checked
                                checked = Qt.binding(() => AppManager.audio.liveMonitoringEnabled)
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                text: "Live Monitoring"
                                color: Colors.textPrimary
                                font: Typography.captionBold
                            }
                            Text {
                                text: AppManager.audio.liveMonitoringEnabled ? "ACTIVE (Headphones)" : "MUTED"
                                color: AppManager.audio.liveMonitoringEnabled ? Colors.liveGreen : Colors.textMuted
                                font.pixelSize: 10
                            }
                            // why monitoring went back to off
                            Text {
                                objectName: "settingsMonitoringNotice"
                                visible: text !== ""
                                Layout.fillWidth: true
                                text: AppManager.audio.monitoringNotice
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Colors.recRed
                                font.pixelSize: 10
                            }
                        }
                    }
                }
            }
        }
    }
    Item { Layout.fillHeight: true }
}

