import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The one form that puts a channel on the radio; its caller sets what it shows and asks.
Page {
    id: page

    property alias name: screenState.name
    property alias channelSecretHex: screenState.channelSecretHex
    property bool showNameInput: false
    property bool showSecretInput: false
    property alias generateSecretKey: screenState.generateSecretKey
    property alias isHashtagChannel: screenState.isHashtagChannel
    property bool autoCreateChannel: false
    property bool readOnlyName: false
    property string icon: "add"
    // The bold line under the icon is the page's own title.
    property string subtitle: "Please enter a name for the channel."
    property string helpText: "After creating the channel, you will be able to share it, so others can join."
    property string buttonText: "Create Channel"
    property bool autoCreated: false

    function create() {
        FocusUtil.dismissKeyboard(page)
        screenState.createPressed()
    }

    objectName: "createChannelScreen"
    Component.onCompleted: screenState.setUp()

    CreateChannelScreenState {
        id: screenState
    }

    // The first drawn frame starts a create that the caller asked for.
    Connections {
        target: page.Window.window
        enabled: page.autoCreateChannel && !page.autoCreated
        function onFrameSwapped() {
            page.autoCreated = true
            page.create()
        }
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
                title: "Create Channel"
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
                width: Math.min(300, parent.width - 32)
                spacing: 12

                Rectangle {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 64
                    implicitHeight: 64
                    radius: 32
                    color: AppColours.slate

                    AppIcon {
                        objectName: "createChannelIcon"
                        anchors.centerIn: parent
                        name: page.icon
                        color: "white"
                        size: 32
                    }
                }
                Label {
                    objectName: "createChannelTitle"
                    Layout.fillWidth: true
                    text: page.title
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "createChannelSubtitle"
                    Layout.fillWidth: true
                    text: page.subtitle
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    opacity: 0.8
                }
                FieldLabel {
                    visible: page.showNameInput
                    text: "Channel Name"
                }
                TextField {
                    id: nameField

                    objectName: "channelNameField"
                    Layout.fillWidth: true
                    visible: page.showNameInput
                    readOnly: page.readOnlyName
                    CharacterLimit {
                        maximum: screenState.maxNameLength
                    }
                    inputMethodHints: page.isHashtagChannel ? Qt.ImhLowercaseOnly | Qt.ImhNoPredictiveText : Qt.ImhNone
                    text: screenState.name
                    onTextEdited: {
                        const kept = page.isHashtagChannel ? screenState.filterHashtagInput(text) : text
                        if (kept !== text)
                            text = kept
                        screenState.name = kept
                    }
                    onAccepted: FocusUtil.dismissKeyboard(nameField)
                }
                FieldLabel {
                    visible: page.showSecretInput
                    text: "Secret Key (hex)"
                }
                TextField {
                    id: secretField

                    objectName: "channelSecretField"
                    Layout.fillWidth: true
                    visible: page.showSecretInput
                    readOnly: page.isHashtagChannel
                    font.family: "monospace"
                    // All 32 digits of a key on one line of the column, so none scrolls out of sight.
                    font.pixelSize: 14
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    text: screenState.secretText
                    onTextEdited: screenState.secretText = text
                    onAccepted: FocusUtil.dismissKeyboard(secretField)
                }
                ProgressButton {
                    objectName: "createChannelButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    label: page.buttonText
                    busy: screenState.isLoading
                    onPressAction: page.create()
                }
                Label {
                    objectName: "createChannelHelp"
                    Layout.fillWidth: true
                    text: page.helpText
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    opacity: 0.7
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
