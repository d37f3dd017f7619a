pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quorvane.Ui

// A repeater's or room server's own figures, asked for only when the user wants them (or at
// opening with auto fetch on); pulling the list down or the floating button asks again.
Item {
    id: root

    property alias isRoom: tabState.isRoom
    property alias publicKeyHex: tabState.publicKeyHex
    property alias remoteClock: tabState.remoteClock
    readonly property RemoteStatusTabState state: tabState

    objectName: "remoteStatusTab"

    RemoteStatusTabState {
        id: tabState
    }

    BusyIndicator {
        objectName: "statusSpinner"
        anchors.centerIn: parent
        Material.accent: AppColours.ink
        visible: tabState.view === "loading"
        running: visible
    }
    EmptyStateActionWidget {
        objectName: "statusEmptyState"
        anchors.fill: parent
        visible: tabState.view === "request" || tabState.view === "unavailable"
        title: tabState.emptyTitle
        message: tabState.emptyText
        actionLabel: tabState.emptyButton
        hasAction: true
        iconName: tabState.view === "unavailable" ? "error" : "info"
        iconBoxColour: tabState.view === "unavailable" ? "#e53935" : "#9e9e9e"
        onAction: tabState.requestPressed()
    }
    ListView {
        id: list

        objectName: "statusList"
        anchors.fill: parent
        visible: tabState.view === "stats"
        clip: true
        topMargin: 8
        bottomMargin: 88
        spacing: 4
        model: tabState.rows

        delegate: SettingsListItem {
            id: row

            required property var modelData

            objectName: "statusRow"
            // A value to read, not to open.
            focusPolicy: Qt.NoFocus
            x: 8
            width: ListView.view.width - 16
            title: modelData.label
            subtitle: modelData.value
            // An item in every row, so that no row shows the arrow of a tappable setting.
            trailingItem: Item {
                implicitWidth: helpButton.visible ? helpButton.implicitWidth : 0
                implicitHeight: helpButton.implicitHeight

                ToolButton {
                    id: helpButton

                    objectName: "clockHelpButton"
                    visible: row.modelData.hasHelp
                    onClicked: tabState.clockHelpPressed()

                    AppIcon {
                        anchors.centerIn: parent
                        name: "help"
                        size: 20
                        color: row.palette.windowText
                    }
                }
            }
        }
    }
    PullToRefresh {
        objectName: "statusPullToRefresh"
        anchors.fill: parent
        target: list
        pullEnabled: list.visible
        refreshing: tabState.busy && list.visible
        onRefresh: tabState.requestPressed()
    }
    RoundButton {
        objectName: "statusRefreshButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        width: 56
        height: 56
        visible: tabState.hasStats
        onClicked: tabState.requestPressed()

        background: Rectangle {
            radius: width / 2
            color: AppColours.slate
        }
        contentItem: Item {
            AppIcon {
                anchors.centerIn: parent
                visible: !tabState.busy
                name: "refresh"
            }
            BusyIndicator {
                objectName: "statusRefreshSpinner"
                // The style's padding would leave a small spinner only a few pixels.
                padding: 0
                anchors.centerIn: parent
                width: 24
                height: 24
                visible: tabState.busy
                running: visible
                Material.accent: "white"
            }
        }
    }
}
