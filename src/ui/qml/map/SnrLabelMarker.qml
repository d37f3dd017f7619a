import QtQuick
import Quorvane.Ui

// A small blue chip with an SNR text on a map (the middle of a path segment, say).
MapMarker {
    id: root

    property string text: ""
    // Insets around the chip.
    property real padding: 0

    signal tapped()

    objectName: "snrMarker"
    width: MapMarkerUtil.snrMarkerWidth(text) + 2 * padding
    height: 24 + 2 * padding

    DisableSystemFontScale {
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding
        height: root.height - 2 * root.padding

        Rectangle {
            y: 2
            width: parent.width
            height: parent.height
            radius: 4
            color: "#33000000"
        }
        Rectangle {
            objectName: "snrChip"
            width: parent.width
            height: parent.height
            radius: 4
            color: "#2196F3"

            Text {
                objectName: "snrChipText"
                anchors.centerIn: parent
                text: root.text
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 12
                font.bold: true
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: root.tapped()
        }
    }
}
