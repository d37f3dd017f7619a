pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// The centred state of an empty list, a missing connection or a failed load.
Flickable {
    id: root

    property string title: ""
    property string message: ""
    property string actionLabel: ""
    property bool hasAction: false
    property string iconText: "\u2139"
    // An AppIcon in place of the text glyph when set.
    property string iconName: ""
    property color iconBoxColour: "#9e9e9e"

    signal action()

    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight + 48)
    clip: true

    ColumnLayout {
        id: column

        anchors.centerIn: parent
        width: Math.min(root.width - 48, 420)
        spacing: 8

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 64
            height: 64
            radius: 16
            color: root.iconBoxColour

            Text {
                visible: root.iconName === ""
                anchors.centerIn: parent
                text: root.iconText
                color: "white"
                font.pixelSize: 32
            }
            AppIcon {
                objectName: "emptyStateIcon"
                visible: root.iconName !== ""
                anchors.centerIn: parent
                name: root.iconName
                color: "white"
                size: 32
            }
        }
        Label {
            objectName: "emptyStateTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 18
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "emptyStateMessage"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            opacity: 0.8
        }
        Item {
            visible: root.hasAction
            Layout.preferredHeight: 12
        }
        // Made only for a state that has an action: most have none.
        ComponentHost {
            Layout.alignment: Qt.AlignHCenter
            active: root.hasAction && root.actionLabel !== ""
            component: Button {
                id: emptyStateButton

                objectName: "emptyStateButton"
                text: root.actionLabel
                // White on dark slate, whatever the theme's accent, shaped as the other raised buttons.
                Material.foreground: "white"
                implicitHeight: 44
                topInset: 0
                bottomInset: 0
                leftPadding: 24
                rightPadding: 24
                onClicked: root.action()

                background: Rectangle {
                    radius: 8
                    color: emptyStateButton.down ? AppColours.slatePressed : AppColours.slate
                }
            }
        }
    }
}
