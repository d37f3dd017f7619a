pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Picks a point on a tile map and closes with it.
Page {
    id: page

    property var initialPosition

    objectName: "positionSelectorScreen"

    PositionSelectorScreenState {
        id: screenState

        initialPosition: page.initialPosition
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
                objectName: "positionSelectorTitle"
                Layout.fillWidth: true
                title: screenState.title
                subtitle: screenState.subtitle
            }
            ProgressActionButtonWidget {
                objectName: "confirmPositionButton"
                busy: false
                onPressAction: screenState.confirm()

                AppIcon {
                    anchors.centerIn: parent
                    name: "check"
                }
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            InfoBannerWidget {
                objectName: "positionSelectorBanner"
                Layout.fillWidth: true
                text: screenState.bannerText
            }
            MapView {
                id: map

                objectName: "positionMap"
                Layout.fillWidth: true
                Layout.fillHeight: true
                minZoom: 1
                maxZoom: 22
                tileLayer: screenState.tileLayer
                Component.onCompleted: moveTo(screenState.initialLatitude, screenState.initialLongitude, screenState.initialZoom)
                onTapped: (latitude, longitude) => screenState.select(latitude, longitude)

                MapMarker {
                    objectName: "selectedPositionDot"
                    map: map
                    visible: screenState.hasSelection
                    latitude: screenState.selectedLatitude
                    longitude: screenState.selectedLongitude
                    width: 15
                    height: 15

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: "#2196F3"
                        border.color: "white"
                        border.width: 1
                    }
                }
                AttributionOverlay {
                    attributionText: screenState.tileLayer.attributionText
                    attributionUrl: screenState.tileLayer.attributionUrl
                }
                MapButtonColumn {
                    margin: 16

                    MapTileLayerFloatingActionButton {
                        currentLayer: screenState.tileLayer
                        onChanged: layer => screenState.tileLayer = layer
                    }
                }
            }
        }
    }
}
