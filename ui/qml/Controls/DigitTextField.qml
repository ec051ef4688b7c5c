import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0

TextField {
    id: digits
    property int value: 0
    property color textColor: Colors.textPrimary
    property color fillColor: Colors.surfaceDark
    signal committed(string text)

    function refresh() { text = String(value) }

    Layout.fillWidth: true
    implicitHeight: 32
    leftPadding: 12
    font: Typography.body
    color: textColor
    selectByMouse: true
    validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
    text: String(value)
    onValueChanged: if (!activeFocus) refresh()
    onEditingFinished: {
        committed(text)
        refresh()
    }
    background: Rectangle {
        color: digits.fillColor
        border.width: 1
        border.color: digits.activeFocus ? Colors.accent : Colors.borderDark
        radius: 4
    }
}
