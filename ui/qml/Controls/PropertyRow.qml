import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0

// A label and a list of choices in one row.
RowLayout {
    property string label: ""
    property var entries: []
    Layout.fillWidth: true
    Text {
        Layout.preferredWidth: 80
        text: parent.label
        color: Colors.textSecondary
        font: Typography.caption
    }
    DarkComboBox {
        Layout.fillWidth: true
        implicitHeight: 30
        font: Typography.caption
        model: parent.entries
        currentIndex: 0
    }
}
