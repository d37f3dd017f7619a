pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Quorvane.Ui

// A menu opened where the user tapped (a marker, a point of the map): its entries are titles, and
// choosing one closes the menu and reports the title.
AppMenu {
    id: root

    property var entries: []

    signal chosen(string title)

    // Opens with these entries with its corner at (x, y) of `item`, kept inside the window.
    function openAt(item, x, y, titles) {
        entries = titles
        const window = item.Window.window
        const point = window ? item.mapToItem(window.contentItem, x, y) : Qt.point(x, y)
        parent = window ? window.contentItem : item
        popup(point.x, point.y)
    }

    objectName: "mapTapMenu"

    Repeater {
        model: root.entries

        delegate: AppMenuItem {
            id: entry

            required property string modelData
            readonly property string entryTitle: modelData

            objectName: "menuEntry"
            text: modelData
            onPicked: root.chosen(modelData)

            contentItem: Label {
                objectName: "menuEntryTitle"
                text: entry.text
                textFormat: Text.PlainText
                font.pixelSize: 14
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
