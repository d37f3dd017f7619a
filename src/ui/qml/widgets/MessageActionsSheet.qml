pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The conversations' "Message Actions" sheet: a close button, the message's preview (the sheet's
// children) and one card per entry. An entry is { objectName, iconName, title, shown, run }; a tap
// closes the sheet and then runs the entry with the id of the message it was opened for.
Popup {
    id: root

    property double messageId: -1
    property var entries: []
    default property alias preview: previewSlot.data

    function openFor(id) {
        messageId = id
        open()
    }

    objectName: "messageActionsSheet"
    parent: Overlay.overlay
    modal: true
    x: 0
    y: parent ? parent.height - height : 0
    width: parent ? parent.width : 0
    height: Math.min(sheetColumn.implicitHeight + 24, parent ? parent.height * 0.8 : 0)
    padding: 0
    topPadding: 8
    Overlay.modal: Rectangle {
        color: AppColours.modalDim
    }

    background: Rectangle {
        color: root.palette.window
        radius: 16
    }

    ColumnLayout {
        id: sheetColumn

        anchors.fill: parent
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16

            Label {
                objectName: "sheetTitle"
                Layout.fillWidth: true
                text: "Message Actions"
                font.bold: true
                font.pixelSize: 18
            }
            ToolButton {
                objectName: "sheetCloseButton"
                onClicked: root.close()

                AppIcon {
                    anchors.centerIn: parent
                    name: "close"
                    color: root.palette.windowText
                }
            }
        }
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: sheetBody.implicitHeight
            contentHeight: sheetBody.implicitHeight
            clip: true

            ColumnLayout {
                id: sheetBody

                width: parent.width
                spacing: 4

                Item {
                    id: previewSlot

                    Layout.fillWidth: true
                    implicitHeight: childrenRect.height
                }
                Repeater {
                    model: root.entries.filter(entry => entry.shown)

                    delegate: BottomSheetActionCard {
                        required property var modelData
                        required property int index

                        objectName: modelData.objectName
                        Layout.fillWidth: true
                        Layout.leftMargin: 8
                        Layout.rightMargin: 8
                        Layout.bottomMargin: index === root.entries.filter(entry => entry.shown).length - 1 ? 8 : 0
                        iconName: modelData.iconName
                        title: modelData.title
                        onActivated: {
                            const id = root.messageId
                            const run = modelData.run
                            root.close()
                            run(id)
                        }
                    }
                }
            }
        }
    }
}
