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
        // A tap on the home screen that no control takes closes the keyboard.
        initialItem: AutoDismissKeyboard {
            objectName: "homeKeyboardDismiss"

            MainScreen {
                anchors.fill: parent
            }
        }

        Keys.onBackPressed: NavigationHost.systemBack()
        // Escape closes a screen but never minimises from the home screen, where it also leaves fields.
        Keys.onEscapePressed: NavigationHost.goBack()
    }

    // The mouse's back button alone closes a bottom message or the top screen; on the home screen
    // alone it does nothing (unlike the Back key, which leaves the selection or minimises).
    MouseArea {
        objectName: "mouseBackButton"
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        onPressed: mouse => {
            if (mouse.buttons === Qt.BackButton)
                NavigationHost.goBack()
        }
    }

    // Qt's own file dialogs, where the desktop offers no chooser: in a window of their own, since
    // their columns and fields need more room than this window has.
    Window {
        id: fileDialogWindow

        objectName: "fileDialogWindow"
        transientParent: root
        flags: Qt.Dialog
        modality: Qt.ApplicationModal
        width: 640
        height: 520
        x: root.x + Math.round((root.width - width) / 2)
        y: root.y + Math.round((root.height - height) / 2)
        title: FilePickerHost.saving ? saveDialog.title : imagePicker.title
        color: Material.backgroundColor
        visible: FilePickerHost.inWindow
        Material.theme: root.Material.theme
        Material.primary: root.Material.primary
        Material.accent: root.Material.accent
    }

    FileDialog {
        id: imagePicker

        objectName: "imagePicker"
        title: FilePickerHost.pickingAnyFile ? "Choose a file" : "Choose an image"
        fileMode: FileDialog.OpenFile
        parentWindow: fileDialogWindow
        currentFolder: FilePickerHost.startFolder
        nameFilters: FilePickerHost.pickingAnyFile ? ["All files (*)"] : ["Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"]
        visible: FilePickerHost.picking && FilePickerHost.inWindow
        onAccepted: FilePickerHost.finish(selectedFile)
        onRejected: FilePickerHost.finish("")
    }

    FileDialog {
        id: saveDialog

        objectName: "fileSaver"
        title: "Save"
        fileMode: FileDialog.SaveFile
        parentWindow: fileDialogWindow
        acceptLabel: "Save"
        currentFolder: FilePickerHost.startFolder
        selectedFile: FilePickerHost.suggestedFile
        visible: FilePickerHost.saving && FilePickerHost.inWindow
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

    // A window of its own inherits none of this one's colours.
    ConfirmWindow {
        objectName: "confirmWindow"
        transientParent: root
        Material.theme: root.Material.theme
        Material.primary: root.Material.primary
        Material.accent: root.Material.accent
    }
}
