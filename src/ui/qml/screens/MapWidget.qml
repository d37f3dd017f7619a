pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quorvane.Ui

// The contacts map: a search bar over the tile map with the contacts and the own radio, the filter,
// layer and refresh buttons, and the search results over the map while a search is typed.
Item {
    id: root

    property var initialCentre
    property real initialZoom: -1
    readonly property MapWidgetState mapState: widgetState

    objectName: "mapWidget"

    MapWidgetState {
        id: widgetState

        initialCentre: root.initialCentre
        initialZoom: root.initialZoom
        map: map
    }
    CustomSearchBarController {
        id: searchController
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CustomSearchBar {
            objectName: "mapSearchBar"
            Layout.fillWidth: true
            label: widgetState.searchLabel
            controller: searchController
            onSearch: text => widgetState.searchText = text
        }
        Item {
            id: mapArea

            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            MapView {
                id: map

                objectName: "contactsMap"
                anchors.fill: parent
                minZoom: 2
                maxZoom: 22
                tileLayer: widgetState.tileLayer
                // New Zealand until the first contact list places the camera.
                Component.onCompleted: moveTo(-41.383724, 172.350966, 5)
                onTapped: FocusUtil.dismissKeyboard(root)
                onLongPressed: (latitude, longitude) => widgetState.longPressed(latitude, longitude)

                CustomMarkerClusterLayerWidget {
                    objectName: "mapClusterLayer"
                    anchors.fill: parent
                    map: map
                    clusteringEnabled: widgetState.clustering

                    Repeater {
                        model: widgetState.markers

                        delegate: ContactMapMarker {
                            required property string key
                            required contactType
                            required latitude
                            required longitude
                            required trailingText
                            required name

                            map: map
                            showLabel: true
                            onTapped: widgetState.markerTapped(key)
                        }
                    }
                }
                AttributionOverlay {
                    attributionText: widgetState.tileLayer.attributionText
                    attributionUrl: widgetState.tileLayer.attributionUrl
                }
                Column {
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 12
                    spacing: 4

                    MapFloatingButton {
                        FilterPopupMenu {
                            objectName: "mapFilterMenu"
                            anchors.centerIn: parent
                            width: 40
                            height: 40
                            iconName: "filter_list"
                            iconColour: "white"
                            badge: widgetState.isFiltered
                            items: [
                                FilterPopupMenuCheckboxItem {
                                    round: true; label: "All"; checked: widgetState.hasFilter(widgetState.filter, "all")
                                    onTapped: widgetState.chooseFilter("all")
                                },
                                FilterPopupMenuCheckboxItem {
                                    round: true; label: "Favourites"; checked: widgetState.hasFilter(widgetState.filter, "favourite")
                                    onTapped: widgetState.chooseFilter("favourite")
                                },
                                FilterPopupMenuCheckboxItem {
                                    round: true; label: "Users"; checked: widgetState.hasFilter(widgetState.filter, "chat")
                                    onTapped: widgetState.chooseFilter("chat")
                                },
                                FilterPopupMenuCheckboxItem {
                                    round: true; label: "Repeaters"; checked: widgetState.hasFilter(widgetState.filter, "repeater")
                                    onTapped: widgetState.chooseFilter("repeater")
                                },
                                FilterPopupMenuCheckboxItem {
                                    round: true; label: "Room Servers"; checked: widgetState.hasFilter(widgetState.filter, "room")
                                    onTapped: widgetState.chooseFilter("room")
                                },
                                FilterPopupMenuCheckboxItem {
                                    label: "Cluster Markers"; checked: widgetState.clustering
                                    onTapped: widgetState.toggleClustering()
                                },
                                FilterPopupMenuCheckboxItem {
                                    label: "Show Last Heard"; checked: widgetState.showLastHeard
                                    onTapped: widgetState.chooseShowLastHeard()
                                }
                            ]
                        }
                    }
                    MapTileLayerFloatingActionButton {
                        currentLayer: widgetState.tileLayer
                        onChanged: layer => widgetState.tileLayer = layer
                    }
                    MapFloatingButton {
                        objectName: "mapRefreshButton"
                        iconName: "refresh"
                        onClicked: widgetState.refresh()
                    }
                }
            }
            MapSearchResults {
                objectName: "mapSearchPanel"
                visible: widgetState.searchText !== ""
                x: 8
                y: 8
                width: mapArea.width - 16
                maximumHeight: mapArea.height - 16
                model: widgetState.results
                onChosen: key => {
                    searchController.clearSearch()
                    FocusUtil.dismissKeyboard(root)
                    widgetState.resultTapped(key)
                }
            }
        }
    }
}
