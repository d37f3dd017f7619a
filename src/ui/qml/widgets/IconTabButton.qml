import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A bottom navigation item: its icon above its label, both in the highlight colour while it is the current one.
TabButton {
    id: root

    property string iconName: ""
    readonly property color shownColour: checked ? palette.highlight : palette.windowText

    contentItem: ColumnLayout {
        spacing: 2

        AppIcon {
            objectName: "tabIcon"
            Layout.alignment: Qt.AlignHCenter
            name: root.iconName
            color: root.shownColour
            size: 20
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: root.text
            color: root.shownColour
            font.pixelSize: 12
        }
    }
}
