pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The names blocked in a channel with their dropped-message counts; the cross unblocks one.
Page {
    id: page

    property alias channelSecretHex: screenState.channelSecretHex
    property alias channelName: screenState.channelName
    readonly property BlockedChannelSendersScreenState state: screenState

    objectName: "blockedChannelSendersScreen"
    Component.onCompleted: screenState.start()

    BlockedChannelSendersScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: "Blocked Senders"
        subtitle: screenState.channelName
    }

    ListView {
        objectName: "blockedList"
        anchors.fill: parent
        visible: screenState.rows.count > 0
        clip: true
        model: screenState.rows

        delegate: AvatarListRow {
            id: blockedRow

            required property int index
            required property string name
            required property string rowSubtitle

            objectName: "blockedRow"
            width: ListView.view.width
            title: name
            subtitle: rowSubtitle
            showDivider: index < screenState.rows.count - 1
            trailing: [
                ToolButton {
                    objectName: "unblockButton"
                    onClicked: screenState.unblock(blockedRow.name)

                    AppIcon {
                        anchors.centerIn: parent
                        name: "close"
                        color: blockedRow.palette.windowText
                    }
                }
            ]

            ContactAvatar {
                contactType: 1
                name: blockedRow.name
            }
        }
    }
    EmptyStateActionWidget {
        objectName: "blockedEmpty"
        anchors.fill: parent
        visible: screenState.rows.loaded && screenState.rows.count === 0
        iconName: "info"
        title: "No Blocked Senders"
        message: "To block unwanted messages, long press a channel message and select \"Block Sender\"."
    }
}
