import QtQuick
import Quorvane.Ui

// A page's focus scope. A click on the page that no control takes closes the on-screen keyboard: the
// window's WindowInputWatcher sees it before any view of the page can take it for a drag, and leaves
// the focus to an empty item of this scope.
FocusScope {
    id: root

    default property alias content: holder.data

    Item {
        id: holder

        anchors.fill: parent
    }
}
