import QtQuick
import QtQuick.Layouts
import Quorvane.Ui

// One channel message: an own one on the right with the repeats the radio heard, a received one on
// the left after its sender's avatar and coloured name, tinted with a bar when it mentions the user,
// and the time line a tap shows or hides. With showDetails it is the action sheet's preview.
Item {
    id: root

    property bool isOutgoing: false
    property string messageText: ""
    property string senderName: ""
    property color senderColour: "#757575"
    property color bubbleColour: "#e0e0e0"
    property bool mentionsSelf: false
    property string repeatText: ""
    property bool repeatHeard: false
    // An own text kept in memory while its row is not in the file yet.
    property bool sending: false
    property string bottomText: ""
    property string detailText: ""
    property bool enableActions: true
    property bool alwaysShowBottomText: false
    property bool showDetails: false
    // Received messages show their time from the start, own ones on a tap.
    property bool showBottomText: alwaysShowBottomText || !isOutgoing
    // The mention's tint and bar by theme, from the screen.
    property color mentionTint: "transparent"
    property color mentionBarColour: "transparent"
    // The margin of 72 on the far side, 8 on the near one, the bar and a received message's avatar.
    readonly property real columnWidth: Math.max(0, width - 83 - (isOutgoing ? 0 : 36))

    signal actionsRequested()

    implicitHeight: row.implicitHeight + 4

    Rectangle {
        objectName: "mentionHighlight"
        anchors.fill: parent
        color: root.mentionsSelf ? root.mentionTint : "transparent"

        Rectangle {
            objectName: "mentionBar"
            width: 3
            height: parent.height
            color: root.mentionsSelf ? root.mentionBarColour : "transparent"
        }
    }
    RowLayout {
        id: row

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: root.isOutgoing ? 72 : 11
        anchors.rightMargin: root.isOutgoing ? 8 : 72
        layoutDirection: root.isOutgoing ? Qt.RightToLeft : Qt.LeftToRight
        spacing: 0

        ContactAvatar {
            objectName: "senderAvatar"
            visible: !root.isOutgoing
            Layout.alignment: Qt.AlignTop
            Layout.rightMargin: 4
            contactType: 1
            name: root.senderName
            radius: 16
            initialsSize: 14
        }
        ColumnLayout {
            objectName: "bubbleColumn"
            spacing: 2

            Text {
                objectName: "senderName"
                visible: !root.isOutgoing
                Layout.alignment: Qt.AlignLeft
                Layout.maximumWidth: root.columnWidth
                text: OneLine.of(root.senderName)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                // The name colours are mid-light: on the dark page they are taken 40 % toward white to read.
                color: AppColours.dark ? Qt.tint(root.senderColour, "#66ffffff") : root.senderColour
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
                objectName: "repeatLine"
                visible: root.isOutgoing
                Layout.alignment: Qt.AlignRight
                spacing: 4

                Text {
                    objectName: "repeatText"
                    text: root.repeatText
                    color: "#757575"
                    font.pixelSize: 14
                }
                AppIcon {
                    objectName: "repeatIcon"
                    name: root.sending ? "pending" : root.repeatHeard ? "check_circle" : "check_circle_outline"
                    color: "#757575"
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
