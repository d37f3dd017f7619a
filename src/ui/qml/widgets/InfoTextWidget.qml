import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A card holding an information sign and a wrapped text.
Frame {
    id: root

    property string text: ""

    RowLayout {
        anchors.fill: parent
        spacing: 10

        Label {
            Layout.alignment: Qt.AlignTop
            text: "\u24D8"
            font.pixelSize: 18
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
