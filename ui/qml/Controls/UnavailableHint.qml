import QtQuick
import QtQuick.Controls

// Lies over a control that cannot be used now and tells why while the
// pointer rests on it (a disabled control shows no tooltip of its own).
// Without a reason it is hidden and the control underneath works as usual.
MouseArea {
    property string reason: ""

    anchors.fill: parent
    visible: reason.length > 0
    hoverEnabled: true
    acceptedButtons: Qt.NoButton
    ToolTip.visible: containsMouse
    ToolTip.delay: 300
    ToolTip.text: reason
}
