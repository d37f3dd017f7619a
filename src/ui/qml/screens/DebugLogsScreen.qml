pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The in-memory debug log, oldest line first, with clear, copy and save.
Page {
    id: page

    readonly property DebugLogsScreenState state: screenState

    objectName: "debugLogsScreen"

    DebugLogsScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: "Debug Logs"

        ToolButton {
            objectName: "clearLogButton"
            onClicked: screenState.clearPressed()

            AppIcon {
                anchors.centerIn: parent
                name: "delete"
            }
        }
        CustomPopupMenu {
            objectName: "debugLogMenu"
            items: [
                TextMenuItem { title: "Copy Log"; iconName: "copy"; onTapped: screenState.copyPressed() },
                TextMenuItem { title: "Save Log"; iconName: "download"; onTapped: screenState.savePressed() }
            ]
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        FontMetrics {
            id: lineMetrics

            font: lineFont.font
        }
        Text {
            id: lineFont

            visible: false
            font.family: "monospace"
            font.pointSize: 10
        }

        // Lines never wrap: the view is as wide as the longest line and scrolls sideways to it.
        ListView {
            id: logList

            objectName: "debugLogList"
            anchors.fill: parent
            visible: !screenState.isEmpty
            clip: true
            model: screenState.model
            flickableDirection: Flickable.HorizontalAndVerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            contentWidth: Math.max(width, Math.ceil(screenState.model.longestLine * lineMetrics.advanceWidth("M")) + 24)
            topMargin: 8
            bottomMargin: 8
            ScrollBar.vertical: ScrollBar {}
            ScrollBar.horizontal: ScrollBar {}

            delegate: Text {
                required property string line

                objectName: "debugLogLine"
                x: 12
                width: logList.contentWidth - 24
                text: line
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                horizontalAlignment: Text.AlignLeft
                font: lineFont.font
                color: page.palette.windowText
            }
        }
        EmptyStateActionWidget {
            objectName: "debugLogEmpty"
            anchors.fill: parent
            visible: screenState.isEmpty
            iconName: "bug_report"
            title: "No Debug Logs"
            message: "Logs will appear here automatically. They will be cleared when the app restarts."
        }
    }
}
