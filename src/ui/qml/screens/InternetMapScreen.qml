pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The nodes uploaded to the public online map: filter, labels, search, the own position and the
// own marker's menu.
Page {
    id: page

    objectName: "internetMapScreen"

    InternetMapScreenState {
        id: screenState

        map: map
    }
    CustomSearchBarController {
        id: searchController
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
                title: "Internet Map"
            }
            ProgressActionButtonWidget {
                objectName: "internetMapRefreshButton"
                busy: screenState.busy
                onPressAction: screenState.refresh()

                AppIcon {
                    anchors.centerIn: parent
                    name: "refresh"
                }
            }
            CustomPopupMenu {
                objectName: "internetMapMenu"
                items: [
                    TextMenuItem { title: "Add me to the Map"; iconName: "add"; onTapped: screenState.addMeToMap() },
                    TextMenuItem { title: "Remove me from the Map"; iconName: "delete"; onTapped: screenState.removeMeFromMap() }
                ]
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            InfoBannerWidget {
                objectName: "internetMapBanner"
                Layout.fillWidth: true
                text: "This map shows nodes uploaded to the internet. They might not be reachable."
            }
            CustomSearchBar {
                objectName: "internetMapSearchBar"
                Layout.fillWidth: true
                label: screenState.searchLabel
                controller: searchController
                onSearch: text => screenState.searchText = text
            }
            Item {
                id: mapArea

                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                MapView {
                    id: map

                    objectName: "internetMap"
                    anchors.fill: parent
                    minZoom: 2
                    maxZoom: 22
                    tileLayer: screenState.tileLayer
                    Component.onCompleted: moveTo(0, 145, 2)
                    onTapped: FocusUtil.dismissKeyboard(page)

                    CustomMarkerClusterLayerWidget {
                        objectName: "internetMapClusterLayer"
                        anchors.fill: parent
                        map: map
                        clusteringEnabled: screenState.clustering

                        Repeater {
                            model: screenState.markers

                            delegate: ContactMapMarker {
                                required property string key
                                required contactType
                                required latitude
                                required longitude
                                required name

                                map: map
                                showLabel: screenState.labels
                                showContactInitials: false
                                backgroundColour: "#607E8C"
                                hasBackgroundColour: true
                                onTapped: screenState.markerTapped(Number(key))
                            }
                        }
                    }
                    AttributionOverlay {
                        attributionText: screenState.tileLayer.attributionText
                        attributionUrl: screenState.tileLayer.attributionUrl
                    }
                    MapButtonColumn {

                        MapFloatingButton {
                            objectName: "ownPositionButton"
                            iconName: "my_location"
                            onClicked: screenState.goToOwnPosition()
                        }
                        MapFloatingButton {
                            objectName: "labelsButton"
                            iconName: "label"
                            color: screenState.labelsButtonColour
                            onClicked: screenState.toggleLabels()
                        }
                        MapFloatingButton {
                            FilterPopupMenu {
                                objectName: "internetMapFilterMenu"
                                anchors.centerIn: parent
                                width: 40
                                height: 40
                                iconName: "filter_list"
                                iconColour: "white"
                                badge: screenState.isFiltered
                                items: [
                                    FilterPopupMenuRadioItem {
                                        label: "All"; value: "all"; groupValue: screenState.filter
                                        onTapped: screenState.filter = "all"
                                    },
                                    FilterPopupMenuRadioItem {
                                        label: "Users"; value: "chat"; groupValue: screenState.filter
                                        onTapped: screenState.filter = "chat"
                                    },
                                    FilterPopupMenuRadioItem {
                                        label: "Repeaters"; value: "repeater"; groupValue: screenState.filter
                                        onTapped: screenState.filter = "repeater"
                                    },
                                    FilterPopupMenuRadioItem {
                                        label: "Room Servers"; value: "room"; groupValue: screenState.filter
                                        onTapped: screenState.filter = "room"
                                    },
                                    FilterPopupMenuRadioItem {
                                        label: "My Uploads"; value: "my_uploads"; groupValue: screenState.filter
                                        onTapped: screenState.filter = "my_uploads"
                                    },
                                    FilterPopupMenuCheckboxItem {
                                        label: "Cluster Markers"; checked: screenState.clustering
                                        onTapped: screenState.toggleClustering()
                                    }
                                ]
                            }
                        }
                        MapTileLayerFloatingActionButton {
                            currentLayer: screenState.tileLayer
                            onChanged: layer => screenState.tileLayer = layer
                        }
                    }
                }
                MapSearchResults {
                    objectName: "internetMapSearchPanel"
                    visible: screenState.searchText !== ""
                    x: 8
                    y: 8
                    width: mapArea.width - 16
                    maximumHeight: mapArea.height - 16
                    model: screenState.results
                    footerText: screenState.resultsFooter
                    onChosen: key => {
                        searchController.clearSearch()
                        FocusUtil.dismissKeyboard(page)
                        screenState.resultTapped(Number(key))
                    }
                }
            }
        }
    }
}
