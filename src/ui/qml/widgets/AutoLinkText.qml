import QtQuick
import Quorvane.Ui

// A message text with its mentions, links and hashtags as chips and links. `text` stays the plain
// message; what is drawn is the state's escaped rich text. The owner's tap runs a link (openLinkAt).
Item {
    id: root

    property string text: ""
    property bool isOutgoing: false
    property color textColor: "black"
    property color backgroundColor: "white"
    property alias wrapMode: richLabel.wrapMode
    readonly property real contentWidth: richLabel.implicitWidth

    implicitWidth: richLabel.implicitWidth
    implicitHeight: richLabel.implicitHeight

    AutoLinkTextState {
        id: linkState

        text: root.text
        isOutgoing: root.isOutgoing
        textColor: root.textColor
        backgroundColor: root.backgroundColor
    }
    Text {
        id: richLabel

        objectName: "autoLinkRichText"
        width: root.width
        text: linkState.richText
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        color: root.textColor
        font.pixelSize: 16
        // No onLinkActivated: with it the Text takes every press on a link and runs the link at the
        // release, however long the press, so a long press there would never open the actions.
    }
    // Runs the link or hashtag chip drawn at the point (in this item's coordinates); false where none is.
    function openLinkAt(point) {
        const link = richLabel.linkAt(point.x - richLabel.x, point.y - richLabel.y)
        if (link === "")
            return false
        linkState.activate(link)
        return true
    }

    HoverHandler {
        cursorShape: richLabel.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
