import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The developer menu: whether the application announces each start with a notification.
Page {
    id: page

    readonly property DeveloperMenuScreenState state: screenState

    objectName: "developerMenuScreen"

    DeveloperMenuScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: "Developer Menu"
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        spacing: 0

        ItemDelegate {
            objectName: "launchNotificationRow"
            Layout.fillWidth: true
            onClicked: screenState.togglePressed()

            contentItem: RowLayout {
                spacing: 12

                CheckBox {
                    objectName: "launchNotificationCheckBox"
                    padding: 0
                    checked: screenState.launchNotificationEnabled
                    onToggled: {
                        screenState.togglePressed()
                        // The stored value decides, not the click.
                        checked = Qt.binding(() => screenState.launchNotificationEnabled)
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        Layout.fillWidth: true
                        text: "Show App Launch Notification"
                        font.pixelSize: 16
                        wrapMode: Text.Wrap
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "A notification will be shown when the app is launched."
                        font.pixelSize: 14
                        opacity: 0.7
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }
}
