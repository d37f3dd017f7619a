import QtQuick
import Quorvane.Ui

// The tile layer's attribution at the map's bottom left; a tap opens its page.
Item {
    id: root

    property string attributionText: ""
    property string attributionUrl: ""

    anchors.left: parent ? parent.left : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    width: label.implicitWidth + 8
    height: label.implicitHeight + 4
    clip: true

    // Only the top right corner is rounded: the other three lie outside the clip.
    Rectangle {
        x: -4
        width: parent.width + 4
        height: parent.height + 4
        radius: 4
        color: "#99000000"
    }
    Text {
        id: label

        objectName: "attributionText"
        x: 4
        y: 2
        text: root.attributionText
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 12
    }
    MouseArea {
        objectName: "attributionArea"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: LinkOpener.openUrl(root.attributionUrl)
    }
}
