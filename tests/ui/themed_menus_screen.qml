import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The shared menus and the composer as the screens fill them, for reading their colours in a theme:
// a contact row's menu with its Favourite box and a divider, and a filter menu of radio entries and
// round checkboxes as the order menus and the Map tab's filter have.
Page {
    objectName: "themedMenusScreen"

    ColumnLayout {
        anchors.fill: parent

        RowLayout {
            Layout.fillWidth: true

            CustomPopupMenu {
                objectName: "rowMenu"
                iconColour: palette.windowText
                items: [
                    TextMenuItem { title: "Favourite"; iconText: "\u2611" },
                    DividerMenuItem {},
                    TextMenuItem { title: "Not Favourite"; iconText: "\u2610" }
                ]
            }
            FilterPopupMenu {
                objectName: "marksMenu"
                items: [
                    FilterPopupMenuLabelItem { label: "Order" },
                    FilterPopupMenuRadioItem { label: "Name"; value: "name"; groupValue: "name" },
                    FilterPopupMenuRadioItem { label: "Heard"; value: "heard"; groupValue: "name" },
                    FilterPopupMenuCheckboxItem { label: "All"; checked: true; round: true },
                    FilterPopupMenuCheckboxItem { label: "Chats"; checked: false; round: true }
                ]
            }
        }
        Item {
            Layout.fillHeight: true
        }
        MessageComposerBar {
            Layout.fillWidth: true
        }
    }
}
