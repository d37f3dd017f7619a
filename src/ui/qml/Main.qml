import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import Quorvane.Ui

ApplicationWindow {
    id: root

    property alias stack: stack

    width: 420
    height: 860
    visible: true
    title: AppState.windowTitle
    Material.theme: AppState.followsSystem ? Material.System : AppState.dark ? Material.Dark : Material.Light
    Material.primary: "#1f2937"
    Material.accent: "#2563eb"

    Component.onCompleted: DialogHost.setWindowAvailable(true)
    Component.onDestruction: DialogHost.setWindowAvailable(false)

    StackView {
        id: stack

        objectName: "rootStack"
        anchors.fill: parent
        focus: true
        initialItem: MainScreen {}

        Keys.onBackPressed: NavigationHost.systemBack()
        // Escape closes a screen but never minimises from the home screen, where it also leaves fields.
        Keys.onEscapePressed: NavigationHost.goBack()
    }

    // The mouse's back button alone goes back like the system back action.
    MouseArea {
        objectName: "mouseBackButton"
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onPressed: mouse => {
            if (mouse.buttons === Qt.BackButton)
                NavigationHost.systemBack()
        }
    }

    FileDialog {
        id: imagePicker

        objectName: "imagePicker"
        title: "Choose an image"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"]
        visible: FilePickerHost.picking
        onAccepted: FilePickerHost.finish(selectedFile)
        onRejected: FilePickerHost.finish("")
    }

    FileDialog {
        objectName: "fileSaver"
        title: "Save"
        fileMode: FileDialog.SaveFile
        currentFile: FilePickerHost.suggestedName
        visible: FilePickerHost.saving
        onAccepted: FilePickerHost.finishSave(selectedFile)
        onRejected: FilePickerHost.finishSave("")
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
