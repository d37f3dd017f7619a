import QtQuick
import Quorvane.Ui

// A message text with its mentions, links and hashtags as chips and links. `text` stays the plain
// message; what is drawn is the state's escaped rich text.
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
        onLinkActivated: link => linkState.activate(link)
    }
    HoverHandler {
        cursorShape: richLabel.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
