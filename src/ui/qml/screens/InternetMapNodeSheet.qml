pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A tapped node of the internet map: its kind and name, its actions, who uploaded it and when.
Pane {
    id: sheet

    readonly property InternetMapNodeSheetState sheetState: BottomSheetHost.sheetState as InternetMapNodeSheetState

    objectName: "internetMapNodeSheet"
    padding: 0
    implicitHeight: column.implicitHeight + 16

    ColumnLayout {
        id: column

        width: parent.width
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 4

            ToolButton {
                objectName: "sheetCloseButton"
                onClicked: BottomSheetHost.close()

                AppIcon {
                    anchors.centerIn: parent
                    name: "close"
                    color: sheet.palette.windowText
                }
            }
            AppBarTitle {
                objectName: "nodeSheetTitle"
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                title: sheet.sheetState ? sheet.sheetState.title : ""
                subtitle: sheet.sheetState ? sheet.sheetState.subtitle : ""
                titleSize: 20
                textColor: sheet.palette.windowText
            }
        }
        InfoTextWidget {
            objectName: "unknownRadioSettings"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            visible: sheet.sheetState !== null && !sheet.sheetState.radioSettingsKnown
            text: "Radio settings for this node are unknown."
        }
        SheetAction {
            objectName: "nodeAddContact"
            iconName: "add"
            title: "Add Contact"
            subtitle: "Add this node to your contacts"
            sheetAction: InternetMapNodeSheetState.Action.addContact
        }
        SheetAction {
            objectName: "nodeCopyPublicKey"
            iconName: "key"
            title: "Copy Public Key"
            subtitle: sheet.sheetState ? sheet.sheetState.shortKey : ""
            sheetAction: InternetMapNodeSheetState.Action.copyPublicKey
        }
        SheetAction {
            objectName: "nodeUseRadioSettings"
            visible: sheet.sheetState !== null && sheet.sheetState.radioSettingsKnown
            iconName: "settings"
            title: "Use Radio Settings"
            subtitle: sheet.sheetState ? sheet.sheetState.radioSettingsText : ""
            sheetAction: InternetMapNodeSheetState.Action.useRadioSettings
        }
        SheetAction {
            objectName: "nodeDeleteMarker"
            iconName: "delete"
            title: "Delete Marker"
            subtitle: "Remove marker from Internet Map"
            sheetAction: InternetMapNodeSheetState.Action.deleteMarker
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            spacing: 2

            Label {
                text: "Uploaded by"
                font.bold: true
            }
            Label {
                objectName: "nodeUploaderName"
                Layout.fillWidth: true
                text: sheet.sheetState ? OneLine.of(sheet.sheetState.uploaderName) : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
            }
            Label {
                objectName: "nodeUploaderKey"
                visible: text !== ""
                text: sheet.sheetState ? sheet.sheetState.uploaderKey : ""
                textFormat: Text.PlainText
                opacity: 0.7
            }
            Label {
                objectName: "nodeUpdated"
                Layout.topMargin: 8
                visible: sheet.sheetState !== null && sheet.sheetState.hasUpdated
                text: sheet.sheetState ? sheet.sheetState.updatedText : ""
                font.bold: true
            }
            Label {
                visible: sheet.sheetState !== null && sheet.sheetState.hasUpdated
                text: sheet.sheetState ? sheet.sheetState.updatedDateText : ""
                opacity: 0.7
            }
        }
    }

    component SheetAction: BottomSheetActionCard {
        property int sheetAction: 0

        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        onActivated: if (sheet.sheetState) sheet.sheetState.activate(sheetAction)
    }
}
