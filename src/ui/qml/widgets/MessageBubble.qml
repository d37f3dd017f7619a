import QtQuick
import Quorvane.Ui

// A conversation's bubble: the message text, with its chips and links, on its colour, at most
// maxWidth wide. A tap on a link or a hashtag runs it; any other tap and every long press, wherever it
// lands, are reported, and the owner decides what they do.
Rectangle {
    id: root

    property bool isOutgoing: false
    property string text: ""
    property real maxWidth: 0
    property color bubbleColour: "#e0e0e0"
    // A received bubble is light grey under black text; on the dark page the same bubble is a dark
    // grey under white, or it would be the one light card of the screen.
    readonly property bool darkReceived: AppColours.dark && !isOutgoing

    signal tapped()
    signal longPressed()

    objectName: "messageBubble"
    implicitWidth: Math.min(bubbleText.implicitWidth, maxWidth - 24) + 24
    implicitHeight: bubbleText.implicitHeight + 16
    radius: 18
    color: darkReceived ? "#474747" : bubbleColour

    AutoLinkText {
        id: bubbleText

        objectName: "messageText"
        x: 12
        y: 8
        width: parent.width - 24
        text: root.text
        isOutgoing: root.isOutgoing
        textColor: root.isOutgoing || root.darkReceived ? "white" : "black"
        backgroundColor: root.color
    }
    TapHandler {
        id: tap

        // The release of a long press is no tap, whatever times its events carry (a test's, a
        // touch screen's): the handler tells them apart only by those times.
        property bool held: false

        onPressedChanged: if (pressed) held = false
        onTapped: if (!held && !bubbleText.openLinkAt(root.mapToItem(bubbleText, tap.point.position))) root.tapped()
        onLongPressed: {
            held = true
            root.longPressed()
        }
    }
}
