import QtQuick
import QtQuick.Layouts
import Quorvane.Ui

// One direct message: its bubble on the user's side, the status of an own message, a room post's
// author, and the time line a tap shows or hides. With showDetails it is the action sheet's preview.
Item {
    id: root

    property bool isOutgoing: false
    property string messageText: ""
    property string statusKind: ""
    property string statusText: ""
    property color statusColour: "#757575"
    property color bubbleColour: "#e0e0e0"
    property bool isRoomPost: false
    property bool authorKnown: false
    property string authorName: ""
    property color authorColour: "#757575"
    property string bottomText: ""
    property string detailText: ""
    property bool enableActions: true
    property bool showDetails: false
    // Received messages show their time from the start, own ones on a tap.
    property bool showBottomText: !isOutgoing
    // The margin of 72 on the far side, 8 on the near one and a room post's avatar.
    readonly property real columnWidth: Math.max(0, width - 80 - (isRoomPost ? 36 : 0))

    signal actionsRequested()
    signal authorTapped()

    implicitHeight: row.implicitHeight + 4

    RowLayout {
        id: row

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: root.isOutgoing ? 72 : 8
        anchors.rightMargin: root.isOutgoing ? 8 : 72
        layoutDirection: root.isOutgoing ? Qt.RightToLeft : Qt.LeftToRight
        spacing: 0

        ContactAvatar {
            objectName: "roomAuthorAvatar"
            visible: root.isRoomPost
            Layout.alignment: Qt.AlignTop
            Layout.rightMargin: 4
            contactType: root.authorKnown ? 1 : 255
            name: root.authorName
            radius: 16
            initialsSize: 14
            onTapped: if (root.authorKnown) root.authorTapped()
        }
        ColumnLayout {
            objectName: "bubbleColumn"
            spacing: 2

            Text {
                objectName: "roomAuthorName"
                visible: root.isRoomPost
                Layout.alignment: Qt.AlignLeft
                Layout.maximumWidth: root.columnWidth
                text: OneLine.of(root.authorName)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                // The name colours are mid-light: on the dark page they are taken 40 % toward white to read.
                color: AppColours.dark ? Qt.tint(root.authorColour, "#66ffffff") : root.authorColour
                font.bold: true
                font.pixelSize: 12
            }
            MessageBubble {
                Layout.alignment: root.isOutgoing ? Qt.AlignRight : Qt.AlignLeft
                maxWidth: root.columnWidth
                isOutgoing: root.isOutgoing
                text: root.messageText
                bubbleColour: root.bubbleColour
                onTapped: if (!root.showDetails) root.showBottomText = !root.showBottomText
                onLongPressed: if (root.enableActions) root.actionsRequested()
            }
            RowLayout {
                objectName: "messageStatus"
                visible: root.isOutgoing && root.statusText !== ""
                Layout.alignment: Qt.AlignRight
                spacing: 4

                Text {
                    objectName: "messageStatusText"
                    text: root.statusText
                    color: root.statusColour
                    font.pixelSize: 14
                }
                AppIcon {
                    name: root.statusKind === "sending" ? "pending"
                                                        : root.statusKind === "delivered" ? "check_circle" : "error"
                    color: root.statusColour
                    size: 16
                }
            }
            MessageTimeLine {
                Layout.alignment: root.isOutgoing ? Qt.AlignRight : Qt.AlignLeft
                text: root.showDetails ? root.detailText : root.bottomText
                shown: root.showBottomText
            }
        }
        // The spare width goes to the far margin, so the column stays 4 after the avatar however short.
        Item {
            Layout.fillWidth: true
        }
    }
}
