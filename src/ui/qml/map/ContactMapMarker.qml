import QtQuick
import Quorvane.Ui

// A node on a map: its avatar on the position and, with showLabel, its name (and trailing text)
// on a chip below it.
MapMarker {
    id: root

    property string name: ""
    property int contactType: 1
    property bool showLabel: false
    property string trailingText: ""
    property color backgroundColour: "transparent"
    property bool hasBackgroundColour: false
    property string contactIconText: ""
    property color labelBackgroundColour: "#607E8C"
    property color labelTextColour: "white"
    property bool showContactInitials: true
    readonly property var geometry: MapMarkerUtil.contactMarkerGeometry(name, trailingText, showLabel)

    signal tapped()
    signal longPressed()

    objectName: "contactMarker"
    width: geometry.width
    height: geometry.height
    alignX: geometry.alignX
    alignY: geometry.alignY

    ContactAvatar {
        objectName: "markerAvatar"
        // Placed, not anchored: centring anchors snap to whole pixels, off the position by half of one.
        x: (root.width - width) / 2
        y: 0
        contactType: root.contactType
        name: root.name
        radius: 20
        initialsSize: 14
        elevation: 2
        showContactInitials: root.showContactInitials
        contactIconText: root.contactIconText
        backgroundColour: root.backgroundColour
        hasBackgroundColour: root.hasBackgroundColour
        onTapped: root.tapped()
        onLongPressed: root.longPressed()
    }
    DisableSystemFontScale {
        visible: root.showLabel
        y: 42
        width: root.width
        height: labelText.implicitHeight + 5

        Rectangle {
            y: 2
            width: parent.width
            height: parent.height
            radius: 4
            color: "#33000000"
        }
        Rectangle {
            objectName: "markerLabel"
            width: parent.width
            height: parent.height
            radius: 4
            color: root.labelBackgroundColour

            Text {
                id: labelText

                objectName: "markerLabelText"
                anchors.centerIn: parent
                text: root.geometry.label
                textFormat: Text.PlainText
                color: root.labelTextColour
                font.pixelSize: 11
                font.bold: true
                maximumLineCount: 1
            }
        }
    }
}
