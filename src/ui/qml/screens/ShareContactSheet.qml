import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The share sheet of a stored or a discovered contact: a small screen with its own title bar.
Pane {
    id: sheet

    readonly property ShareContactSheetState sheetState: BottomSheetHost.sheetState as ShareContactSheetState

    objectName: "shareContactSheet"
    padding: 0
    implicitHeight: column.implicitHeight + 16

    ColumnLayout {
        id: column

        width: parent.width
        spacing: 0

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
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                title: sheet.sheetState ? sheet.sheetState.title : ""
                subtitle: sheet.sheetState ? sheet.sheetState.subtitle : ""
                titleSize: 20
                textColor: sheet.palette.windowText
            }
        }
        SheetRow {
            objectName: "shareCopyPublicKey"
            iconName: "key"
            title: "Copy Public Key"
            subtitle: sheet.sheetState ? sheet.sheetState.shortKey : ""
            row: ShareContactSheetState.Entry.copyPublicKey
        }
        SheetRow {
            objectName: "shareCopyLink"
            iconName: "link"
            title: "Copy Link to Clipboard"
            row: ShareContactSheetState.Entry.copyLink
        }
        SheetRow {
            objectName: "shareShowQrCode"
            iconName: "qr_code"
            title: "Show QR Code"
            row: ShareContactSheetState.Entry.showQrCode
        }
        SheetRow {
            objectName: "shareUploadToMap"
            visible: sheet.sheetState !== null && !sheet.sheetState.isDiscovered
            iconName: "map"
            title: "Upload to Internet Map"
            row: ShareContactSheetState.Entry.uploadToInternetMap
        }
        SheetRow {
            objectName: "shareZeroHopAdvert"
            visible: sheet.sheetState !== null && !sheet.sheetState.isDiscovered
            iconName: "cell_tower"
            title: "Zero Hop Advert"
            row: ShareContactSheetState.Entry.zeroHopAdvert
        }
    }

    component SheetRow: SettingsListItem {
        id: sheetRow

        property ShareContactSheetState target: BottomSheetHost.sheetState as ShareContactSheetState
        property int row: 0

        Layout.fillWidth: true
        Layout.leftMargin: 8
        Layout.rightMargin: 8
        trailingItem: Item {}
        onActivated: if (sheetRow.target) sheetRow.target.activate(sheetRow.row)
    }
}
