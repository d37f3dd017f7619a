pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// One channel of the Channels tab: its icon, name and last-message time, the unread badge and the
// channel's menu. The badge reads the channel's count from the list's shared unread counts.
ItemDelegate {
    id: root

    required property var channel
    required property int channelIndex
    required property var rowId

    readonly property ChannelListItemState itemState: ChannelListItemState {
        channel: root.channel
        onUnreadCountChanged: count => root.unreadCountChanged(count)
    }

    // The menu's entries live here: the row's content item is deferred, so nothing in it has an id.
    readonly property TextMenuItem shareEntry: TextMenuItem {
        iconName: "share"
        title: "Share"
        onTapped: root.itemState.openShare()
    }
    readonly property TextMenuItem renameEntry: TextMenuItem {
        iconName: "edit"
        title: "Rename"
        onTapped: root.itemState.openRename()
    }
    readonly property TextMenuItem removeEntry: TextMenuItem {
        iconName: "delete"
        title: "Remove Channel"
        onTapped: root.itemState.removeChannel()
    }
    readonly property TextMenuItem notificationsEntry: TextMenuItem {
        iconName: "notifications"
        title: "Notifications"
        subtitle: root.itemState.notificationsText
        onTapped: root.itemState.openNotifications()
    }
    // A bool notifies only when it flips, so the entries are not rebuilt on every row change.
    readonly property bool isHashtagChannel: itemState.isHashtagChannel

    signal tapped()
    signal unreadCountChanged(int count)

    objectName: "channelRow"
    // Tab reaches it (a delegate takes no focus by itself); Space or Return opens it.
    focusPolicy: Qt.TabFocus
    implicitHeight: 72
    leftPadding: 16
    rightPadding: 4
    onClicked: root.tapped()

    contentItem: RowLayout {
        spacing: 16

        Rectangle {
            objectName: "channelAvatar"
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 40
            implicitHeight: 40
            radius: 20
            color: AppColours.slate

            AppIcon {
                objectName: "channelIcon"
                anchors.centerIn: parent
                name: root.itemState.iconName
                color: "white"
                size: 22
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.tapped()
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Label {
                objectName: "channelName"
                Layout.fillWidth: true
                text: OneLine.of(root.itemState.name)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 16
            }
            Label {
                objectName: "channelSubtitle"
                Layout.fillWidth: true
                text: root.itemState.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                opacity: 0.7
            }
        }
        BadgeLabel {
            objectName: "channelBadge"
            Layout.alignment: Qt.AlignVCenter
            visible: root.itemState.unreadCount > 0
            text: String(root.itemState.unreadCount)
        }
        CustomPopupMenu {
            objectName: "channelMenu"
            Layout.alignment: Qt.AlignVCenter
            iconColour: root.palette.windowText
            items: root.isHashtagChannel
                   ? [root.shareEntry, root.removeEntry, root.notificationsEntry]
                   : [root.shareEntry, root.renameEntry, root.removeEntry, root.notificationsEntry]
        }
    }
}
