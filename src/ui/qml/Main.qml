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

    Component.onCompleted: DialogHost.setWindowAvailable(true)
    Component.onDestruction: DialogHost.setWindowAvailable(false)

    StackView {
        id: stack

        objectName: "rootStack"
        anchors.fill: parent
        focus: true
        initialItem: PlaceholderHomeScreen {}

        Keys.onBackPressed: NavigationHost.goBack()
        Keys.onEscapePressed: NavigationHost.goBack()
    }

    // The mouse's back button goes back like the system back action.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onClicked: NavigationHost.goBack()
    }

    Connections {
        target: NavigationHost

        function onPushRequested(view, properties, routeName) {
            stack.push(view, properties)
        }
        function onPopRequested() {
            stack.pop()
        }
    }

    BottomMessageBar {
        objectName: "bottomMessage"
        anchors.left: parent.left
        anchors.right: parent.right
    }

    InAppDialog {
        objectName: "inAppDialog"
    }

    ConfirmWindow {
        objectName: "confirmWindow"
        transientParent: root
    }
}
