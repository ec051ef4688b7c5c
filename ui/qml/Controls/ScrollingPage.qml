import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0

Flickable {
    id: page
    property real narrowBy: 14
    default property alias columnData: pageColumn.data
    readonly property bool overflowing: pageColumn.implicitHeight + 20 > height
    contentHeight: pageColumn.implicitHeight + 20
    contentWidth: width
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar {
        width: 6
        policy: page.overflowing ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    }
    ColumnLayout {
        id: pageColumn
        width: page.width - (page.overflowing ? page.narrowBy : 0)
        spacing: 16
    }
}
