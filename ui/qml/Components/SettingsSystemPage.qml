import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0
import "../Controls/Bilingual.js" as Bilingual

// The settings window's system page: language, source hotkeys and updates.
ScrollingPage {
    id: systemPage
    // a hotkey card assigned a key or was cancelled: the window takes the focus back
    signal keyCaptureEnded()

    function tr(english, serbian) { return Bilingual.pick(AppManager.currentLanguage, english, serbian) }

    objectName: "settingsSystemPage"
    narrowBy: 12

    Text {
        Layout.topMargin: 4
        text: systemPage.tr("System Settings & Updates", "Podešavanja sistema i ažuriranja")
        color: Colors.textSecondary
        font: Typography.body
    }

    // language
    Card {
        radius: 3
        contentHeight: 70
        RowLayout {
            anchors.fill: parent
            anchors.margins: 15
            spacing: 16
            ColumnLayout {
                spacing: 2
                Text {
                    objectName: "settingsLanguageTitle"
                    text: systemPage.tr("INTERFACE LANGUAGE", "JEZIK INTERFEJSA")
                    color: Colors.textPrimary
                    font: Typography.captionBold
                }
                Text {
                    text: systemPage.tr("Choose between English and Serbian language",
                                  "Izaberite između engleskog i srpskog jezika")
                    color: Colors.textSecondary
                    font: Typography.caption
                }
            }
            Item { Layout.fillWidth: true }
            Row {
                spacing: 6
                Repeater {
                    model: ["EN", "SR"]
                    delegate: Rectangle {
                        required property string modelData
                        readonly property bool current: AppManager.currentLanguage === modelData
                        objectName: "settingsLanguage" + modelData
                        width: 52
                        height: 32
                        radius: 3
                        color: current ? Colors.accent : Colors.panelDark
                        border.width: 1
                        border.color: current ? Colors.accent : Colors.borderDark
                        Text {
                            anchors.centerIn: parent
                            text: parent.modelData
                            color: parent.current ? "#000000" : Colors.textSecondary
                            font: Typography.captionBold
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: AppManager.currentLanguage = parent.modelData
                        }
                    }
                }
            }
        }
    }

    // hotkeys
    Card {
        radius: 3
        contentHeight: 160
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 15
            spacing: 12
            Text {
                text: "SOURCE HOTKEYS"
                color: Colors.textPrimary
                font: Typography.captionBold
            }
            Row {
                spacing: 16
                Repeater {
                    model: 4
                    delegate: Column {
                        id: keyColumn
                        required property int index
                        spacing: 6
                        Text {
                            text: "Camera " + (keyColumn.index + 1)
                            color: Colors.textSecondary
                            font: Typography.captionBold
                        }
                        HotkeyCard {
                            id: keyCard
                            sourceIndex: keyColumn.index
                            onCaptureEnded: systemPage.keyCaptureEnded()
                        }
                        Text {
                            width: keyCard.width
                            horizontalAlignment: Text.AlignHCenter
                            text: keyCard.listening ? "Waiting for key..." : "Click to reassign"
                            color: keyCard.listening ? Colors.accent : Colors.textMuted
                            font.pixelSize: 9
                        }
                    }
                }
            }
        }
    }

    // software update
    Card {
        radius: 3
        contentHeight: 250
        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 15
            spacing: 12
            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "settingsUpdateTitle"
                    text: systemPage.tr("SOFTWARE UPDATE", "AŽURIRANJE PROGRAMA (SOFTWARE UPDATE)")
                    color: Colors.textPrimary
                    font: Typography.captionBold
                }
                Item { Layout.fillWidth: true }
                Rectangle {
                    Layout.preferredHeight: 20
                    Layout.preferredWidth: versionText.implicitWidth + 12
                    radius: 3
                    color: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.15)
                    border.width: 1
                    border.color: Colors.accent
                    Text {
                        id: versionText
                        anchors.centerIn: parent
                        text: "v" + UpdateManager.currentVersion
                        color: Colors.accent
                        font: Typography.smallBold
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    Layout.preferredWidth: 90
                    text: "Status:"
                    color: Colors.textSecondary
                    font: Typography.caption
                }
                Text {
                    objectName: "settingsUpdateStatus"
                    Layout.fillWidth: true
                    text: UpdateManager.statusMessage
                    color: UpdateManager.updateAvailable ? Colors.liveGreen : Colors.textPrimary
                    font: Typography.captionBold
                    elide: Text.ElideRight
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 14
                Rectangle {
                    objectName: "settingsAutoCheck"
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                    radius: 3
                    border.width: 1
                    border.color: Colors.borderDark
                    color: UpdateManager.autoCheckOnStartup ? Colors.accent : Colors.panelDark
                    Text {
                        anchors.centerIn: parent
                        visible: UpdateManager.autoCheckOnStartup
                        text: "✓"
                        color: "#000000"
                        font.pixelSize: 12
                        font.bold: true
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: UpdateManager.autoCheckOnStartup = !UpdateManager.autoCheckOnStartup
                    }
                }
                Text {
                    text: systemPage.tr("Check automatically on startup", "Proveri pri pokretanju programa")
                    color: Colors.textSecondary
                    font: Typography.caption
                }
                Item { Layout.fillWidth: true }
                DarkButton {
                    id: checkButton
                    objectName: "settingsCheckNow"
                    Layout.preferredWidth: 160
                    Layout.preferredHeight: 34
                    enabled: !UpdateManager.isChecking
                    onClicked: UpdateManager.checkForUpdates(false)
                    Rectangle {
                        anchors.fill: parent
                        radius: 3
                        border.width: 1
                        border.color: Colors.accent
                        color: UpdateManager.isChecking ? Colors.panelDark
                             : checkButton.down ? Colors.borderStrong
                             : Colors.surfaceDark
                        Row {
                            anchors.centerIn: parent
                            spacing: 6
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: UpdateManager.isChecking ? "⏳" : "🔄"
                                font.pixelSize: 12
                            }
                            Text {
                                objectName: "settingsCheckNowText"
                                anchors.verticalCenter: parent.verticalCenter
                                text: UpdateManager.isChecking ? systemPage.tr("CHECKING...", "PROVERAVAM...")
                                                               : systemPage.tr("CHECK NOW", "PROVERI SADA")
                                color: Colors.accent
                                font: Typography.captionBold
                            }
                        }
                    }
                }
            }
        }
    }
}
