import QtQuick
import QtQuick.Controls

// Pulling `target` down past its top and letting go asks for a refresh; the indicator stays while
// `refreshing`. Lay it over the target (it takes no input of its own).
Item {
    id: root

    property Flickable target: null
    property bool pullEnabled: true
    property bool refreshing: false
    property real threshold: 64

    readonly property real pulled: target ? Math.max(0, target.originY - target.contentY) : 0

    signal refresh()

    Connections {
        target: root.target

        function onDraggingChanged() {
            if (root.target.dragging || !root.pullEnabled || root.refreshing)
                return;
            if (root.pulled >= root.threshold)
                root.refresh();
        }
    }

    BusyIndicator {
        objectName: "pullIndicator"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 40
        y: root.refreshing ? 12 : Math.min(root.pulled, root.threshold) - height
        visible: root.refreshing || (root.pullEnabled && root.pulled > 0)
        running: visible
        opacity: root.refreshing ? 1 : Math.min(1, root.pulled / root.threshold)

        background: Rectangle {
            radius: width / 2
            color: "white"
            border.color: "#dddddd"
            border.width: 1
        }
    }
}
