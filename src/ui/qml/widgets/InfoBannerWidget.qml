import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// A full-width strip for a lasting hint, or with busy set, an operation that runs.
Rectangle {
    id: root

    property string text: ""
    property bool busy: false
    // The information sign unless another AppIcon is named: a line icon as on every other screen.
    property string iconName: "info"
    property color colour: "#2196f3"

    implicitHeight: row.implicitHeight + 16
    color: colour

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 12

        BusyIndicator {
            objectName: "bannerSpinner"
            // The style's padding would leave a small spinner only a few pixels.
            padding: 0
            visible: root.busy
            running: root.busy
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            // The Material spinner draws in the accent, which is lost on the strip's blue.
            Material.accent: "white"
        }
        AppIcon {
            visible: !root.busy && root.iconName !== ""
            name: root.iconName
            size: 20
            color: "white"
        }
        Text {
            Layout.fillWidth: true
            text: root.text
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
    }
}
