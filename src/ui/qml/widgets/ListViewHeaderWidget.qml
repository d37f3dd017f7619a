import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A section heading above a list.
Item {
    id: root

    property string title: ""
    property string subtitle: ""
    property color subtitleColour: palette.windowText
    property real margin: 12

    implicitHeight: column.implicitHeight + 2 * margin

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: root.margin
        spacing: 2

        Label {
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            font.pixelSize: 16
            wrapMode: Text.Wrap
        }
        Label {
            Layout.fillWidth: true
            visible: root.subtitle !== ""
            text: root.subtitle
            textFormat: Text.PlainText
            color: root.subtitleColour
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
    }
}
