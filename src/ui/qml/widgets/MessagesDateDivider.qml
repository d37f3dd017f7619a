import QtQuick
import QtQuick.Layouts

// A thin line on each side of a centred bold label, above the first message of a day or the oldest unread one.
RowLayout {
    id: root

    property string text: ""
    property color colour: "#9e9e9e"

    spacing: 6

    Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 8
        implicitHeight: 0.5
        color: root.colour
    }
    Text {
        objectName: "dividerText"
        text: root.text
        textFormat: Text.PlainText
        color: root.colour
        font.bold: true
        font.pixelSize: 12
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.rightMargin: 8
        implicitHeight: 0.5
        color: root.colour
    }
}
