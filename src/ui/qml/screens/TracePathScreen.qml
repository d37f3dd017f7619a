import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A trace along hop bytes that the user writes or picks, with every link's SNR of the round trip.
Page {
    id: page

    objectName: "tracePathScreen"

    header: ScreenAppBar {
        title: "Trace Path"
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        InfoBannerWidget {
            Layout.fillWidth: true
            text: "Select repeaters to trace. You must be able to hear the last repeater directly."
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
