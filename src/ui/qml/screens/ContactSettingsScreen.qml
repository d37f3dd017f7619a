import QtQuick
import QtQuick.Controls
import Quorvane.Ui

// Whether the radio adds heard nodes by itself (sent at once), and two options of the contacts list.
Page {
    id: page

    objectName: "contactSettingsScreen"

    ContactSettingsScreenState {
        id: screenState
    }

    Component.onCompleted: screenState.start()

    header: ScreenAppBar {
        title: "Contact Settings"
    }

    OptionsBody {
        anchors.fill: parent
        loading: screenState.isLoading

        OptionCheckRow {
            objectName: "autoAddRow"
            title: "Auto Add Contacts"
            subtitle: "When enabled, contacts will be auto added from received adverts."
            ticked: screenState.autoAdd
            onChangeAsked: screenState.autoAddPressed()
        }
        OptionCheckRow {
            objectName: "pullToRefreshRow"
            title: "Pull To Refresh"
            subtitle: "When enabled, you can swipe down to refresh the contacts list."
            ticked: screenState.checked[0] === true
            onChangeAsked: screenState.togglePressed(0)
        }
        OptionCheckRow {
            objectName: "showPublicKeysRow"
            title: "Show Public Keys"
            subtitle: "When enabled, public keys will be shown in contacts list."
            ticked: screenState.checked[1] === true
            onChangeAsked: screenState.togglePressed(1)
        }
    }
}
