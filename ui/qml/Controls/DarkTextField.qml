import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0

TextField {
    implicitHeight: 36
    leftPadding: 12
    font: Typography.body
    color: Colors.textPrimary
    placeholderTextColor: Colors.textMuted
    selectByMouse: true
    background: Rectangle {
        color: Colors.surfaceDark
        border.width: 1
        border.color: parent.activeFocus ? Colors.accent : Colors.borderDark
        radius: 4
    }
}
