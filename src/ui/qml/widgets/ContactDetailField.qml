import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A read-only field of the contact screen: icon, floating label, text and its buttons at the end.
Item {
    id: root

    property string label: ""
    property string text: ""
    property string iconName: ""
    default property alias actions: actionRow.data

    implicitHeight: Math.max(56, row.implicitHeight + 16)

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: "transparent"
        border.color: Qt.rgba(0, 0, 0, 0.25)
    }
    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 4
        spacing: 12

        AppIcon {
            visible: root.iconName !== ""
            name: root.iconName
            color: root.palette.windowText
            size: 22
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: root.label
                textFormat: Text.PlainText
                font.pixelSize: 12
                opacity: 0.7
                elide: Text.ElideRight
            }
            Label {
                objectName: "fieldText"
                Layout.fillWidth: true
                text: root.text
                textFormat: Text.PlainText
                font.pixelSize: 15
                wrapMode: Text.WrapAnywhere
            }
        }
        RowLayout {
            id: actionRow

            spacing: 0
        }
    }
}
