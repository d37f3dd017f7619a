import QtQuick
import QtQuick.Layouts
import Quorvane.Ui

// What a guest may read from a repeater: its zero-hop neighbours and its telemetry.
Item {
    id: tab

    property alias publicKeyHex: tabState.publicKeyHex
    property alias firmwareLevel: tabState.firmwareLevel
    readonly property RepeaterGuestToolsTabState state: tabState

    objectName: "repeaterGuestToolsTab"

    RepeaterGuestToolsTabState {
        id: tabState
    }

    Flickable {
        id: flick

        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column

            width: flick.width
            spacing: 8

            Item {
                Layout.preferredHeight: 0
            }
            SettingsListItem {
                objectName: "guestToolRow_neighbours"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                iconName: "hub"
                title: "Neighbours"
                subtitle: "View zero hop neighbours."
                busy: tabState.busy
                onActivated: tabState.neighboursPressed()
            }
            SettingsListItem {
                objectName: "guestToolRow_telemetry"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                iconName: "bar_chart"
                title: "Telemetry"
                subtitle: "Fetch and view telemetry."
                onActivated: tabState.telemetryPressed()
            }
        }
    }
}
