import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// An outlined button whose label follows the theme: white on dark, black on light.
Button {
    id: root

    property string label: ""

    flat: true
    text: label
    font.weight: Font.Normal
    Material.foreground: Material.theme === Material.Dark ? "white" : "black"

    background: Rectangle {
        implicitHeight: 40
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: root.Material.foreground
        opacity: root.down ? 0.6 : 1
    }
}
