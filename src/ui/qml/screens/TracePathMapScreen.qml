import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A trace along repeaters tapped on a map, every traversed segment drawn with its SNR.
Page {
    id: page

    objectName: "tracePathMapScreen"

    header: ScreenAppBar {
        title: "Trace Path"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        InfoBannerWidget {
            Layout.fillWidth: true
            text: "Tap repeaters to set a path. You must be able to hear the last repeater directly."
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
