pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Ui

// The heard-nodes map: the nodes whose adverts the radio reported, with a type filter kept in memory.
Item {
    id: root

    property var initialCentre
    property real initialZoom: -1
    readonly property DiscoverMapWidgetState mapState: widgetState
    readonly property FilterPopupMenuCheckboxItem allEntry: FilterPopupMenuCheckboxItem {
        round: true; label: "All"; checked: widgetState.filter === "all"
        onTapped: widgetState.setFilter("all")
    }
    readonly property FilterPopupMenuCheckboxItem usersEntry: FilterPopupMenuCheckboxItem {
        round: true; label: "Users"; checked: widgetState.filter === "chat"
        onTapped: widgetState.setFilter("chat")
    }
    readonly property FilterPopupMenuCheckboxItem repeatersEntry: FilterPopupMenuCheckboxItem {
        round: true; label: "Repeaters"; checked: widgetState.filter === "repeater"
        onTapped: widgetState.setFilter("repeater")
    }
    readonly property FilterPopupMenuCheckboxItem roomServersEntry: FilterPopupMenuCheckboxItem {
        round: true; label: "Room Servers"; checked: widgetState.filter === "room"
        onTapped: widgetState.setFilter("room")
    }

    objectName: "discoverMapWidget"

    DiscoverMapWidgetState {
        id: widgetState

        initialCentre: root.initialCentre
        initialZoom: root.initialZoom
        map: nodeMap.map
    }

    NodeMap {
        id: nodeMap

        anchors.fill: parent
        nodeState: widgetState
        filterItems: [root.allEntry, root.usersEntry,
            root.repeatersEntry, root.roomServersEntry, nodeMap.clusterEntry, nodeMap.lastHeardEntry]
    }
}
