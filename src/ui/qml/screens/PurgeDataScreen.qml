import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Deletes the radio's contacts, all or all but the favourites, from the radio and the app.
Page {
    id: page

    readonly property PurgeDataScreenState state: screenState

    objectName: "purgeDataScreen"

    PurgeDataScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: "Purge Data"
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Flickable {
            id: flick

            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column

                x: 16
                y: 16
                width: flick.width - 32
                spacing: 16

                InfoTextWidget {
                    Layout.fillWidth: true
                    text: "From here you can purge data from the app, and from your Quorvane device."
                }
                SettingsListItem {
                    objectName: "purgeContactsRow"
                    Layout.fillWidth: true
                    iconName: "delete"
                    title: screenState.isBusy ? "Purging Contacts" : "Purge Contacts"
                    subtitle: screenState.statusText !== "" ? screenState.statusText
                                                            : "Delete all contacts from the app and your Quorvane device."
                    busy: screenState.isBusy
                    onActivated: screenState.purgePressed()
                }
            }
        }
    }
}
