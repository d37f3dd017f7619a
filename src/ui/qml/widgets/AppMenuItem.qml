import QtQuick.Controls

// An entry of an AppMenu. Choosing it closes the menu first and then reports `picked`: what it runs
// may rebuild the menu's own entries (this one among them), and a menu whose chosen entry is gone
// never hears of the choice and stays open.
MenuItem {
    id: root

    signal picked()

    enabled: !(root.menu as AppMenu)?.closing
    onTriggered: {
        if (root.menu)
            root.menu.close()
        root.picked()
    }
}
