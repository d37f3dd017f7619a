pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Who has written in a channel, with a search; each name but the own can be blocked or unblocked.
Page {
    id: page

    property alias channelSecretHex: screenState.channelSecretHex
    property alias channelName: screenState.channelName
    property alias senderNames: screenState.senderNames
    readonly property ChannelParticipantsScreenState state: screenState

    objectName: "channelParticipantsScreen"
    Component.onCompleted: screenState.start()

    ChannelParticipantsScreenState {
        id: screenState
    }
    CustomSearchBarController {
        id: searchController
    }

    header: ScreenAppBar {
        title: "Channel Participants"
        subtitle: screenState.channelName
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            CustomSearchBar {
                objectName: "participantsSearchBar"
                Layout.fillWidth: true
                Layout.margins: 8
                visible: screenState.senderNames.length > 0
                label: screenState.searchHint
                controller: searchController
                onSearch: text => screenState.searchText = text
            }
            ListView {
                objectName: "participantsList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: screenState.rows.count > 0
                clip: true
                model: screenState.rows

                delegate: AvatarListRow {
                    id: participantRow

                    required property int index
                    required property string name
                    required property bool isSelf
                    required property bool isBlocked
                    required property string rowSubtitle

                    objectName: "participantRow"
                    width: ListView.view.width
                    title: name
                    subtitle: rowSubtitle
                    subtitleWarns: isBlocked && !isSelf
                    showDivider: index < screenState.rows.count - 1
                    trailing: [
                        CustomPopupMenu {
                            objectName: "participantMenu"
                            visible: !participantRow.isSelf
                            iconColour: participantRow.palette.windowText
                            items: [
                                TextMenuItem {
                                    title: participantRow.isBlocked ? "Unblock Sender" : "Block Sender"
                                    onTapped: participantRow.isBlocked ? screenState.unblock(participantRow.name)
                                                                       : screenState.block(participantRow.name)
                                }
                            ]
                        }
                    ]

                    ContactAvatar {
                        contactType: 1
                        name: participantRow.name
                    }
                }
            }
            EmptyStateActionWidget {
                objectName: "participantsEmpty"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: screenState.rows.loaded && screenState.rows.count === 0
                iconName: screenState.searchText !== "" ? "search" : "groups"
                title: screenState.searchText !== "" ? "No Results" : "No Participants"
                message: screenState.searchText !== "" ? "No participants match your search."
                                                       : "No one has sent a message to this channel yet."
                hasAction: screenState.searchText !== ""
                actionLabel: "Clear Search"
                onAction: searchController.clearSearch()
            }
        }
    }
}
