import QtQuick
import QtQuick.Controls
import Quorvane.Ui

// Pulling `target` down past its top and letting go asks for a refresh; the indicator stays while
// `refreshing`. Lay it over the target (it takes no input of its own).
Item {
    id: root

    property Flickable target: null
    property bool pullEnabled: true
    property bool refreshing: false
    property real threshold: 64

    // Measured from where the list rests, its own top margin shown: nothing at rest, whatever the margin.
    readonly property real pulled: target ? Math.max(0, target.originY - restingMargin - target.contentY) : 0
    readonly property real restingMargin: !target ? 0 : roomKeptIn === target ? ownTopMargin : target.topMargin
    // The room kept above the first row while refreshing, so the indicator covers no row.
    readonly property real indicatorSpace: 64

    // The view the room was kept in, so a view that stops being the target gets its top back, and
    // that view's own top margin, which the room is added to.
    property Flickable roomKeptIn: null
    property real ownTopMargin: 0

    signal refresh()

    function keepRoom() {
        if (roomKeptIn !== target) {
            if (roomKeptIn)
                roomKeptIn.topMargin = ownTopMargin
            ownTopMargin = target ? target.topMargin : 0
        }
        roomKeptIn = target
        if (!target)
            return
        const atTop = target.contentY <= target.originY - target.topMargin + 1
        target.topMargin = ownTopMargin + (refreshing ? indicatorSpace : 0)
        if (refreshing && atTop && !target.dragging)
            target.contentY = target.originY - target.topMargin
        else if (!refreshing && !target.dragging)
            target.returnToBounds()
    }
    onRefreshingChanged: keepRoom()
    onTargetChanged: keepRoom()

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
        y: root.refreshing ? (root.indicatorSpace - height) / 2 : Math.min(root.pulled, root.threshold) - height
        visible: root.refreshing || (root.pullEnabled && root.pulled > 0)
        running: visible
        opacity: root.refreshing ? 1 : Math.min(1, root.pulled / root.threshold)

        background: Rectangle {
            radius: width / 2
            // A raised disc of the theme's cards, not a white one on the dark page.
            color: root.palette.base
            border.color: AppColours.dark ? "#555555" : "#dddddd"
            border.width: 1
        }
    }
}
