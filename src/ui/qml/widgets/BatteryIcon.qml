import QtQuick

// A small horizontal battery whose fill follows the level: 0 (empty) to 7 bars (full).
Item {
    id: root

    property int bars: 0
    property color color: "white"

    implicitWidth: 24
    implicitHeight: 12

    Rectangle {
        id: body

        width: root.width - 3
        height: root.height
        radius: 2
        color: "transparent"
        border.color: root.color
        border.width: 1.5

        Rectangle {
            x: 2.5
            y: 2.5
            height: parent.height - 5
            width: (parent.width - 5) * Math.max(0, Math.min(7, root.bars)) / 7
            radius: 1
            color: root.bars <= 1 ? "#ff6b6b" : root.color
        }
    }
    Rectangle {
        anchors.left: body.right
        anchors.verticalCenter: body.verticalCenter
        width: 2
        height: root.height / 2
        radius: 1
        color: root.color
    }
}
