pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Quorvane.Ui

// What the node maps share: a search bar over the tile map with the nodes, the filter and layer
// buttons (and a refresh button where the map has one), and the search results over the map while a
// search is typed. The owner gives the state and the filter entries, which end with this map's
// clusterEntry and lastHeardEntry.
Item {
    id: root

    required property NodeMapState nodeState
    property alias filterItems: filterMenu.items
    property bool showRefresh: false
    readonly property MapView map: map
    readonly property FilterPopupMenuCheckboxItem clusterEntry: FilterPopupMenuCheckboxItem {
        label: "Cluster Markers"; checked: root.nodeState.clustering
        onTapped: root.nodeState.toggleClustering()
    }
    readonly property FilterPopupMenuCheckboxItem lastHeardEntry: FilterPopupMenuCheckboxItem {
        label: "Show Last Heard"; checked: root.nodeState.showLastHeard
        onTapped: root.nodeState.chooseShowLastHeard()
    }

    signal refreshPressed()

    CustomSearchBarController {
        id: searchController
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CustomSearchBar {
            objectName: "mapSearchBar"
            Layout.fillWidth: true
            label: root.nodeState.searchLabel
            controller: searchController
            onSearch: text => root.nodeState.searchText = text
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
                tileLayer: root.nodeState.tileLayer
                // New Zealand until the first contact list places the camera.
                Component.onCompleted: moveTo(-41.383724, 172.350966, 5)
                onTapped: FocusUtil.dismissKeyboard(root)
                onLongPressed: (latitude, longitude) => root.nodeState.longPressed(latitude, longitude)

                CustomMarkerClusterLayerWidget {
                    objectName: "mapClusterLayer"
                    anchors.fill: parent
                    map: map
                    clusteringEnabled: root.nodeState.clustering

                    Repeater {
                        model: root.nodeState.markers

                        delegate: ContactMapMarker {
                            required property string key
                            required contactType
                            required latitude
                            required longitude
                            required trailingText
                            required name

                            map: map
                            showLabel: true
                            onTapped: root.nodeState.markerTapped(key)
                        }
                    }
                }
                AttributionOverlay {
                    attributionText: root.nodeState.tileLayer.attributionText
                    attributionUrl: root.nodeState.tileLayer.attributionUrl
                }
                MapButtonColumn {

                    MapFloatingButton {
                        FilterPopupMenu {
                            id: filterMenu

                            objectName: "mapFilterMenu"
                            anchors.centerIn: parent
                            width: 40
                            height: 40
                            iconName: "filter_list"
                            iconColour: "white"
                            badge: root.nodeState.isFiltered
                        }
                    }
                    MapTileLayerFloatingActionButton {
                        currentLayer: root.nodeState.tileLayer
                        onChanged: layer => root.nodeState.tileLayer = layer
                    }
                    MapFloatingButton {
                        objectName: "mapRefreshButton"
                        visible: root.showRefresh
                        iconName: "refresh"
                        onClicked: root.refreshPressed()
                    }
                }
            }
            MapSearchResults {
                objectName: "mapSearchPanel"
                visible: root.nodeState.searchText !== ""
                x: 8
                y: 8
                width: mapArea.width - 16
                maximumHeight: mapArea.height - 16
                model: root.nodeState.results
                onChosen: key => {
                    searchController.clearSearch()
                    FocusUtil.dismissKeyboard(root)
                    root.nodeState.resultTapped(key)
                }
            }
        }
    }
}
