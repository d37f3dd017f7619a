import QtQuick
import QtQuick.Controls
import Quorvane.Ui

// A point of the map tools: a 25 x 25 round badge with its letter in white; a tap reports where.
MapMarker {
    id: root

    property string letter: ""
    property color colour: "#2196F3"

    signal tapped(real x, real y)

    objectName: "mapToolBadge"
    width: 25
    height: 25

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.colour
        border.color: "white"
        border.width: 1
    }
    Label {
        anchors.centerIn: parent
        text: root.letter
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 12
        font.bold: true
    }
    MouseArea {
        anchors.fill: parent
        onClicked: mouse => root.tapped(mouse.x, mouse.y)
    }
}
