import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// The code that turns developer mode on; only the button submits it.
Page {
    id: page

    readonly property DeveloperModePasswordScreenState state: screenState

    objectName: "developerModePasswordScreen"

    DeveloperModePasswordScreenState {
        id: screenState

        onKeyboardDismissRequested: FocusUtil.dismissKeyboard(passwordField)
    }

    header: ScreenAppBar {
        title: "Developer Mode"
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Flickable {
            id: flick

            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, column.implicitHeight + 48)
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column

                anchors.centerIn: parent
                width: Math.min(flick.width - 48, 320)
                spacing: 12

                AppIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "lock"
                    size: 72
                    color: page.palette.windowText
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Authentication Required"
                    font.bold: true
                    font.pixelSize: 20
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Please log in to enable developer mode."
                    opacity: 0.8
                }
                FieldLabel {
                    Layout.topMargin: 8
                    text: "Password"
                }
                TextField {
                    id: passwordField

                    objectName: "developerPasswordField"
                    Layout.fillWidth: true
                    placeholderText: "Password"
                    leftPadding: 44
                    echoMode: TextInput.Password
                    passwordCharacter: "•"
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                    EnterKey.type: Qt.EnterKeyDone
                    text: screenState.password
                    onTextEdited: screenState.password = text
                    // Submitting from the keyboard only takes the focus away: the button enables.
                    onAccepted: FocusUtil.dismissKeyboard(passwordField)

                    // Filled: a tinted box with the field's line under it.
                    background: Rectangle {
                        implicitHeight: 52
                        radius: 4
                        color: Qt.rgba(0.5, 0.5, 0.5, 0.12)

                        Rectangle {
                            anchors.left: parent.left
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            height: passwordField.activeFocus ? 2 : 1
                            color: passwordField.activeFocus ? passwordField.Material.accentColor : passwordField.palette.windowText
                        }
                    }
                    topPadding: 16
                    bottomPadding: 16

                    AppIcon {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                        name: "lock"
                        size: 20
                        color: passwordField.palette.windowText
                    }
                }
                ProgressButton {
                    objectName: "enableDeveloperModeButton"
                    Layout.fillWidth: true
                    label: "Enable Developer Mode"
                    textColor: "white"
                    onPressAction: screenState.enablePressed()
                }
            }
        }
    }
}
