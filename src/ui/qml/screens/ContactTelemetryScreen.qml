pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// One node's telemetry by channel, its position on a map, and an optional update every 10 seconds.
Page {
    id: page

    property alias isSelf: screenState.isSelf
    property alias publicKeyHex: screenState.publicKeyHex
    readonly property ContactTelemetryScreenState state: screenState
    readonly property int barHeight: 56

    objectName: "contactTelemetryScreen"

    ContactTelemetryScreenState {
        id: screenState
    }

    // Minimised or hidden is this desktop's "sent to the background"; a mere loss of focus is not.
    Connections {
        target: page.Window.window

        function onVisibilityChanged(visibility) {
            if (visibility === Window.Minimized || visibility === Window.Hidden)
                screenState.applicationPaused()
        }
    }

    header: ScreenAppBar {
        title: screenState.title
        subtitle: screenState.subtitle

        CustomPopupMenu {
            id: menu

            objectName: "telemetryMenu"
            iconName: "more_vert"
            items: [menu.autoUpdateEntry]

            readonly property TextMenuItem autoUpdateEntry: TextMenuItem {
                title: screenState.autoUpdate ? "Stop Auto Update" : "Start Auto Update"
                iconName: screenState.autoUpdate ? "stop" : "update"
                onTapped: screenState.toggleAutoUpdatePressed()
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        BusyIndicator {
            objectName: "telemetrySpinner"
            anchors.centerIn: parent
            visible: screenState.view === "loading"
            running: visible
        }
        EmptyStateActionWidget {
            objectName: "telemetryEmptyState"
            anchors.fill: parent
            visible: screenState.view === "empty"
            title: screenState.emptyTitle
            message: screenState.emptyText
            actionLabel: "Retry"
            hasAction: true
            iconName: screenState.emptyIcon
            iconBoxColour: screenState.emptyIconColour
            onAction: screenState.refreshPressed()
        }
        Flickable {
            id: list

            objectName: "telemetryList"
            anchors.fill: parent
            visible: screenState.view === "telemetry"
            contentWidth: width
            contentHeight: column.implicitHeight + 16 + 88 + (screenState.autoUpdate ? page.barHeight : 0)
            clip: true

            ColumnLayout {
                id: column

                x: 12
                y: 12
                width: list.width - 24
                spacing: 8

                Rectangle {
                    objectName: "channelField"
                    Layout.fillWidth: true
                    visible: screenState.showsChannelMenu
                    implicitHeight: channelColumn.implicitHeight + 8
                    radius: 4
                    color: Qt.darker(page.palette.base, 1.06)

                    ColumnLayout {
                        id: channelColumn

                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.leftMargin: 12
                        anchors.rightMargin: 4
                        anchors.topMargin: 6
                        spacing: 0

                        Label {
                            text: "Telemetry Channel"
                            font.pixelSize: 12
                            color: page.Material.accent
                        }
                        ComboBox {
                            objectName: "channelBox"
                            Layout.fillWidth: true
                            flat: true
                            model: screenState.channelLabels
                            currentIndex: screenState.selectedChannelIndex
                            displayText: "Channel " + screenState.selectedChannel
                            // The filled field is the background; a second one inside it would read as two fields.
                            background: Item {}
                            onActivated: index => screenState.selectChannelAt(index)
                        }
                    }
                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        color: page.palette.windowText
                        opacity: 0.4
                    }
                }
                Repeater {
                    model: screenState.lines

                    Frame {
                        id: lineRow

                        required property var modelData

                        objectName: "telemetryLine"
                        Layout.fillWidth: true
                        padding: 12

                        background: Rectangle {
                            radius: 8
                            color: page.palette.base
                            border.color: Qt.darker(page.palette.base, 1.12)
                        }

                        RowLayout {
                            anchors.fill: parent
                            spacing: 14

                            Item {
                                Layout.alignment: Qt.AlignVCenter
                                implicitWidth: 24
                                implicitHeight: 24

                                BatteryIcon {
                                    objectName: "lineBatteryIcon"
                                    anchors.centerIn: parent
                                    visible: lineRow.modelData.batteryBars >= 0
                                    bars: Math.max(0, lineRow.modelData.batteryBars)
                                    color: page.palette.windowText
                                }
                                AppIcon {
                                    anchors.centerIn: parent
                                    visible: lineRow.modelData.batteryBars < 0
                                    name: lineRow.modelData.icon
                                    color: page.palette.windowText
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2

                                Label {
                                    objectName: "lineLabel"
                                    Layout.fillWidth: true
                                    text: lineRow.modelData.label
                                    font.bold: true
                                    elide: Text.ElideRight
                                }
                                Label {
                                    objectName: "lineValue"
                                    Layout.fillWidth: true
                                    text: lineRow.modelData.value
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    opacity: 0.8
                                }
                            }
                            ToolButton {
                                objectName: "copyPositionButton"
                                visible: lineRow.modelData.copyText !== ""
                                onClicked: screenState.copyPositionPressed(lineRow.modelData.copyText)

                                AppIcon {
                                    anchors.centerIn: parent
                                    name: "copy"
                                    size: 20
                                    color: page.palette.windowText
                                }
                            }
                        }
                    }
                }
                Item {
                    objectName: "positionMapFrame"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    implicitHeight: 400
                    visible: screenState.hasMap

                    MapView {
                        id: map

                        objectName: "positionMap"
                        anchors.fill: parent
                        minZoom: 5
                        maxZoom: 22
                        tileLayer: screenState.tileLayer

                        // Centred at zoom 15 once; later positions keep the user's zoom.
                        property bool placed: false
                        property real followedLatitude: 0
                        property real followedLongitude: 0

                        function follow() {
                            if (!screenState.hasMap || (placed && screenState.mapLatitude === followedLatitude
                                                        && screenState.mapLongitude === followedLongitude))
                                return
                            followedLatitude = screenState.mapLatitude
                            followedLongitude = screenState.mapLongitude
                            moveTo(followedLatitude, followedLongitude, placed ? -1 : 15)
                            placed = true
                        }

                        Component.onCompleted: follow()

                        Connections {
                            target: screenState

                            function onChanged() {
                                map.follow()
                            }
                        }

                        MapMarker {
                            objectName: "positionMarker"
                            map: map
                            latitude: screenState.mapLatitude
                            longitude: screenState.mapLongitude
                            width: 15
                            height: 15

                            Rectangle {
                                anchors.fill: parent
                                radius: width / 2
                                color: "#2196F3"
                                border.color: "white"
                                border.width: 2
                            }
                        }
                        AttributionOverlay {
                            attributionText: screenState.tileLayer.attributionText
                            attributionUrl: screenState.tileLayer.attributionUrl
                        }
                        Column {
                            anchors.top: parent.top
                            anchors.right: parent.right
                            anchors.margins: 8
                            spacing: 4

                            RoundButton {
                                objectName: "recentreButton"
                                anchors.right: parent.right
                                width: 40
                                height: 40
                                onClicked: map.moveTo(screenState.mapLatitude, screenState.mapLongitude, -1, true)

                                background: Rectangle {
                                    radius: width / 2
                                    color: "white"
                                    border.color: "#cfd8dc"
                                }
                                contentItem: Item {
                                    AppIcon {
                                        anchors.centerIn: parent
                                        name: "location_pin"
                                        size: 20
                                        color: "#1f2937"
                                    }
                                }
                            }
                            MapTileLayerFloatingActionButton {
                                anchors.right: parent.right
                                currentLayer: screenState.tileLayer
                                onChanged: layer => screenState.tileLayer = layer
                            }
                        }
                    }
                    // Rounds the map's corners: a frame in the page's colour over them.
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -2
                        radius: 6
                        color: "transparent"
                        border.width: 2
                        border.color: page.palette.window
                    }
                }
            }
        }
        PullToRefresh {
            objectName: "telemetryPullToRefresh"
            anchors.fill: parent
            target: list
            pullEnabled: list.visible
            refreshing: screenState.loading && list.visible
            onRefresh: screenState.refreshPressed()
        }
        Rectangle {
            objectName: "autoUpdateBar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: page.barHeight
            visible: screenState.autoUpdate
            color: Qt.darker(page.palette.base, 1.06)

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 1
                color: AppColours.divider
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 4
                spacing: 8

                AutoUpdateWidget {
                    objectName: "autoUpdateWidget"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    builder: Component {
                        ColumnLayout {
                            spacing: 2

                            Label {
                                objectName: "autoUpdateTitle"
                                Layout.fillWidth: true
                                text: screenState.autoUpdateTitle
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "autoUpdateStatus"
                                Layout.fillWidth: true
                                text: screenState.autoUpdateStatus()
                                font.pixelSize: 12
                                opacity: 0.8
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
                ToolButton {
                    objectName: "stopAutoUpdateButton"
                    onClicked: screenState.stopAutoUpdate()

                    AppIcon {
                        anchors.centerIn: parent
                        name: "stop"
                        color: page.palette.windowText
                    }
                }
            }
        }
        RoundButton {
            objectName: "telemetryRefreshButton"
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 16
            anchors.bottomMargin: 16 + (screenState.autoUpdate ? page.barHeight : 0)
            width: 56
            height: 56
            visible: screenState.hasTelemetry
            onClicked: screenState.refreshPressed()

            background: Rectangle {
                radius: width / 2
                color: AppColours.slate
            }
            contentItem: Item {
                AppIcon {
                    anchors.centerIn: parent
                    visible: !screenState.loading
                    name: "refresh"
                }
                BusyIndicator {
                    objectName: "telemetryRefreshSpinner"
                    // The style's padding would leave a small spinner only a few pixels.
                    padding: 0
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    visible: screenState.loading
                    running: visible
                    Material.accent: "white"
                }
            }
        }
    }
}
