import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0

Rectangle {
    id: card
    property int sourceIndex: 0
    readonly property bool listening: activeFocus
    objectName: "settingsKeyCard" + (sourceIndex + 1)
    width: 110
    height: 44
    radius: 4
    color: listening ? Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.15)
         : cardMouse.containsMouse ? Colors.surfaceDark
         : Colors.panelDark
    border.width: listening ? 2 : 1
    border.color: listening ? Colors.accent
                : cardMouse.containsMouse ? Colors.borderStrong
                : Colors.borderDark

    // the key names change with every hotkey change
    property int keysRevision: 0
    // a key was assigned or the capture cancelled: whoever holds the focus
    // takes it back, which ends listening
    signal captureEnded()

    onListeningChanged: AppManager.isCapturingKeybind = listening
    Connections {
        target: AppManager
        function onKeybindsChanged() { card.keysRevision++ }
    }

    Keys.onPressed: event => {
        if (AppManager.captureSourceKey(sourceIndex, event.key) === "ignore")
            return
        event.accepted = true
        card.captureEnded()
    }

    Row {
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: card.listening ? Colors.accent
                 : AppManager.activeSourceId === card.sourceIndex + 1 ? Colors.recRed
                 : Colors.borderStrong
        }
        Text {
            objectName: "settingsKeyName" + (card.sourceIndex + 1)
            anchors.verticalCenter: parent.verticalCenter
            text: card.listening ? "Press Key..."
                                 : (card.keysRevision, AppManager.getSourceKeyName(card.sourceIndex))
            color: card.listening ? Colors.accent : Colors.textPrimary
            font: Typography.bodyBold
        }
    }
    MouseArea {
        id: cardMouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: card.forceActiveFocus()
    }
}
