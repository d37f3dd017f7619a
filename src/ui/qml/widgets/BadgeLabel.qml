import QtQuick

// A small red badge: the unread count of a list row.
Rectangle {
    id: root

    property string text: ""

    implicitWidth: Math.max(label.implicitWidth + 10, height)
    implicitHeight: label.implicitHeight + 4
    radius: height / 2
    color: "#f44336"

    Text {
        id: label

        objectName: "badgeText"
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 14
    }
}
