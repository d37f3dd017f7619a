import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The title of an option over its wrapped explanation.
ColumnLayout {
    id: root

    property string title: ""
    property string subtitle: ""

    Layout.fillWidth: true
    spacing: 2

    Label {
        objectName: "optionTitle"
        Layout.fillWidth: true
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 16
        wrapMode: Text.Wrap
    }
    Label {
        objectName: "optionSubtitle"
        Layout.fillWidth: true
        visible: root.subtitle !== ""
        text: root.subtitle
        textFormat: Text.PlainText
        font.pixelSize: 13
        opacity: 0.75
        wrapMode: Text.Wrap
    }
}
