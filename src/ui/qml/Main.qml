import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quorvane.Ui

ApplicationWindow {
    id: root

    property alias stack: stack

    width: 420
    height: 860
    visible: true
    title: "Quorvane"
    Material.theme: Material.System
    Material.primary: Material.Blue
    Material.accent: Material.Blue

    StackView {
        id: stack

        objectName: "rootStack"
        anchors.fill: parent
        initialItem: PlaceholderHomeScreen {}
    }

    BottomMessageBar {
        objectName: "bottomMessage"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    ConfirmWindow {
        objectName: "confirmWindow"
        transientParent: root
    }
}
