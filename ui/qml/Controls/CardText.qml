import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0

// A card's explanatory text, wrapping to the card's width.
Text {
    Layout.fillWidth: true
    color: Colors.textSecondary
    font: Typography.caption
    wrapMode: Text.WordWrap
}
