import QtQuick
import Quorvane.Ui

// The counted disc of a marker cluster: green under 10, yellow under 100, orange from 100.
MapMarker {
    id: root

    property int count: 0
    property CustomMarkerClusterLayerWidget clusterLayer: null
    property int clusterIndex: -1

    objectName: "clusterBadge"
    width: 40
    height: 40

    Rectangle {
        y: 2
        width: 40
        height: 40
        radius: 20
        color: "#33000000"
    }
    Rectangle {
        objectName: "clusterDisc"
        width: 40
        height: 40
        radius: 20
        color: root.count < 10 ? "#D24CAF50" : root.count < 100 ? "#D2FFEB3B" : "#D2FF9800"

        Text {
            objectName: "clusterCount"
            anchors.centerIn: parent
            text: root.count
            color: "black"
            font.bold: true
            font.pixelSize: 14
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: if (root.clusterLayer) root.clusterLayer.tapCluster(root.clusterIndex)
    }
}
