import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The contacts map centred on a position, opened from a contact's details.
Page {
    id: page

    property var initialCentre
    property real initialZoom: -1

    objectName: "mapScreen"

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
                title: "Map"
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        MapWidget {
            anchors.fill: parent
            initialCentre: page.initialCentre
            initialZoom: page.initialZoom
        }
    }
}
