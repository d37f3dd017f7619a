import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A channel as the QR code of its link and its secret as hex, so that others can join it.
Page {
    id: page

    property alias channel: screenState.channel
    property bool showContinueButton: false

    objectName: "shareChannelScreen"

    ShareChannelScreenState {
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
                title: "Share Channel"
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 48)
        clip: true

        ColumnLayout {
            id: column

            anchors.centerIn: parent
            width: Math.min(300, parent.width - 32)
            spacing: 12

            // Dark modules on white in either theme, as scanners expect.
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 270
                implicitHeight: 270
                radius: 8
                color: "white"

                CustomQrImageView {
                    objectName: "shareChannelQrCode"
                    anchors.centerIn: parent
                    width: 250
                    height: 250
                    data: screenState.link
                    color: "black"
                }
            }
            Label {
                objectName: "shareChannelName"
                Layout.fillWidth: true
                text: screenState.name
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.bold: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Label {
                Layout.fillWidth: true
                text: "Scan QR code to add channel.\nMenu \u2192 Add Channel \u2192 Scan QR Code"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                opacity: 0.8
            }
            // As wide as 16 digits, so the key breaks into two lines of 16 that read at a glance.
            ColumnLayout {
                Layout.fillWidth: false
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                spacing: 4

                Label {
                    Layout.fillWidth: true
                    text: "Secret Key"
                    font.pixelSize: 12
                    opacity: 0.7
                }
                TextArea {
                    id: secretField

                    objectName: "shareChannelSecret"
                    Layout.preferredWidth: Math.ceil(digits.advanceWidth("0".repeat(16))) + 1 + leftPadding + rightPadding
                    readOnly: true
                    topPadding: 0
                    rightPadding: copyButton.width + 4
                    wrapMode: TextEdit.WrapAnywhere
                    font.family: "monospace"
                    font.pixelSize: 16
                    text: screenState.secretHex

                    FontMetrics {
                        id: digits

                        font: secretField.font
                    }
                    ToolButton {
                        id: copyButton

                        objectName: "copySecretButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                        onClicked: screenState.copySecretPressed()

                        AppIcon {
                            anchors.centerIn: parent
                            name: "copy"
                            size: 20
                            color: secretField.palette.windowText
                        }
                    }
                }
            }
            ProgressButton {
                objectName: "continueToChannelButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                visible: page.showContinueButton
                label: "Continue to Channel"
                onPressAction: screenState.continuePressed()
            }
            Label {
                Layout.fillWidth: true
                text: "Anyone with the secret key can send and receive messages in this channel."
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 13
                opacity: 0.7
            }
        }
    }
}
