import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A card holding an information sign and a wrapped text.
Frame {
    id: root

    property string text: ""

    RowLayout {
        anchors.fill: parent
        spacing: 10

        // A drawing: the fonts have no circled-i glyph.
        AppIcon {
            Layout.alignment: Qt.AlignTop
            name: "info"
            size: 20
            color: root.palette.windowText
        }
        Label {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
