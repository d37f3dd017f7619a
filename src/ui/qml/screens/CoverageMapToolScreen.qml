pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// Lettered points on a map, each with the coverage of an antenna there drawn over the map.
Page {
    id: page

    property int menuIndex: -1

    objectName: "coverageMapToolScreen"

    CoverageMapToolScreenState {
        id: screenState

        onMoveRequested: (latitude, longitude) => map.moveTo(latitude, longitude, -1, true)
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 4

            ToolButton {
                objectName: "backButton"
                onClicked: NavigationHost.goBack()

                AppIcon {
                    anchors.centerIn: parent
                    name: "back"
                }
            }
            AppBarTitle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                title: screenState.title
            }
        }
    }

    MapTapMenu {
        id: tapMenu

        onChosen: title => screenState.runMenuEntry(page.menuIndex, title)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        InfoBannerWidget {
            objectName: "coverageBanner"
            Layout.fillWidth: true
            text: screenState.bannerText
        }
        MapView {
            id: map

            objectName: "coverageMap"
            Layout.fillWidth: true
            Layout.fillHeight: true
            minZoom: screenState.minZoom
            maxZoom: screenState.maxZoom
            tileLayer: screenState.tileLayer
            overlays: screenState.overlays
            Component.onCompleted: moveTo(screenState.initialLatitude, screenState.initialLongitude, screenState.initialZoom)
            onLongPressed: (latitude, longitude) => screenState.onPointSelected(latitude, longitude, "")

            RepeaterMarkers {
                map: map
                model: screenState.repeaterMarkers
                onMarkerTapped: index => screenState.repeaterTapped(index)
            }
            Repeater {
                model: screenState.points

                delegate: MapToolBadge {
                    id: badge

                    required property int index
                    required property string badgeColour
                    required latitude
                    required longitude
                    required letter

                    map: map
                    colour: badgeColour
                    onTapped: (x, y) => {
                        page.menuIndex = badge.index
                        tapMenu.openAt(badge, x, y, screenState.markerMenuEntries(badge.index))
                    }
                }
            }
            MapButtonColumn {

                MapFloatingButton {
                    objectName: "repeatersButton"
                    iconName: "cell_tower"
                    color: screenState.showRepeaters ? "#4CAF50" : "#1F2937"
                    onClicked: screenState.showRepeaters = !screenState.showRepeaters
                }
                MapFloatingButton {
                    objectName: "coverageSettingsButton"
                    iconName: "settings"
                    color: "#1F2937"
                    onClicked: screenState.openSettings()
                }
                MapTileLayerFloatingActionButton {
                    currentLayer: screenState.tileLayer
                    onChanged: layer => screenState.tileLayer = layer
                }
            }
            CoverageLayerPanel {
                objectName: "coveragePanel"
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.margins: 8
                width: page.width >= 500 ? Math.min(375, parent.width - 16) : parent.width - 16
                screenState: screenState
                onRowMenuRequested: (index, item, x, y) => {
                    page.menuIndex = index
                    tapMenu.openAt(item, x, y, screenState.rowMenuEntries(index))
                }
            }
            AttributionOverlay {
                attributionText: screenState.tileLayer.attributionText
                attributionUrl: screenState.tileLayer.attributionUrl
            }
        }
    }
}
