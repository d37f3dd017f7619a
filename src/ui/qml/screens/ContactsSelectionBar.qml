import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// The app bar while contacts are being selected: close, the count, delete and export.
RowLayout {
    id: root

    required property MainScreenState mainState
    required property ContactsTabState tabState

    spacing: 4

    ToolButton {
        objectName: "selectionCloseButton"
        onClicked: root.mainState.exitContactMultiSelectMode()

        AppIcon {
            anchors.centerIn: parent
            name: "close"
            size: 22
        }
    }
    Label {
        objectName: "selectionTitle"
        Layout.fillWidth: true
        text: root.mainState.selectedContactCount + " Selected"
        color: "white"
        font.pixelSize: 20
        font.weight: Font.Medium
        elide: Text.ElideRight
    }
    BusyIndicator {
        objectName: "selectionDeleteSpinner"
        // The style's padding would leave a small spinner only a few pixels.
        padding: 4
        visible: root.tabState.isDeletingContacts
        running: visible
        Layout.preferredWidth: 28
        Layout.preferredHeight: 28
        Material.accent: "white"
    }
    ToolButton {
        objectName: "selectionDeleteButton"
        visible: !root.tabState.isDeletingContacts
        onClicked: root.tabState.deleteSelectedContacts()

        AppIcon {
            anchors.centerIn: parent
            name: "delete"
            size: 22
        }
    }
    CustomPopupMenu {
        objectName: "selectionMenu"
        items: [
            TextMenuItem { title: "Export Contacts"; onTapped: root.tabState.exportSelectedContacts() }
        ]
    }
}
