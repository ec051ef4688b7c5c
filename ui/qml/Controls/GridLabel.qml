import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0

// A label in a grid of fields.
Text {
    color: Colors.textSecondary
    font: Typography.caption
}
