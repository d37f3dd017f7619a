import QtQuick
import QtQuick.Controls

// An app-bar action that turns into a spinner while its work runs, and then takes no taps.
ToolButton {
    id: root

    property bool busy: false
    property string iconText: ""
    property color spinnerColour: "white"

    signal pressAction()
    signal longPressAction()

    enabled: !busy
    opacity: busy ? 0.6 : 1
    text: busy ? "" : iconText
    font.pixelSize: 20
    onClicked: root.pressAction()

    BusyIndicator {
        objectName: "actionSpinner"
        anchors.centerIn: parent
        width: 18
        height: 18
        visible: root.busy
        running: root.busy
        palette.dark: root.spinnerColour
    }

    // Runs at the start of a long press, busy or not.
    TapHandler {
        enabled: true
        longPressThreshold: 0.5
        onLongPressed: root.longPressAction()
    }
}
