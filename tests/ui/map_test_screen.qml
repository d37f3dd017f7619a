pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A map screen for the window tests: nodes with labels, a cluster, a dashed path with its SNR chip,
// and a signal bar, over the tiles of the chosen layer.
Page {
    id: page

    property var tileLayer: MapConstants.defaultLayer
    property int tappedMarkers: 0
    property string lastTapped: ""

    objectName: "mapTestScreen"

    readonly property var hilltop: ({latitude: -41.2790, longitude: 174.7680})
    readonly property var harbour: ({latitude: -41.2880, longitude: 174.7790})

    header: ToolBar {
        RowLayout {
            anchors.fill: parent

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
                title: "Neighbours"
                subtitle: "3 repeaters in range"
            }
            SnrSignalBar {
                objectName: "headerSignalBar"
                snr: 10
                showLabel: true
                labelColour: "white"
            }
        }
    }

    MapView {
        id: map

        objectName: "testMap"
        anchors.fill: parent
        minZoom: 1
        maxZoom: 22
        tileLayer: page.tileLayer
        Component.onCompleted: moveTo(-41.2835, 174.7735, 14.6)
        polylines: [{
            points: [page.hilltop, page.harbour],
            color: "#2196F3",
            width: 4,
            borderWidth: 1.5,
            dashed: true
        }]

        CustomMarkerClusterLayerWidget {
            id: clusterLayer

            objectName: "clusterLayer"
            anchors.fill: parent
            map: map
            clusteringEnabled: true

            ContactMapMarker {
                name: "Hilltop Repeater"
                contactType: 2
                showLabel: true
                trailingText: "2h"
                latitude: page.hilltop.latitude
                longitude: page.hilltop.longitude
                onTapped: { page.tappedMarkers++; page.lastTapped = name }
            }
            ContactMapMarker {
                name: "Harbour 🌊 Lounge"
                contactType: 3
                showLabel: true
                latitude: page.harbour.latitude
                longitude: page.harbour.longitude
                onTapped: { page.tappedMarkers++; page.lastTapped = name }
            }
            Repeater {
                model: ["Kea", "Tui", "Weka", "Ruru"]

                delegate: ContactMapMarker {
                    required property string modelData

                    name: modelData
                    contactType: 1
                    latitude: -41.2760
                    longitude: 174.7830
                    onTapped: { page.tappedMarkers++; page.lastTapped = name }
                }
            }
        }
        SnrLabelMarker {
            objectName: "pathSnr"
            map: map
            text: "7.25dB"
            latitude: (page.hilltop.latitude + page.harbour.latitude) / 2
            longitude: (page.hilltop.longitude + page.harbour.longitude) / 2
        }
        AttributionOverlay {
            attributionText: page.tileLayer.attributionText
            attributionUrl: page.tileLayer.attributionUrl
        }
        MapTileLayerFloatingActionButton {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 16
            currentLayer: page.tileLayer
            onChanged: layer => page.tileLayer = layer
        }
    }
}
