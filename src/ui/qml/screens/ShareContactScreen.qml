import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A contact as the QR code of its contact link, for another installation to scan.
Page {
    id: page

    property alias type: screenState.type
    property alias name: screenState.name
    property alias publicKeyHex: screenState.publicKeyHex

    objectName: "shareContactScreen"

    ShareContactScreenState {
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
                Layout.fillHeight: true
                title: "Share Contact"
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Flickable {
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, column.implicitHeight + 48)
            clip: true

            ColumnLayout {
                id: column

                anchors.centerIn: parent
                width: 300
                spacing: 12

                ContactAvatar {
                    Layout.alignment: Qt.AlignHCenter
                    contactType: screenState.type
                    name: screenState.name
                    radius: 28
                    initialsSize: 18
                    elevation: 0
                    showContactInitials: true
                }
                Label {
                    objectName: "shareName"
                    Layout.fillWidth: true
                    text: screenState.name
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "shareShortKey"
                    Layout.fillWidth: true
                    text: screenState.shortKey
                    textFormat: Text.PlainText
                    font.family: "monospace"
                    opacity: 0.7
                    horizontalAlignment: Text.AlignHCenter
                }
                // Dark modules on white in either theme, as scanners expect.
                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 270
                    implicitHeight: 270
                    radius: 8
                    color: "white"

                    CustomQrImageView {
                        objectName: "shareQrCode"
                        anchors.centerIn: parent
                        width: 250
                        height: 250
                        data: screenState.link
                        color: "black"
                    }
                }
                Label {
                    Layout.fillWidth: true
                    text: "Scan QR code to add this contact.\nMenu \u2192 Add Contact \u2192 Scan QR Code"
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    opacity: 0.8
                }
            }
        }
    }
}
