import QtQuick
import QtQuick.Controls

// Every menu of the application: as wide as its widest entry (the style's is a fixed 200), within
// the window less 8 on each side. Its entries are AppMenuItems, which close it before they run.
Menu {
    id: root

    // A menu sliding out is still drawn where the next screen is: its entries take no more taps.
    property bool closing: false
    readonly property real widestEntry: {
        let widest = 0
        for (let i = 0; i < count; ++i) {
            const entry = itemAt(i)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth)
        }
        return widest + leftPadding + rightPadding
    }

    width: {
        const wanted = Math.max(implicitWidth, widestEntry)
        const window = parent ? parent.Window.window : null
        return window ? Math.min(wanted, window.width - 16) : wanted
    }
    onAboutToShow: closing = false
    onAboutToHide: closing = true
}
