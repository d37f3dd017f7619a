pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Connects to a radio on the network by host and port, or by an entry of the connection history.
Page {
    id: page

    objectName: "connectTcpScreen"

    ConnectTcpScreenState {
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
                title: screenState.title
            }
            ProgressActionButtonWidget {
                objectName: "connectButton"
                busy: screenState.isConnecting
                onPressAction: screenState.connectPressed()

                AppIcon {
                    anchors.centerIn: parent
                    visible: !screenState.isConnecting
                    name: "check"
                }
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Flickable {
            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 16
            clip: true

            ColumnLayout {
                id: column

                width: parent.width
                spacing: 12

                InfoBannerWidget {
                    objectName: "tcpBanner"
                    Layout.fillWidth: true
                    text: screenState.bannerText
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.bottomMargin: -12
                    text: "IP Address"
                    font.pixelSize: 12
                    opacity: 0.7
                }
                TextField {
                    id: hostField

                    objectName: "hostField"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    text: screenState.host
                    onTextEdited: screenState.host = text
                    onAccepted: portField.forceActiveFocus()
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.bottomMargin: -12
                    text: "Port"
                    font.pixelSize: 12
                    opacity: 0.7
                }
                TextField {
                    id: portField

                    objectName: "portField"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    inputMethodHints: Qt.ImhDigitsOnly
                    text: screenState.port
                    onTextEdited: screenState.port = text
                    onAccepted: FocusUtil.dismissKeyboard(portField)
                }
                ListViewHeaderWidget {
                    objectName: "historyHeader"
                    Layout.fillWidth: true
                    visible: screenState.connectionHistory.length > 0
                    title: "Connection History"
                }
                Repeater {
                    model: screenState.connectionHistory

                    delegate: SettingsListItem {
                        id: card

                        required property var modelData
                        required property int index

                        objectName: "historyCard"
                        Layout.fillWidth: true
                        Layout.leftMargin: 12
                        Layout.rightMargin: 12
                        iconName: "wifi"
                        title: modelData.name
                        subtitle: modelData.address
                        trailingItem: CustomPopupMenu {
                            objectName: "historyMenu"
                            iconColour: card.palette.windowText
                            items: [
                                TextMenuItem {
                                    title: "Remove"
                                    onTapped: screenState.removePressed(card.index)
                                }
                            ]
                        }
                        onActivated: screenState.historyEntryTapped(index)
                    }
                }
            }
        }
    }
}
