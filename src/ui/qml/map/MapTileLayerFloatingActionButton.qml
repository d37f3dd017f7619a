import QtQuick
import QtQuick.Controls.Material
import Quorvane.Ui

// The small round layer button: a menu of the built-in layers with the current one ticked. Choosing
// an entry, the ticked one too, hands it to `changed`; the owner keeps the choice.
Rectangle {
    id: root

    property var currentLayer: MapConstants.defaultLayer
    readonly property var layers: MapConstants.allTileLayers

    signal changed(var layer)

    objectName: "tileLayerButton"
    width: 40
    height: 40
    radius: 20
    color: AppColours.accentFill

    // A soft shadow, as the other floating buttons have.
    Rectangle {
        z: -1
        y: 2
        width: parent.width
        height: parent.height
        radius: parent.radius
        color: "#40000000"
    }

    FilterPopupMenu {
        objectName: "tileLayerMenu"
        anchors.centerIn: parent
        width: 40
        height: 40
        iconName: "layers"
        iconColour: "white"
        items: [
            FilterPopupMenuCheckboxItem {
                round: true
                label: root.layers[0].name
                checked: root.currentLayer.name === label
                onTapped: root.changed(root.layers[0])
            },
            FilterPopupMenuCheckboxItem {
                round: true
                label: root.layers[1].name
                checked: root.currentLayer.name === label
                onTapped: root.changed(root.layers[1])
            },
            FilterPopupMenuCheckboxItem {
                round: true
                label: root.layers[2].name
                checked: root.currentLayer.name === label
                onTapped: root.changed(root.layers[2])
            },
            FilterPopupMenuCheckboxItem {
                round: true
                label: root.layers[3].name
                checked: root.currentLayer.name === label
                onTapped: root.changed(root.layers[3])
            }
        ]
    }
}
