import QtQuick
import Quorvane.Ui

// A bare map for the marker, cluster and gesture tests: one probe marker and a cluster layer whose
// markers stand `spacing` degrees of longitude apart.
Item {
    id: root

    property alias map: map
    property string name: "R1"
    property string trailingText: ""
    property bool showLabel: false
    property int markerCount: 0
    property real spacing: 0
    property bool clustering: true
    property int taps: 0
    property string snrText: "10.0dB"

    width: 420
    height: 700

    MapView {
        id: map

        objectName: "fixtureMap"
        anchors.fill: parent
        Component.onCompleted: moveTo(-41.28, 174.77, 15)

        ContactMapMarker {
            objectName: "probeMarker"
            map: map
            name: root.name
            trailingText: root.trailingText
            showLabel: root.showLabel
            latitude: -41.285
            longitude: 174.765
        }
        SnrLabelMarker {
            objectName: "probeSnr"
            map: map
            text: root.snrText
            latitude: -41.275
            longitude: 174.775
        }
        Text {
            objectName: "regularSnrText"
            visible: false
            text: root.snrText
            font.pixelSize: 12
        }
        CustomMarkerClusterLayerWidget {
            objectName: "clusterLayer"
            anchors.fill: parent
            map: map
            clusteringEnabled: root.clustering

            Repeater {
                model: root.markerCount

                delegate: ContactMapMarker {
                    required property int index

                    objectName: "clusteredMarker"
                    name: "N" + index
                    latitude: -41.28
                    longitude: 174.77 + root.spacing * index
                    onTapped: root.taps++
                }
            }
        }
    }
}
