pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A long-pressed point of a map: its text and the map's actions for it.
Pane {
    id: sheet

    readonly property MapPositionSheetState sheetState: BottomSheetHost.sheetState as MapPositionSheetState

    objectName: "mapPositionSheet"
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
                objectName: "positionSheetTitle"
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                title: sheet.sheetState ? sheet.sheetState.title : ""
                subtitle: sheet.sheetState ? sheet.sheetState.subtitle : ""
                titleSize: 20
                textColor: sheet.palette.windowText
            }
        }
        Repeater {
            model: sheet.sheetState ? sheet.sheetState.actions : []

            delegate: BottomSheetActionCard {
                required property var modelData
                required property int index

                objectName: "positionSheetAction"
                Layout.fillWidth: true
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                iconName: modelData.iconName
                title: modelData.title
                onActivated: sheet.sheetState.activate(index)
            }
        }
    }
}
