import QtQuick
import QtQuick.Controls.Material
import Quorvane.Ui

// A small round button over a map, with a soft shadow as the layer button has.
Rectangle {
    id: root

    property string iconName: ""
    property color iconColour: "white"

    signal clicked()

    width: 40
    height: 40
    radius: 20
    color: AppColours.accentFill

    Rectangle {
        z: -1
        y: 2
        width: parent.width
        height: parent.height
        radius: parent.radius
        color: "#40000000"
    }
    AppIcon {
        anchors.centerIn: parent
        name: root.iconName
        color: root.iconColour
        size: 22
    }
    // Takes the press, so the map under it neither pans nor reports a tap.
    MouseArea {
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
