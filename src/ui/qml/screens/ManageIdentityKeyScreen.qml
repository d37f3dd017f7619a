import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Moves the radio's private identity key out of and into the radio as hex text.
Page {
    id: page

    readonly property ManageIdentityKeyScreenState state: screenState

    objectName: "manageIdentityKeyScreen"

    ManageIdentityKeyScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: "Manage Identity Key"
        subtitle: screenState.subtitle
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Flickable {
            id: flick

            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column

                width: flick.width
                spacing: 16

                InfoBannerWidget {
                    Layout.fillWidth: true
                    iconName: "info"
                    text: "Companion firmware v1.7.0+ is required to import and export your identity key."
                }
                InfoTextWidget {
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.fillWidth: true
                    text: "WARNING: Your private identity key should be kept secret. It's used to encrypt and decrypt "
                          + "the messages you send and receive. If you have a new device, you can export your private "
                          + "key from this device and import it into the new device to keep your existing identity."
                }
                Label {
                    Layout.leftMargin: 16
                    Layout.bottomMargin: -12
                    text: "Private Key"
                    font.pixelSize: 12
                    opacity: 0.7
                }
                RowLayout {
                    Layout.leftMargin: 16
                    Layout.rightMargin: 8
                    Layout.fillWidth: true
                    spacing: 0

                    // Masked: one line of dots; shown: as many lines as the key needs.
                    TextField {
                        id: maskedField

                        objectName: "maskedKeyField"
                        Layout.fillWidth: true
                        visible: screenState.isKeyHidden
                        echoMode: TextInput.Password
                        passwordCharacter: "\u2022"
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                        text: screenState.keyText
                        onTextEdited: screenState.keyText = text
                    }
                    TextArea {
                        id: shownField

                        objectName: "shownKeyField"
                        Layout.fillWidth: true
                        visible: !screenState.isKeyHidden
                        wrapMode: TextEdit.WrapAnywhere
                        textFormat: TextEdit.PlainText
                        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhSensitiveData | Qt.ImhMultiLine
                        text: screenState.keyText
                        onTextChanged: if (text !== screenState.keyText) screenState.keyText = text
                    }
                    ToolButton {
                        objectName: "visibilityButton"
                        onClicked: screenState.isKeyHidden = !screenState.isKeyHidden

                        AppIcon {
                            anchors.centerIn: parent
                            name: screenState.isKeyHidden ? "visibility" : "visibility_off"
                            color: page.palette.windowText
                        }
                    }
                    ToolButton {
                        objectName: "copyKeyButton"
                        onClicked: screenState.copyPressed()

                        AppIcon {
                            anchors.centerIn: parent
                            name: "copy"
                            color: page.palette.windowText
                        }
                    }
                }
                Flow {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: flick.width - 32
                    spacing: 8

                    Button {
                        objectName: "exportKeyButton"
                        text: "Export Private Key"
                        onClicked: screenState.exportPressed()
                    }
                    Button {
                        objectName: "importKeyButton"
                        text: "Import Private Key"
                        onClicked: screenState.importPressed()
                    }
                }
            }
        }
    }
}
