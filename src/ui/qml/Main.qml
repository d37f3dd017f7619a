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

    // The modal bottom sheet; C++ decides what it shows and hears of every way it closes.
    Drawer {
        id: sheet

        objectName: "bottomSheet"
        edge: Qt.BottomEdge
        width: root.width
        height: Math.min(sheetLoader.implicitHeight, root.height * 0.9)
        modal: true
        // Only C++ opens it: no swipe from the window's edge.
        dragMargin: 0
        // At the start of closing, so a sheet shown meanwhile is not closed by this one's end.
        onAboutToHide: BottomSheetHost.close()

        Loader {
            id: sheetLoader

            width: parent.width
            source: BottomSheetHost.view
        }
        Connections {
            target: BottomSheetHost

            function onChanged() {
                if (BottomSheetHost.isOpen)
                    sheet.open()
                else
                    sheet.close()
            }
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
