import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0

// The caption over a field or a group of fields.
Text {
    color: Colors.textSecondary
    font: Typography.captionBold
}
