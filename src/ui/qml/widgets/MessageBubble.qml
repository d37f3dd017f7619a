import QtQuick
import Quorvane.Ui

// A conversation's bubble: the message text, with its chips and links, on its colour, at most
// maxWidth wide. A tap and a long press are reported; the owner decides what they do.
Rectangle {
    id: root

    property bool isOutgoing: false
    property string text: ""
    property real maxWidth: 0

    signal tapped()
    signal longPressed()

    objectName: "messageBubble"
    implicitWidth: Math.min(bubbleText.implicitWidth, maxWidth - 24) + 24
    implicitHeight: bubbleText.implicitHeight + 16
    radius: 18

    AutoLinkText {
        id: bubbleText

        objectName: "messageText"
        x: 12
        y: 8
        width: parent.width - 24
        text: root.text
        isOutgoing: root.isOutgoing
        textColor: root.isOutgoing ? "white" : "black"
        backgroundColor: root.color
    }
    TapHandler {
        onTapped: root.tapped()
        onLongPressed: root.longPressed()
    }
}
