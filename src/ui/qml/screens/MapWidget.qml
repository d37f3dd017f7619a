pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Ui

// The contacts map: the contacts and the own radio, with the favourites among the filters and a
// refresh button.
Item {
    id: root

    property var initialCentre
    property real initialZoom: -1
    readonly property MapWidgetState mapState: widgetState
    readonly property FilterPopupMenuCheckboxItem allEntry: FilterPopupMenuCheckboxItem {
        round: true; label: "All"; checked: widgetState.hasFilter(widgetState.filter, "all")
        onTapped: widgetState.chooseFilter("all")
    }
    readonly property FilterPopupMenuCheckboxItem favouritesEntry: FilterPopupMenuCheckboxItem {
        round: true; label: "Favourites"; checked: widgetState.hasFilter(widgetState.filter, "favourite")
        onTapped: widgetState.chooseFilter("favourite")
    }
    readonly property FilterPopupMenuCheckboxItem usersEntry: FilterPopupMenuCheckboxItem {
        round: true; label: "Users"; checked: widgetState.hasFilter(widgetState.filter, "chat")
        onTapped: widgetState.chooseFilter("chat")
    }
    readonly property FilterPopupMenuCheckboxItem repeatersEntry: FilterPopupMenuCheckboxItem {
        round: true; label: "Repeaters"; checked: widgetState.hasFilter(widgetState.filter, "repeater")
        onTapped: widgetState.chooseFilter("repeater")
    }
    readonly property FilterPopupMenuCheckboxItem roomServersEntry: FilterPopupMenuCheckboxItem {
        round: true; label: "Room Servers"; checked: widgetState.hasFilter(widgetState.filter, "room")
        onTapped: widgetState.chooseFilter("room")
    }

    objectName: "mapWidget"

    MapWidgetState {
        id: widgetState

        initialCentre: root.initialCentre
        initialZoom: root.initialZoom
        map: nodeMap.map
    }

    NodeMap {
        id: nodeMap

        anchors.fill: parent
        nodeState: widgetState
        showRefresh: true
        onRefreshPressed: widgetState.refresh()
        filterItems: [root.allEntry, root.favouritesEntry,
            root.usersEntry, root.repeatersEntry, root.roomServersEntry, nodeMap.clusterEntry, nodeMap.lastHeardEntry]
    }
}
