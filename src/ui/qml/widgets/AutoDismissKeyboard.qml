import QtQuick
import Quorvane.Ui

// A tap on the page that no control takes closes the on-screen keyboard.
FocusScope {
    id: root

    default property alias content: holder.data

    Item {
        id: holder

        anchors.fill: parent
    }

    TapHandler {
        // Passive, so the controls under the tap still get it.
        grabPermissions: PointerHandler.ApprovesTakeOverByAnything
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onTapped: FocusUtil.dismissKeyboard(root)
    }
}
