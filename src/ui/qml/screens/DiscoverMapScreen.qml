import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The heard-nodes map centred on a node, opened from its details.
Page {
    id: page

    property var initialCentre
    property real initialZoom: -1

    objectName: "discoverMapScreen"

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 4

            ToolButton {
                objectName: "backButton"
                onClicked: NavigationHost.goBack()

                AppIcon {
                    anchors.centerIn: parent
                    name: "back"
                }
            }
            AppBarTitle {
                Layout.fillWidth: true
                title: "Discover Map"
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        DiscoverMapWidget {
            anchors.fill: parent
            initialCentre: page.initialCentre
            initialZoom: page.initialZoom
        }
    }
}
