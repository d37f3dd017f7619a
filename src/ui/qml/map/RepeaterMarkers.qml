pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Ui

// The repeater markers of the map tools, labelled; a tap reports the row.
Repeater {
    id: root

    required property MapView map

    signal markerTapped(int index)

    delegate: ContactMapMarker {
        required property int index
        required property string key
        required property int type
        required latitude
        required longitude
        required name

        objectName: "repeaterMarker"
        map: root.map
        contactType: type
        showLabel: true
        onTapped: root.markerTapped(index)
    }
}
