import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// An app-bar action that turns into a spinner while its work runs, and then takes no taps; a long
// press reaches it either way.
ToolButton {
    id: root

    property bool busy: false
    property string iconText: ""
    property color spinnerColour: "white"
    // The icon given inside the button; the spinner takes its place while busy.
    default property alias iconContent: iconSlot.data

    signal pressAction()
    signal longPressAction()

    // Never disabled: a disabled button would take no long press either; taps are refused instead.
    opacity: busy ? 0.6 : 1
    hoverEnabled: !busy
    text: busy ? "" : iconText
    font.pixelSize: 20
    onClicked: if (!root.busy) root.pressAction()

    Binding {
        target: root.background
        property: "visible"
        value: !root.busy
    }

    Item {
        id: iconSlot

        anchors.fill: parent
        visible: !root.busy
    }

    BusyIndicator {
        objectName: "actionSpinner"
        // The style's padding would leave a small spinner only a few pixels.
        padding: 0
        anchors.centerIn: parent
        width: 18
        height: 18
        visible: root.busy
        running: root.busy
        Material.accent: root.spinnerColour
    }

    // At the start of a long press, busy or not; a long press is not also a tap.
    onPressAndHold: root.longPressAction()
}
