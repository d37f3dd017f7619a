pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Scans for Bluetooth LE radios and connects to the one tapped; the menu leads to TCP.
Page {
    id: page

    objectName: "connectScreen"

    ConnectScreenState {
        id: screenState
    }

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
                title: "Quorvane"
                subtitle: screenState.subtitle
            }
            CustomPopupMenu {
                objectName: "connectMenu"
                items: [
                    TextMenuItem {
                        iconName: "wifi"
                        title: "Connect via WiFi (Experimental)"
                        onTapped: screenState.connectViaTcpPressed()
                    }
                ]
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        EmptyStateActionWidget {
            objectName: "connectEmptyState"
            anchors.fill: parent
            visible: screenState.body !== ConnectScreenState.Body.devices
            title: screenState.bodyTitle
            message: screenState.bodyMessage
            iconName: screenState.bodyIcon
            iconBoxColour: screenState.bodyIconColour
            actionLabel: screenState.bodyActionLabel
            hasAction: screenState.bodyActionLabel !== ""
            onAction: {
                if (screenState.body === ConnectScreenState.Body.waiting)
                    screenState.cancelPressed()
                else
                    screenState.refreshPressed()
            }
        }
        ColumnLayout {
            anchors.fill: parent
            visible: screenState.body === ConnectScreenState.Body.devices
            spacing: 0

            InfoBannerWidget {
                objectName: "connectInfoBanner"
                Layout.fillWidth: true
                visible: screenState.infoMessage !== ""
                text: screenState.infoMessage
            }
            ListView {
                objectName: "deviceList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                topMargin: 8
                bottomMargin: 88
                spacing: 8
                model: screenState.scanResults

                delegate: SettingsListItem {
                    required property var modelData
                    required property int index

                    objectName: "deviceCard"
                    x: 12
                    width: ListView.view.width - 24
                    iconName: "bluetooth"
                    title: modelData.name
                    subtitle: "Tap to connect"
                    onActivated: screenState.deviceTapped(index)
                }
            }
        }
    }

    FloatingActionButton {
        objectName: "refreshButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        visible: screenState.showRefreshButton
        onClicked: screenState.refreshPressed()

        AppIcon {
            anchors.centerIn: parent
            name: "refresh"
        }
    }
}
