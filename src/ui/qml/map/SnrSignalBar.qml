pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Ui

// One SNR as a three-level signal icon, optionally with its value under it; a tap explains it.
Item {
    id: root

    property real snr: 0
    property bool showLabel: false
    // Zero for the default sizes.
    property real iconSize: 0
    property real minWidth: 0
    property color labelColour: AppColours.dark ? "#bdbdbd" : "#616161"
    readonly property real shownIconSize: iconSize > 0 ? iconSize : 24
    readonly property string level: barState.level

    objectName: "snrSignalBar"
    implicitWidth: Math.max(minWidth > 0 ? minWidth : showLabel ? 50 : 30, column.implicitWidth)
    implicitHeight: column.implicitHeight + 8

    SnrSignalBarState {
        id: barState

        snr: root.snr
    }

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: area.pressed ? (AppColours.dark ? "#1fffffff" : "#1f000000") : "transparent"
    }

    Column {
        id: column

        anchors.centerIn: parent
        spacing: 2

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: root.shownIconSize
            height: root.shownIconSize

            // Three bars rising to the right; the grey full set lies under the level's own.
            Repeater {
                model: 3

                delegate: Item {
                    id: bar

                    required property int index
                    readonly property real unit: root.shownIconSize / 24
                    readonly property int litBars: root.level === "strong" ? 3 : root.level === "okay" ? 2 : 1

                    x: (3 + index * 7) * unit
                    y: (20 - (6 + index * 6)) * unit + 2 * unit
                    width: 4 * unit
                    height: (6 + index * 6) * unit

                    Rectangle {
                        anchors.fill: parent
                        radius: bar.unit
                        // The unlit bars: on the dark page a light grey would read as lit.
                        color: AppColours.dark ? "#5a5a5a" : "#E0E0E0"
                    }
                    Rectangle {
                        objectName: "snrLitBar"
                        anchors.fill: parent
                        radius: bar.unit
                        visible: bar.index < bar.litBars
                        color: root.level === "strong" ? "#4CAF50" : root.level === "okay" ? "#FF9800" : "#F44336"
                    }
                }
            }
        }
        Text {
            objectName: "snrLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.showLabel
            text: barState.label
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: root.labelColour
        }
    }

    MouseArea {
        id: area

        objectName: "snrSignalBarArea"
        anchors.fill: parent
        onClicked: barState.tap()
    }
}
