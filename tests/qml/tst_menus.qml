import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import Quorvane.Ui

// The shared menus: a chosen entry closes its menu even when what it runs rebuilds the menu's own
// entries, and every menu is as wide as its widest entry.
TestCase {
    id: tc

    name: "Menus"
    width: 420
    height: 860
    visible: true
    when: windowShown

    // The home menu's case: "Disconnect" leaves a menu of other entries.
    Component {
        id: rebuiltPopupMenu

        CustomPopupMenu {
            id: menu

            property bool connected: true
            property int runs: 0
            readonly property TextMenuItem disconnectEntry: TextMenuItem {
                title: "Disconnect"
                onTapped: {
                    ++menu.runs
                    menu.connected = false
                }
            }
            readonly property TextMenuItem keptEntry: TextMenuItem {
                title: "Settings"
                onTapped: ++menu.runs
            }
            readonly property TextMenuItem connectEntry: TextMenuItem {
                title: "Connect"
            }

            iconColour: "black"
            items: connected ? [disconnectEntry, keptEntry] : [connectEntry, keptEntry]
        }
    }
    // The contact selector's case: each choice gives the menu a new list of entries.
    Component {
        id: rebuiltFilterMenu

        FilterPopupMenu {
            id: menu

            property var shown: [1, 2]
            property int runs: 0

            function entry(type, label) {
                return entryComponent.createObject(menu, {label: label, checked: shown.indexOf(type) >= 0, type: type})
            }

            items: shown.length >= 0 ? [entry(1, "Users"), entry(2, "Repeaters"), entry(3, "Room Servers")] : []

            Component {
                id: entryComponent

                FilterPopupMenuCheckboxItem {
                    property int type: 0

                    onTapped: {
                        ++menu.runs
                        const i = menu.shown.indexOf(type)
                        menu.shown = i >= 0 ? menu.shown.filter(t => t !== type) : menu.shown.concat([type])
                    }
                }
            }
        }
    }
    Component {
        id: loginMenu

        AppMenu {
            AppMenuItem {
                objectName: "shortEntry"
                text: "Log In"
            }
            AppMenuItem {
                objectName: "longEntry"
                contentItem: ColumnLayout {
                    spacing: 0

                    Label {
                        text: "Log In \u2022 Direct"
                    }
                    Label {
                        objectName: "longSubtitle"
                        Layout.fillWidth: true
                        text: "Log in directly to this repeater."
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function test_anEntryThatRebuildsItsMenuClosesIt_data() {
        return [
            {tag: "popup menu, an entry that rebuilds it", component: rebuiltPopupMenu, popup: "popupMenu", entry: 0},
            {tag: "popup menu, an entry that keeps it", component: rebuiltPopupMenu, popup: "popupMenu", entry: 1},
            {tag: "filter menu, unchecking", component: rebuiltFilterMenu, popup: "filterMenu", entry: 1},
            {tag: "filter menu, checking", component: rebuiltFilterMenu, popup: "filterMenu", entry: 2}
        ]
    }
    function test_anEntryThatRebuildsItsMenuClosesIt(data) {
        const button = createTemporaryObject(data.component, tc)
        mouseClick(button)
        const popup = findChild(button, data.popup)
        tryVerify(function() { return popup.opened })
        const entry = popup.itemAt(data.entry)
        waitForRendering(entry)
        mouseClick(entry)
        compare(button.runs, 1)
        tryVerify(function() { return !popup.visible })
        // Opened again, it shows the new entries and runs a choice once more.
        mouseClick(button)
        tryVerify(function() { return popup.opened })
        waitForRendering(popup.itemAt(1))
        mouseClick(popup.itemAt(1))
        compare(button.runs, 2)
        tryVerify(function() { return !popup.visible })
    }

    function test_aMenuIsAsWideAsItsWidestEntry() {
        const menu = createTemporaryObject(loginMenu, tc)
        menu.open()
        tryVerify(function() { return menu.opened })
        const widest = findChild(menu, "longEntry")
        verify(menu.width > 200)
        verify(menu.width >= widest.implicitWidth)
        verify(menu.width <= tc.width - 16)
        verify(!findChild(menu, "longSubtitle").truncated)
    }
}
