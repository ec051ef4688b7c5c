import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0

// A framed card; contentHeight is its height in a layout.
Rectangle {
    property real contentHeight: 0
    Layout.fillWidth: true
    Layout.preferredHeight: contentHeight
    color: Colors.surfaceDark
    border.width: 1
    border.color: Colors.borderDark
    radius: 4
}
