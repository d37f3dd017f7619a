pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// Two points on a map and the elevation profile of the radio path between them.
Page {
    id: page

    property string menuPoint: ""

    objectName: "losMapToolScreen"

    LosMapToolScreenState {
        id: screenState

        sizeItem: page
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
            CustomPopupMenu {
                objectName: "losMenu"
                iconName: "more_vert"
                items: [
                    TextMenuItem {
                        title: "Add Point"
                        onTapped: screenState.addPointByLatLon()
                    }
                ]
            }
        }
    }

    MapTapMenu {
        id: tapMenu

        onChosen: title => screenState.runMarkerMenuEntry(page.menuPoint, title)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        InfoBannerWidget {
            objectName: "losBanner"
            Layout.fillWidth: true
            text: screenState.bannerText
        }
        MapView {
            id: map

            objectName: "losMap"
            Layout.fillWidth: true
            Layout.fillHeight: true
            minZoom: screenState.minZoom
            maxZoom: screenState.maxZoom
            tileLayer: screenState.tileLayer
            polylines: screenState.pathLines
            Component.onCompleted: moveTo(screenState.initialLatitude, screenState.initialLongitude, screenState.initialZoom)
            onLongPressed: (latitude, longitude) => screenState.onPointSelected(latitude, longitude)

            RepeaterMarkers {
                map: map
                model: screenState.repeaterMarkers
                onMarkerTapped: index => screenState.repeaterTapped(index)
            }
            MapToolBadge {
                id: badgeA

                objectName: "losPointA"
                map: map
                visible: screenState.hasPointA
                latitude: screenState.pointALatitude
                longitude: screenState.pointALongitude
                letter: "A"
                onTapped: (x, y) => {
                    page.menuPoint = "A"
                    tapMenu.openAt(badgeA, x, y, screenState.markerMenuEntries())
                }
            }
            MapToolBadge {
                id: badgeB

                objectName: "losPointB"
                map: map
                visible: screenState.hasPointB
                latitude: screenState.pointBLatitude
                longitude: screenState.pointBLongitude
                letter: "B"
                onTapped: (x, y) => {
                    page.menuPoint = "B"
                    tapMenu.openAt(badgeB, x, y, screenState.markerMenuEntries())
                }
            }
            Column {
                objectName: "losImagePanel"
                visible: screenState.hasImage
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right

                MapPanelMouseArea {
                    width: parent.width
                    height: image.height

                    Rectangle {
                        anchors.fill: parent
                        color: "black"
                    }
                    BytesImage {
                        id: image

                        objectName: "losImage"
                        width: parent.width
                        height: valid ? Math.min(page.height / 2, width * sourceSize.height / Math.max(1, sourceSize.width)) : 0
                        source: screenState.image
                    }
                }
                Row {
                    id: imageBar

                    readonly property bool dark: Material.theme === Material.Dark

                    anchors.right: parent.right
                    Repeater {
                        model: [
                            { name: "losSaveButton", icon: "download" },
                            { name: "losSettingsButton", icon: "settings" },
                            { name: "losCloseButton", icon: "close" }
                        ]

                        delegate: Rectangle {
                            id: barButton

                            required property var modelData

                            objectName: modelData.name
                            width: 44
                            height: 40
                            color: imageBar.dark ? "#1F2937" : "white"

                            AppIcon {
                                anchors.centerIn: parent
                                name: barButton.modelData.icon
                                color: imageBar.dark ? "white" : "black"
                            }
                            MapPanelMouseArea {
                                anchors.fill: parent
                                onClicked: {
                                    if (barButton.modelData.name === "losSaveButton")
                                        screenState.saveImage()
                                    else if (barButton.modelData.name === "losSettingsButton")
                                        screenState.openSettings()
                                    else
                                        screenState.clear()
                                }
                            }
                        }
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
                MapTileLayerFloatingActionButton {
                    currentLayer: screenState.tileLayer
                    onChanged: layer => screenState.tileLayer = layer
                }
            }
            AttributionOverlay {
                attributionText: screenState.tileLayer.attributionText
                attributionUrl: screenState.tileLayer.attributionUrl
            }
        }
    }
}
