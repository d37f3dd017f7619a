import QtQuick
import QtQuick.Templates as T
import Quorvane.Ui

// The ring round the control that the keyboard moved the focus to (Tab): the style's own sign is a
// faint ripple, and rows with a background of their own draw none. It lies inside the focused control,
// so it scrolls and clips with it; its two lines read on the page, on cards and on the dark title bar.
Rectangle {
    id: ring

    // The window's active focus item.
    property Item focusItem: null
    // A control only: text fields show their focus themselves, and a plain item (a list, a page) shows none.
    readonly property Item target: {
        const control = focusItem as T.Control
        return control && control.visualFocus ? control : null
    }

    objectName: "focusRing"
    parent: target
    visible: target !== null
    anchors.fill: parent
    z: 1000
    radius: 6
    color: "transparent"
    border.width: 2
    border.color: AppColours.accent

    Rectangle {
        anchors.fill: parent
        anchors.margins: ring.border.width
        radius: ring.radius - ring.border.width
        color: "transparent"
        border.width: 1
        border.color: AppColours.dark ? "black" : "white"
    }
}
