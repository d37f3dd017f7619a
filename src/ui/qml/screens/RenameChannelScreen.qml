import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Renames a channel on the radio and in the database.
Page {
    id: page

    property alias channel: screenState.channel

    function save() {
        FocusUtil.dismissKeyboard(page)
        screenState.savePressed()
    }

    objectName: "renameChannelScreen"

    RenameChannelScreenState {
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
                clip: true
                title: "Rename Channel"
                subtitle: screenState.originalName
            }
            ProgressActionButtonWidget {
                objectName: "saveButton"
                busy: screenState.isSaving
                onPressAction: page.save()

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
                text: "Channel Name"
                font.pixelSize: 12
                opacity: 0.7
            }
            TextField {
                id: nameField

                objectName: "channelNameField"
                Layout.fillWidth: true
                rightPadding: clearButton.width + 8
                CharacterLimit {
                    id: nameLimit

                    maximum: screenState.maxNameLength
                }
                text: screenState.name
                onTextEdited: screenState.name = text
                onAccepted: FocusUtil.dismissKeyboard(nameField)

                ToolButton {
                    id: clearButton

                    objectName: "clearButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                    visible: nameField.text !== ""
                    onClicked: screenState.name = ""

                    AppIcon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 18
                        color: nameField.palette.windowText
                    }
                }
            }
            Label {
                objectName: "channelNameCounter"
                Layout.alignment: Qt.AlignRight
                text: nameLimit.count(nameField.text) + "/" + screenState.maxNameLength
                font.pixelSize: 12
                opacity: 0.7
            }
        }
    }
}
