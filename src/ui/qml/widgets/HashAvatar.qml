import QtQuick

// A hop of a path as its byte: two hex digits in a round slate badge.
Rectangle {
    id: root

    property string hashText: ""

    implicitWidth: 40
    implicitHeight: 40
    radius: 20
    color: "#607E8C"

    Text {
        objectName: "hashText"
        anchors.centerIn: parent
        text: root.hashText
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 14
        font.bold: true
    }
}
