pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A trace along repeaters tapped on a map, every traversed segment drawn with its SNR.
Page {
    id: page

    readonly property TracePathMapScreenState state: screenState

    objectName: "tracePathMapScreen"

    TracePathMapScreenState {
        id: screenState

        map: map
    }

    header: ScreenAppBar {
        title: "Trace Path"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        InfoBannerWidget {
            objectName: "tracePathMapBanner"
            Layout.fillWidth: true
            text: "Tap repeaters to set a path. You must be able to hear the last repeater directly."
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            MapView {
                id: map

                objectName: "tracePathMap"
                anchors.fill: parent
                minZoom: 1
                maxZoom: 22
                tileLayer: screenState.tileLayer
                polylines: screenState.polylines
                Component.onCompleted: moveTo(-41.383724, 172.350966, 5)
                onLongPressed: (latitude, longitude) => screenState.longPressed(latitude, longitude)

                Repeater {
                    model: screenState.markers

                    delegate: ContactMapMarker {
                        required property string key
                        required contactType
                        required latitude
                        required longitude
                        required name
                        required backgroundColour
                        required hasBackgroundColour
                        required contactIconText
                        required labelBackgroundColour

                        map: map
                        showLabel: true
                        onTapped: screenState.markerTapped(key)
                        onLongPressed: screenState.markerLongPressed(key)
                    }
                }
                Repeater {
                    model: screenState.labels

                    delegate: SnrLabelMarker {
                        id: snrLabel

                        required property int key
                        required text
                        required latitude
                        required longitude
                        required property bool below

                        map: map
                        padding: 2
                        alignY: below ? 1 : -1
                        onTapped: screenState.labelTapped(snrLabel.key)
                    }
                }
                // A panel over the map: the wheel and the presses between its buttons stay off the map.
                MapPanelMouseArea {
                    objectName: "traceButtons"
                    visible: screenState.hasPicks
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 8
                    width: page.width >= 500 ? Math.min(300, parent.width - 16) : parent.width - 16
                    height: traceButtonRow.implicitHeight

                    RowLayout {
                        id: traceButtonRow

                        anchors.fill: parent
                        spacing: 4

                        ProgressButton {
                            objectName: "clearTraceButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            label: "Clear"
                            backgroundColor: "white"
                            textColor: "black"
                            onPressAction: screenState.clearPressed()
                        }
                        ProgressButton {
                            objectName: "runMapTraceButton"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            label: "Run Trace"
                            busy: screenState.busy
                            onPressAction: screenState.tracePressed()
                            onLongPressStart: screenState.cancelPressed()
                        }
                    }
                }
                AttributionOverlay {
                    attributionText: screenState.tileLayer.attributionText
                    attributionUrl: screenState.tileLayer.attributionUrl
                }
                MapButtonColumn {

                    MapFloatingButton {
                        objectName: "showNodesButton"
                        iconName: "cell_tower"
                        color: screenState.showNodes ? "#4CAF50" : "#1F2937"
                        onClicked: screenState.toggleShowNodes()
                    }
                    MapFloatingButton {
                        FilterPopupMenu {
                            objectName: "traceMapFilterMenu"
                            anchors.centerIn: parent
                            width: 40
                            height: 40
                            iconName: "filter_list"
                            iconColour: "white"
                            badge: screenState.isFiltered
                            items: [
                                FilterPopupMenuCheckboxItem {
                                    label: "All"; checked: screenState.hasFilter(screenState.filter, "all")
                                    onTapped: screenState.chooseFilter("all")
                                },
                                FilterPopupMenuCheckboxItem {
                                    label: "Users"; checked: screenState.hasFilter(screenState.filter, "chat")
                                    onTapped: screenState.chooseFilter("chat")
                                },
                                FilterPopupMenuCheckboxItem {
                                    label: "Repeaters"; checked: screenState.hasFilter(screenState.filter, "repeater")
                                    onTapped: screenState.chooseFilter("repeater")
                                },
                                FilterPopupMenuCheckboxItem {
                                    label: "Room Servers"; checked: screenState.hasFilter(screenState.filter, "room")
                                    onTapped: screenState.chooseFilter("room")
                                }
                            ]
                        }
                    }
                    MapTileLayerFloatingActionButton {
                        currentLayer: screenState.tileLayer
                        onChanged: layer => screenState.tileLayer = layer
                    }
                    MapFloatingButton {
                        objectName: "traceMapRefreshButton"
                        iconName: "refresh"
                        onClicked: screenState.refresh()
                    }
                }
            }
        }
    }
}
