import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Korvex 1.0

// The settings window's sources page: one card per channel with its live
// picture, its "Record as" choice and the properties popup.
ColumnLayout {
    id: sourcesPage
    // a card's PROPERTIES button: the window shows the channel's properties
    signal propertiesRequested(int channelId, string channelName)

    objectName: "settingsSourcesPage"
    spacing: 10
    Text {
        text: "Manage Video Sources"
        color: Colors.textPrimary
        font: Typography.captionBold
    }
    ListView {
        id: sourceList
        objectName: "settingsSourceList"
        Layout.fillWidth: true
        Layout.fillHeight: true
        spacing: 10
        clip: true
        model: ChannelsModel
        delegate: Rectangle {
            id: sourceRow
            required property int channelId
            required property string channelName
            // bumped when the channel's "Record as" choice or format changes
            property int recordAsRevision: 0
            Connections {
                target: AppManager.cameras
                function onChannelRecordAsChanged(channelId) {
                    if (channelId === sourceRow.channelId)
                        sourceRow.recordAsRevision++
                }
            }
            width: sourceList.width
            height: 100
            color: Colors.surfaceDark
            border.width: 1
            border.color: Colors.borderDark
            radius: 4
            RowLayout {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 15
                Rectangle {
                    Layout.preferredWidth: 142
                    Layout.preferredHeight: 80
                    color: "black"
                    border.width: 1
                    border.color: Colors.borderDark
                    radius: 2
                    clip: true
                    VideoStreamItem {
                        objectName: "settingsSourcePreview" + sourceRow.channelId
                        anchors.fill: parent
                        anchors.margins: 1
                        channelIndex: sourceRow.channelId
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        text: sourceRow.channelName
                        textFormat: Text.PlainText // names come from the phone too
                        color: Colors.textPrimary
                        font: Typography.captionBold
                        elide: Text.ElideRight
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "Assigned ID: " + sourceRow.channelId
                        color: Colors.textSecondary
                        font: Typography.caption
                    }
                    Text {
                        objectName: "settingsSourceRecordAs" + sourceRow.channelId
                        Layout.fillWidth: true
                        text: "Record as: " + (sourceRow.recordAsRevision,
                                               AppManager.cameras.recordAsLabelForChannel(sourceRow.channelId))
                        color: Colors.textSecondary
                        font: Typography.caption
                        elide: Text.ElideRight
                    }
                }
                DarkButton {
                    objectName: "settingsSourceProperties" + sourceRow.channelId
                    Layout.preferredWidth: 100
                    Layout.preferredHeight: 36
                    onClicked: {
                        sourcesPage.propertiesRequested(sourceRow.channelId, sourceRow.channelName)
                    }
                    Text {
                        anchors.centerIn: parent
                        text: "PROPERTIES"
                        color: Colors.textPrimary
                        font: Typography.captionBold
                    }
                }
            }
        }
    }
}

