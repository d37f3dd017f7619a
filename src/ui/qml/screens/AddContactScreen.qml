import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Adds a contact by its type, name and public key, typed, pasted as a link or scanned.
Page {
    id: page

    objectName: "addContactScreen"

    AddContactScreenState {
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
                title: "Add Contact"
            }
            ProgressActionButtonWidget {
                objectName: "addButton"
                busy: screenState.isAdding
                onPressAction: {
                    FocusUtil.dismissKeyboard(page)
                    screenState.addPressed()
                }

                AppIcon {
                    anchors.centerIn: parent
                    visible: !screenState.isAdding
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
            contentHeight: column.implicitHeight + 24
            clip: true

            ColumnLayout {
                id: column

                x: 16
                y: 16
                width: parent.width - 32
                spacing: 12

                InfoTextWidget {
                    Layout.fillWidth: true
                    text: "If you know the public key of someone you want to contact, you can add them manually without waiting for them to advert."
                }
                FieldLabel {
                    text: "Contact Type"
                }
                ComboBox {
                    id: typeField

                    objectName: "typeField"
                    Layout.fillWidth: true
                    model: screenState.typeChoices
                    textRole: "label"
                    currentIndex: screenState.typeIndex
                    onActivated: index => screenState.typeIndex = index
                }
                FieldLabel {
                    text: "Name"
                }
                TextField {
                    id: nameField

                    objectName: "nameField"
                    Layout.fillWidth: true
                    text: screenState.name
                    onTextEdited: screenState.name = text
                    onAccepted: keyField.forceActiveFocus()
                }
                FieldLabel {
                    text: "Public Key (hex)"
                }
                // Wrapped, so the whole 64-digit key can be checked by eye.
                TextArea {
                    id: keyField

                    objectName: "publicKeyField"
                    Layout.fillWidth: true
                    font.family: "monospace"
                    wrapMode: TextEdit.WrapAnywhere
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    text: screenState.publicKey
                    onTextChanged: if (keyField.text !== screenState.publicKey) screenState.publicKey = keyField.text
                    Keys.onReturnPressed: FocusUtil.dismissKeyboard(keyField)
                    Keys.onEnterPressed: FocusUtil.dismissKeyboard(keyField)
                }
                SettingsListItem {
                    objectName: "importFromClipboard"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    iconName: "paste"
                    title: "Import from Clipboard Link"
                    onActivated: screenState.importPressed()
                }
                SettingsListItem {
                    objectName: "scanQrCode"
                    Layout.fillWidth: true
                    iconName: "camera"
                    title: "Scan a QR Code"
                    onActivated: screenState.scanPressed()
                }
            }
        }
    }

    component FieldLabel: Label {
        Layout.fillWidth: true
        Layout.bottomMargin: -8
        font.pixelSize: 12
        opacity: 0.7
    }
}
