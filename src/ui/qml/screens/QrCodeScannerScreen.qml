import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtMultimedia
import Quorvane.Ui

// Reads one QR code from the camera or from a picked image and closes with it.
Page {
    id: page

    objectName: "qrCodeScannerScreen"

    QrCodeScannerScreenState {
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
                title: "Scan QR Code"
            }
            ProgressActionButtonWidget {
                objectName: "photoButton"
                busy: screenState.isPicking
                onPressAction: screenState.pickPhoto()

                AppIcon {
                    anchors.centerIn: parent
                    visible: !screenState.isPicking
                    name: "photo"
                }
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            color: "black"

            VideoOutput {
                id: output

                objectName: "cameraView"
                anchors.fill: parent
                visible: screenState.hasCamera
                fillMode: VideoOutput.PreserveAspectCrop
                Component.onCompleted: screenState.videoSink = output.videoSink
            }

            ColumnLayout {
                objectName: "noCameraView"
                anchors.centerIn: parent
                width: parent.width - 64
                visible: !screenState.hasCamera
                spacing: 12

                AppIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "no_camera"
                    size: 56
                    color: "#bdbdbd"
                }
                Label {
                    Layout.fillWidth: true
                    text: "No camera available"
                    color: "white"
                    font.pixelSize: 18
                    font.weight: Font.Medium
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Label {
                    Layout.fillWidth: true
                    text: "Use the photo button to read a QR code from a picture."
                    color: "#bdbdbd"
                    font.pixelSize: 14
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
