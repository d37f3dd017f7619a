import QtQuick
import QtQuick.Controls
import Quorvane.Ui

// Which events raise a desktop notification; each change is stored at once.
Page {
    id: page

    objectName: "notificationSettingsScreen"

    NotificationSettingsScreenState {
        id: screenState
    }

    Component.onCompleted: screenState.start()

    header: ScreenAppBar {
        title: "Notification Settings"
    }

    OptionsBody {
        anchors.fill: parent
        loading: screenState.isLoading

        OptionCheckRow {
            objectName: "contactMessagesRow"
            title: "Contact Messages"
            subtitle: "When a contact sends you a message."
            ticked: screenState.checked[0] === true
            onChangeAsked: screenState.togglePressed(0)
        }
        OptionCheckRow {
            objectName: "channelMessagesRow"
            title: "Channel Messages"
            subtitle: "When a channel message is received."
            ticked: screenState.checked[1] === true
            onChangeAsked: screenState.togglePressed(1)
        }
        OptionCheckRow {
            objectName: "roomMessagesRow"
            title: "Room Messages"
            subtitle: "When a room message is received."
            ticked: screenState.checked[2] === true
            onChangeAsked: screenState.togglePressed(2)
        }
        OptionCheckRow {
            objectName: "newContactRow"
            title: "New Contact Discovered"
            subtitle: "When a new contact is discovered."
            ticked: screenState.checked[3] === true
            onChangeAsked: screenState.togglePressed(3)
        }
    }
}
