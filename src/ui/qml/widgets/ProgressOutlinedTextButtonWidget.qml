import QtQuick
import Quorvane.Ui
import QtQuick.Controls
import QtQuick.Controls.Material

// An outlined button with a spinner in place of its label while busy; it stays pressable.
Button {
    id: root

    property string label: ""
    property bool busy: false
    property real buttonHeight: -1
    readonly property color ink: AppColours.ink

    signal pressAction()

    implicitHeight: buttonHeight > 0 ? buttonHeight : implicitContentHeight + topPadding + bottomPadding
    // The style's insets would draw the button 12 lower than its height.
    topInset: 0
    bottomInset: 0
    flat: true
    onClicked: root.pressAction()

    background: Rectangle {
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: root.ink
    }

    contentItem: Item {
        implicitWidth: 80
        implicitHeight: 20

        Text {
            anchors.centerIn: parent
            visible: !root.busy
            text: root.label
            textFormat: Text.PlainText
            color: root.ink
            font.pixelSize: 14
        }
        BusyIndicator {
            anchors.centerIn: parent
            // The style's padding would leave a small spinner only a few pixels.
            padding: 0
            width: 18
            height: 18
            visible: root.busy
            running: root.busy
            Material.accent: root.ink
        }
    }
}
