import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0

// A label with its field(s) below it.
ColumnLayout {
    Layout.fillWidth: true
    spacing: 8
}
