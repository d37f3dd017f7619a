import QtQuick
import Quorvane.Ui
import QtQuick.Controls
import QtQuick.Controls.Material

// A full-width raised button; a spinner replaces its label while busy, and it stays pressable.
Button {
    id: root

    property bool busy: false
    property string label: ""
    property color backgroundColor: AppColours.slate
    property color textColor: "white"
    property real buttonHeight: 50

    signal pressAction()
    signal longPressStart()

    implicitHeight: buttonHeight
    // The style's insets would draw the button 12 lower than its height.
    topInset: 0
    bottomInset: 0
    width: parent ? parent.width : implicitWidth
    onClicked: root.pressAction()
    onPressAndHold: root.longPressStart()

    background: Rectangle {
        radius: 8
        color: root.down ? Qt.darker(root.backgroundColor, 1.2) : root.backgroundColor
    }

    contentItem: Item {
        implicitWidth: 80
        implicitHeight: 20

        Text {
            objectName: "progressButtonLabel"
            anchors.centerIn: parent
            visible: !root.busy
            text: root.label
            textFormat: Text.PlainText
            color: root.textColor
            font.pixelSize: 15
        }
        BusyIndicator {
            objectName: "progressButtonSpinner"
            // The style's padding would leave a small spinner only a few pixels.
            padding: 0
            anchors.centerIn: parent
            width: 16
            height: 16
            visible: root.busy
            running: root.busy
            // The Material spinner draws in the accent, which would vanish on the dark button.
            Material.accent: root.textColor
        }
    }
}
