pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quorvane.Ui

ApplicationWindow {
    id: root

    property alias stack: stack
    property Drawer sheet: null

    width: 420
    height: 860
    visible: true
    title: AppState.windowTitle
    Material.theme: AppState.followsSystem ? Material.System : AppState.dark ? Material.Dark : Material.Light
    Material.primary: "#1f2937"
    Material.accent: AppColours.accent
    // Material keeps the platform's light palette under its Dark theme: everything drawn with the
    // palette (cards, rows, icons, fields) takes these roles from the theme instead.
    palette.window: Material.background
    palette.windowText: Material.foreground
    palette.base: Material.dialogColor
    palette.alternateBase: Qt.tint(Material.dialogColor, Qt.rgba(Material.foreground.r, Material.foreground.g, Material.foreground.b, 0.04))
    palette.text: Material.foreground
    palette.buttonText: Material.foreground
    palette.placeholderText: Material.hintTextColor
    // Material upper-cases the labels of buttons and tabs; they read as written.
    font.capitalization: Font.MixedCase

    // The shared colours follow the theme the window shows, also when that is the desktop's.
    Binding {
        target: AppColours
        property: "dark"
        value: root.Material.theme === Material.Dark
    }

    Component.onCompleted: {
        DialogHost.setWindowAvailable(true)
        // Before it is first shown: at a scale factor of 2 or on a small screen 860 is taller than the room.
        WindowPlacement.fitOnScreen(root)
    }
    Component.onDestruction: DialogHost.setWindowAvailable(false)
    // A message neither its file nor its journal took is lost with the process: the user is asked first.
    onClosing: (close) => { close.accepted = QuitGuard.allowsClose(root) }

    StackView {
        id: stack

        objectName: "rootStack"
        anchors.fill: parent
        focus: true
        initialItem: AutoDismissKeyboard {
            objectName: "homeKeyboardDismiss"

            MainScreen {
                anchors.fill: parent
            }
        }

        Keys.onBackPressed: NavigationHost.systemBack()
        // Escape is the desktop's back action, but never minimises from the home screen.
        Keys.onEscapePressed: NavigationHost.escapeBack()
    }

    // The mouse's back button alone closes a bottom message or the top route, over sheets and
    // dialogs too; on the home screen alone it does nothing (unlike the Back key). On every page a
    // click that no control takes leaves the text field, and a field that gets the focus scrolls
    // into view.
    WindowInputWatcher {
        objectName: "mouseBackButton"
        window: root
        keepsInputFocus: true
    }

    // Where the keyboard's focus is, on every screen, sheet and dialog of the window.
    FocusRing {
        focusItem: root.activeFocusItem
    }

    Connections {
        target: NavigationHost

        function onPushRequested(view, properties, routeName) {
            ScreenPlaces.keep(stack.currentItem)
            stack.push(view, properties)
        }
        function onPopRequested() {
            stack.pop()
            // Shown again (and laid out with its header) at once: its views go back where they were.
            ScreenPlaces.restore(stack.currentItem)
        }
    }

    // The modal bottom sheet; C++ decides what it shows and hears of every way it closes. Made when
    // first shown, like the bottom message, the dialogs and the windows below, and kept.
    Connections {
        target: BottomSheetHost

        function onChanged() {
            if (BottomSheetHost.isOpen) {
                if (!root.sheet)
                    root.sheet = sheetComponent.createObject(root)
                root.sheet.open()
            } else if (root.sheet) {
                root.sheet.close()
            }
        }
    }
    Component {
        id: sheetComponent

        Drawer {
            id: sheet

            objectName: "bottomSheet"
            edge: Qt.BottomEdge
            width: root.width
            height: Math.min(sheetLoader.implicitHeight, root.height * 0.9)
            modal: true
            // Only C++ opens it: no swipe from the window's edge.
            dragMargin: 0
            Overlay.modal: Rectangle {
                color: AppColours.modalDim
            }
            // At the start of closing, so a sheet shown meanwhile is not closed by this one's end.
            onAboutToHide: BottomSheetHost.close()

            Loader {
                id: sheetLoader

                width: parent.width
                source: BottomSheetHost.view
            }
        }
    }

    LazyObject {
        objectName: "bottomMessageMaker"
        wanted: DialogHost.messageVisible || DialogHost.messageText !== "" || DialogHost.messageTitle !== ""
        component: BottomMessageBar {
            objectName: "bottomMessage"
            anchors.left: parent.left
            anchors.right: parent.right
        }
        parentObject: root.contentItem
    }

    LazyObject {
        objectName: "inAppDialogMaker"
        wanted: DialogHost.dialogKind !== ""
        component: InAppDialog {
            objectName: "inAppDialog"
        }
        parentObject: root
    }

    LazyObject {
        objectName: "confirmWindowMaker"
        wanted: DialogHost.confirmVisible
        // A window of its own inherits none of this one's colours.
        component: ConfirmWindow {
            objectName: "confirmWindow"
            transientParent: root
            Material.theme: root.Material.theme
            Material.primary: root.Material.primary
            Material.accent: root.Material.accent
            palette: root.palette
            font.capitalization: Font.MixedCase
        }
        parentObject: root
    }

    // Qt's own file dialogs, where the desktop offers no chooser.
    LazyObject {
        objectName: "fileChooserMaker"
        wanted: FilePickerHost.inWindow
        source: Qt.resolvedUrl("FileChooserWindow.qml")
        properties: ({mainWindow: root})
        parentObject: root
    }
}
