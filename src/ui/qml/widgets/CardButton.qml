import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A card with an icon above its label; the action buttons of the contact screens.
AbstractButton {
    id: root

    property string iconText: ""
    // An AppIcon in place of the text glyph when set.
    property string iconName: ""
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

        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            visible: root.iconName !== ""
            name: root.iconName
            color: root.iconColor
            size: 24
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            visible: root.iconName === ""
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
