import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0

// A label and a list of choices in one row.
RowLayout {
    id: row
    property string label: ""
    property var entries: []
    property alias currentIndex: combo.currentIndex
    readonly property string currentText: combo.currentText
    signal activated(int index)
    Layout.fillWidth: true
    Text {
        Layout.preferredWidth: 80
        text: row.label
        color: Colors.textSecondary
        font: Typography.caption
    }
    DarkComboBox {
        id: combo
        objectName: row.objectName + "Combo"
        Layout.fillWidth: true
        implicitHeight: 30
        font: Typography.caption
        model: row.entries
        currentIndex: 0
        onActivated: function(index) { row.activated(index) }
    }
}
