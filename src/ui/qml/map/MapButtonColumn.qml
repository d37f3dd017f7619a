import QtQuick
import Quorvane.Ui

// The round buttons in a map's bottom right corner. While a bottom message covers the corner they
// rise above it, so they stay usable for the message's whole time.
Column {
    id: column

    // The corner's distance from the window's bottom; the map screens keep their corner there.
    readonly property real belowCorner: {
        const window = Window.window
        if (!window || !parent)
            return 0
        return Math.max(0, window.height - parent.mapToItem(null, 0, parent.height).y)
    }
    property real margin: 12

    anchors.right: parent.right
    anchors.bottom: parent.bottom
    anchors.rightMargin: margin
    anchors.bottomMargin: margin + Math.max(0, DialogHost.messageCover - belowCorner)
    spacing: 4
}
