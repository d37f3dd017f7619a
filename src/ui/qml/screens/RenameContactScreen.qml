import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Gives a contact a local name; the radio keeps its advert name.
Page {
    id: page

    property alias publicKeyHex: screenState.publicKeyHex
    property alias originalName: screenState.originalName
    property alias customName: screenState.customName

    objectName: "renameContactScreen"

    RenameContactScreenState {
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
                title: "Rename Contact"
            }
            ProgressActionButtonWidget {
                objectName: "saveButton"
                busy: screenState.isSaving
                onPressAction: {
                    FocusUtil.dismissKeyboard(page)
                    screenState.savePressed()
                }

                AppIcon {
                    anchors.centerIn: parent
                    visible: !screenState.isSaving
                    name: "check"
                }
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 4

            Label {
                Layout.fillWidth: true
                text: "Original Name"
                font.pixelSize: 12
                opacity: 0.7
            }
            TextField {
                objectName: "originalNameField"
                Layout.fillWidth: true
                readOnly: true
                text: screenState.originalName
            }
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 12
                text: "Custom Name"
                font.pixelSize: 12
                opacity: 0.7
            }
            TextField {
                id: customField

                objectName: "customNameField"
                Layout.fillWidth: true
                rightPadding: clearButton.width + 8
                CharacterLimit {
                    id: nameLimit

                    maximum: screenState.maxNameLength
                }
                text: screenState.customName
                onTextEdited: screenState.customName = text
                onAccepted: FocusUtil.dismissKeyboard(customField)

                ToolButton {
                    id: clearButton

                    objectName: "clearButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                    visible: customField.text !== ""
                    onClicked: screenState.customName = ""

                    AppIcon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 18
                        color: customField.palette.windowText
                    }
                }
            }
            Label {
                objectName: "customNameCounter"
                Layout.alignment: Qt.AlignRight
                text: nameLimit.count(customField.text) + "/" + screenState.maxNameLength
                font.pixelSize: 12
                opacity: 0.7
            }
        }
    }
}
