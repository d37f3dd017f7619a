pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// Sets a remote node's admin or guest password; nothing is fetched and nothing is kept here.
Page {
    id: page

    property alias publicKeyHex: screenState.publicKeyHex
    property alias admin: screenState.admin
    property string explanation: ""
    readonly property ChangePasswordScreenState state: screenState

    objectName: "changePasswordScreen"

    ChangePasswordScreenState {
        id: screenState

        onKeyboardDismissRequested: FocusUtil.dismissKeyboard(page)
    }

    header: ScreenAppBar {
        title: "Change Password"
        subtitle: screenState.subtitle

        ProgressActionButtonWidget {
            objectName: "saveButton"
            busy: screenState.isSaving
            // The Material spinner draws in the accent colour, which must stand out on the bar.
            Material.accent: "white"
            onClicked: if (busy) FocusUtil.dismissKeyboard(page)
            onPressAction: screenState.savePressed()

            AppIcon {
                anchors.centerIn: parent
                visible: !screenState.isSaving
                name: "check"
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Flickable {
            id: flick

            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column

                x: 16
                y: 16
                width: flick.width - 32
                spacing: 12

                InfoTextWidget {
                    objectName: "explanationText"
                    Layout.fillWidth: true
                    text: page.explanation
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        Layout.fillWidth: true
                        text: screenState.fieldLabel
                        font.pixelSize: 12
                        opacity: 0.7
                    }
                    TextField {
                        id: passwordField

                        objectName: "passwordField"
                        Layout.fillWidth: true
                        placeholderText: screenState.fieldLabel
                        leftPadding: 44
                        rightPadding: 44
                        echoMode: screenState.hidePassword ? TextInput.Password : TextInput.Normal
                        passwordCharacter: "•"
                        text: screenState.password
                        onTextEdited: screenState.password = text
                        onAccepted: FocusUtil.dismissKeyboard(passwordField)

                        CharacterLimit {
                            id: passwordLimit

                            maximum: screenState.maxLength
                        }

                        AppIcon {
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                            name: "lock"
                            size: 20
                            color: passwordField.palette.windowText
                        }
                        ToolButton {
                            objectName: "showPasswordButton"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                            onClicked: screenState.hidePassword = !screenState.hidePassword

                            AppIcon {
                                anchors.centerIn: parent
                                name: screenState.hidePassword ? "visibility" : "visibility_off"
                                size: 20
                                color: passwordField.palette.windowText
                            }
                        }
                    }
                    Label {
                        objectName: "passwordCounter"
                        Layout.alignment: Qt.AlignRight
                        text: passwordLimit.count(passwordField.text) + "/" + screenState.maxLength
                        font.pixelSize: 12
                        opacity: 0.7
                    }
                }
            }
        }
    }
}
