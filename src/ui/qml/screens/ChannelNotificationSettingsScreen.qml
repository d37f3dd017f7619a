pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Which of one channel's received messages notify; nothing is stored until the check mark.
Page {
    id: page

    property alias channelSecretHex: screenState.channelSecretHex
    property alias channelName: screenState.channelName
    property alias choice: screenState.choice
    readonly property ChannelNotificationSettingsScreenState state: screenState

    objectName: "channelNotificationSettingsScreen"

    ChannelNotificationSettingsScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: "Channel Notifications"
        subtitle: screenState.channelName

        ProgressActionButtonWidget {
            objectName: "saveButton"
            onPressAction: screenState.savePressed()

            AppIcon {
                anchors.centerIn: parent
                name: "check"
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: options.implicitHeight + 16
        clip: true

        ColumnLayout {
            id: options

            x: 8
            y: 8
            width: parent.width - 16
            spacing: 4

            Repeater {
                model: [
                    { title: "All Messages", subtitle: "A notification will show for all received messages." },
                    { title: "Mentions Only", subtitle: "A notification will show if someone mentions you." },
                    { title: "None", subtitle: "Notifications will not be shown." }
                ]

                delegate: ItemDelegate {
                    id: option

                    required property var modelData
                    required property int index
                    readonly property bool selected: screenState.choice === index

                    objectName: "notificationOption"
                    Layout.fillWidth: true
                    onClicked: screenState.choice = option.index

                    contentItem: RowLayout {
                        spacing: 12

                        RadioButton {
                            objectName: "notificationRadio"
                            checked: option.selected
                            onClicked: screenState.choice = option.index
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            Label {
                                objectName: "notificationTitle"
                                Layout.fillWidth: true
                                text: option.modelData.title
                                font.pixelSize: 16
                                wrapMode: Text.Wrap
                            }
                            Label {
                                Layout.fillWidth: true
                                text: option.modelData.subtitle
                                font.pixelSize: 13
                                opacity: 0.75
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                }
            }
        }
    }
}
