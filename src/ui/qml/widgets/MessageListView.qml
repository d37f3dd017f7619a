import QtQuick
import QtQuick.Controls

// A conversation's messages: row 0, the newest, at the bottom. The list opens at the newest row and
// stays there until the user scrolls away: a row is laid out at its first height and only then
// wraps its text or gains a line, and the list on its own keeps the row's top where it was, which
// leaves a grown newest row's end (or all of a long one) below the view.
ListView {
    id: root

    property bool hasOlderMessages: false
    // Cleared by the user's scrolling away from the newest row, set again when the list is back there.
    property bool keepsNewest: true

    signal olderMessagesWanted()

    // Once the list has laid out what changed, not inside its own layout.
    function keepAtNewest() {
        if (keepsNewest)
            realignment.restart()
    }

    clip: true
    verticalLayoutDirection: ListView.BottomToTop
    topMargin: 8
    bottomMargin: 8
    spacing: 4
    // Bottom to top: the visual top, where the oldest loaded message is, is the content's beginning.
    onAtYBeginningChanged: if (atYBeginning && hasOlderMessages) olderMessagesWanted()
    onAtYEndChanged: if (atYEnd) keepsNewest = true
    onMovementStarted: keepsNewest = false
    onMovementEnded: keepsNewest = atYEnd
    onContentHeightChanged: keepAtNewest()
    onOriginYChanged: keepAtNewest()
    onCountChanged: keepAtNewest()
    onHeightChanged: keepAtNewest()

    Timer {
        id: realignment

        interval: 0
        onTriggered: if (root.keepsNewest && !root.moving && root.count > 0) root.positionViewAtBeginning()
    }

    ScrollBar.vertical: ScrollBar {
        onPressedChanged: root.keepsNewest = !pressed && root.atYEnd
    }
}
