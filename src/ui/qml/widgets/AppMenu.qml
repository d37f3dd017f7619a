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
    readonly property Window shownIn: parent ? parent.Window.window : null

    width: shownIn ? Math.min(Math.max(implicitWidth, widestEntry), shownIn.width - 16)
                   : Math.max(implicitWidth, widestEntry)
    onAboutToShow: closing = false
    onAboutToHide: closing = true
}
