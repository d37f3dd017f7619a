pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The radio tools, one card each; every tool tests for itself what it needs.
Page {
    id: page

    objectName: "toolsScreen"

    ToolsScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: "Tools"
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Flickable {
            id: flick

            objectName: "toolsFlick"
            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column

                x: 8
                y: 8
                width: flick.width - 16
                spacing: 4

                Repeater {
                    model: screenState.entries

                    BottomSheetActionCard {
                        required property var modelData
                        required property int index

                        objectName: "toolCard"
                        Layout.fillWidth: true
                        iconName: modelData.iconName
                        title: modelData.title
                        subtitle: modelData.subtitle
                        onActivated: screenState.openEntry(index)
                    }
                }
            }
        }
    }
}
