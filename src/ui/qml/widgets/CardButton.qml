import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A card with an icon above its label; the action buttons of the contact screens.
AbstractButton {
    id: root

    property string iconText: ""
    property color iconColor: palette.windowText
    property string label: ""

    implicitWidth: Math.max(75, implicitContentWidth + 16)
    implicitHeight: Math.max(60, implicitContentHeight + 16)

    background: Rectangle {
        radius: 12
        color: root.down ? Qt.darker(root.palette.base, 1.15) : root.palette.base
        border.color: Qt.rgba(0, 0, 0, 0.08)
        clip: true
    }

    contentItem: ColumnLayout {
        spacing: 4

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: root.iconText
            color: root.iconColor
            font.pixelSize: 22
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: root.label
            textFormat: Text.PlainText
            font.pixelSize: 13
        }
    }
}
