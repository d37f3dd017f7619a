import QtQuick

// The grey time line under a bubble, faded in and out over 200 ms as `shown` changes.
Text {
    property bool shown: true

    objectName: "messageTime"
    textFormat: Text.PlainText
    color: "#757575"
    font.pixelSize: 12
    opacity: shown ? 1 : 0
    visible: opacity > 0 && text !== ""

    Behavior on opacity {
        NumberAnimation { duration: 200 }
    }
}
