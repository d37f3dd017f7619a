import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import Quorvane.Ui

// Qt's own file dialogs, where the desktop offers no chooser: in a window of their own, since
// their columns and fields need more room than the main window has. Made at the first such choice.
// An application window, so the dialogs' buttons take the main window's font and read as written.
ApplicationWindow {
    id: chooser

    required property ApplicationWindow mainWindow

    objectName: "fileDialogWindow"
    transientParent: mainWindow
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 640
    height: 520
    // Centred over the main window but on its screen: 640 is wider than the main window.
    Component.onCompleted: WindowPlacement.keepCentred(chooser)
    title: FilePickerHost.saving ? saveDialog.title : imagePicker.title
    color: Material.backgroundColor
    visible: FilePickerHost.inWindow
    Material.theme: mainWindow.Material.theme
    Material.primary: mainWindow.Material.primary
    Material.accent: mainWindow.Material.accent
    font.capitalization: Font.MixedCase

    // Without a window manager nothing hands the keyboard back to the main window once the chooser goes.
    onVisibleChanged: if (!visible) mainWindow.requestActivate()

    FileDialog {
        id: imagePicker

        objectName: "imagePicker"
        title: FilePickerHost.pickingAnyFile ? "Choose a file" : "Choose an image"
        fileMode: FileDialog.OpenFile
        parentWindow: chooser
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
        parentWindow: chooser
        acceptLabel: "Save"
        currentFolder: FilePickerHost.startFolder
        selectedFile: FilePickerHost.suggestedFile
        visible: FilePickerHost.saving && FilePickerHost.inWindow
        onAccepted: FilePickerHost.finishSave(selectedFile)
        onRejected: FilePickerHost.finishSave("")
    }
}
