import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The ways to create or join a channel, each opening the create form with its own options.
Page {
    id: page

    objectName: "addChannelScreen"

    AddChannelScreenState {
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
                title: "Add Channel"
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: column

            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8

            InfoTextWidget {
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                text: "Channels allow for secure, mesh wide, group conversations. They are secured with a secret encryption key. You must know the key to send and receive messages in a channel."
            }
            SettingsListItem {
                objectName: "createPrivateChannel"
                Layout.fillWidth: true
                iconName: "add"
                title: "Create a Private Channel"
                subtitle: "Secured with a secret key."
                onActivated: screenState.entryPressed(AddChannelScreenState.Entry.createPrivate)
            }
            SettingsListItem {
                objectName: "joinPrivateChannel"
                Layout.fillWidth: true
                iconName: "lock"
                title: "Join a Private Channel"
                subtitle: "Manually enter a secret key."
                onActivated: screenState.entryPressed(AddChannelScreenState.Entry.joinPrivate)
            }
            SettingsListItem {
                objectName: "joinPublicChannel"
                Layout.fillWidth: true
                iconName: "public"
                title: "Join the Public Channel"
                subtitle: "Anyone can join this channel."
                onActivated: screenState.entryPressed(AddChannelScreenState.Entry.joinPublic)
            }
            SettingsListItem {
                objectName: "joinHashtagChannel"
                Layout.fillWidth: true
                iconName: "tag"
                title: "Join a Hashtag Channel"
                subtitle: "Anyone can join hashtag channels."
                onActivated: screenState.entryPressed(AddChannelScreenState.Entry.joinHashtag)
            }
            SettingsListItem {
                objectName: "scanChannelQrCode"
                Layout.fillWidth: true
                iconName: "camera"
                title: "Scan a QR Code"
                onActivated: screenState.scanPressed()
            }
        }
    }
}
