import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// One contact of the contacts list: avatar with its favourite star, name, short key, when the radio
// last updated it and how far away it is, the unread badge and the list's own trailing control.
// The badge reads the contact's count from the list's shared unread counts.
ItemDelegate {
    id: root

    required property double contactId
    required property string publicKeyHex
    required property int contactType
    required property string displayName
    required property bool isFavourite
    required property string publicKeyText
    required property string lastModText
    required property string hopsText

    property bool showPublicKey: true
    property bool showUnreadCount: true
    // Placed at the row's end, after the badge; an item the list makes, since its components are bound
    // to the list's own context.
    property Item trailing: null
    readonly property int unreadCount: itemState.unreadCount

    signal tapped()
    signal longPressed()

    objectName: "contactRow"
    // Tab reaches it (a delegate takes no focus by itself); Space or Return opens it.
    focusPolicy: Qt.TabFocus
    padding: 12
    topPadding: 10
    bottomPadding: 10
    onClicked: root.tapped()
    onPressAndHold: root.longPressed()

    ContactListItemState {
        id: itemState

        contactId: root.contactId
        publicKeyHex: root.publicKeyHex
        contactType: root.contactType
        showUnreadCount: root.showUnreadCount
    }

    contentItem: RowLayout {
        spacing: 14

        Item {
            implicitWidth: 40
            implicitHeight: 40

            ContactAvatar {
                contactType: root.contactType
                name: root.displayName
                radius: 20
                initialsSize: 14
                elevation: 0
                showContactInitials: true
                onTapped: root.tapped()
                onLongPressed: root.longPressed()
            }
            Rectangle {
                objectName: "favouriteMark"
                visible: root.isFavourite
                x: parent.width - width + 3
                y: parent.height - height + 3
                width: 18
                height: 18
                radius: 9
                color: "#ffb300"
                border.color: root.palette.base
                border.width: 1.5

                AppIcon {
                    anchors.centerIn: parent
                    name: "star"
                    color: "white"
                    size: 12
                }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "contactName"
                Layout.fillWidth: true
                text: OneLine.of(root.displayName)
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
            Label {
                objectName: "contactKey"
                visible: root.showPublicKey
                Layout.fillWidth: true
                text: root.publicKeyText
                textFormat: Text.PlainText
                font.family: "monospace"
                font.pixelSize: 12
                opacity: 0.6
                elide: Text.ElideRight
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 4

                AppIcon {
                    name: "signal_bars"
                    color: root.palette.windowText
                    opacity: 0.6
                    size: 14
                }
                Label {
                    objectName: "contactHeard"
                    Layout.fillWidth: true
                    text: root.lastModText + " \u2022 " + root.hopsText
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    opacity: 0.7
                    elide: Text.ElideRight
                }
            }
        }
        BadgeLabel {
            objectName: "unreadBadge"
            visible: itemState.showsBadge
            text: String(itemState.unreadCount)
        }
        Item {
            visible: root.trailing !== null
            implicitWidth: root.trailing ? root.trailing.implicitWidth : 0
            implicitHeight: root.trailing ? root.trailing.implicitHeight : 0
            children: root.trailing ? [root.trailing] : []
        }
    }
}
