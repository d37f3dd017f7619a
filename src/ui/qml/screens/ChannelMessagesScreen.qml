pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// The conversation of one channel: its messages newest at the bottom with the dividers, the
// composer with its byte counter and @-mention suggestions, the channel menu and each message's
// action sheet.
Page {
    id: page

    property var channel: ({})
    readonly property ChannelMessagesScreenState state: screenState
    readonly property bool dark: Material.theme === Material.Dark

    objectName: "channelMessagesScreen"

    ChannelMessagesScreenState {
        id: screenState

        channel: page.channel
        onComposerFocusWanted: {
            composerBar.field.forceActiveFocus()
            composerBar.field.cursorPosition = composerBar.field.length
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
            Rectangle {
                objectName: "channelAvatar"
                implicitWidth: 40
                implicitHeight: 40
                radius: 20
                color: "#607e8c"

                AppIcon {
                    objectName: "channelIcon"
                    anchors.centerIn: parent
                    name: screenState.iconName
                    color: "white"
                    size: 22
                }
            }
            AppBarTitle {
                objectName: "conversationTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                clip: true
                title: screenState.title
                subtitle: "Channel Messages"
                titleSize: 20
            }
            CustomPopupMenu {
                id: conversationMenu

                readonly property TextMenuItem shareEntry: TextMenuItem {
                    title: "Share"
                    onTapped: screenState.sharePressed()
                }
                readonly property TextMenuItem renameEntry: TextMenuItem {
                    title: "Rename"
                    onTapped: screenState.renamePressed()
                }
                readonly property TextMenuItem participantsEntry: TextMenuItem {
                    objectName: "participantsEntry"
                    title: "Participants"
                    onTapped: screenState.participantsPressed()
                }
                readonly property TextMenuItem blockedSendersEntry: TextMenuItem {
                    objectName: "blockedSendersEntry"
                    title: "Blocked Senders"
                    onTapped: screenState.blockedSendersPressed()
                }
                readonly property TextMenuItem notificationsEntry: TextMenuItem {
                    objectName: "notificationsEntry"
                    title: "Notifications"
                    subtitle: screenState.notificationsText
                    onTapped: screenState.notificationsPressed()
                }
                readonly property TextMenuItem deleteHistoryEntry: TextMenuItem {
                    title: "Delete Message History"
                    onTapped: screenState.deleteHistoryPressed()
                }
                // A bool notifies only when it flips, so the entries are not rebuilt on every channel change.
                readonly property bool isHashtagChannel: screenState.isHashtagChannel

                objectName: "conversationMenu"
                items: conversationMenu.isHashtagChannel
                       ? [conversationMenu.shareEntry, conversationMenu.participantsEntry,
                          conversationMenu.blockedSendersEntry, conversationMenu.notificationsEntry,
                          conversationMenu.deleteHistoryEntry]
                       : [conversationMenu.shareEntry, conversationMenu.renameEntry, conversationMenu.participantsEntry,
                          conversationMenu.blockedSendersEntry, conversationMenu.notificationsEntry,
                          conversationMenu.deleteHistoryEntry]
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                EmptyStateActionWidget {
                    objectName: "conversationEmptyState"
                    anchors.fill: parent
                    visible: screenState.messages.loaded && screenState.messageCount === 0
                    title: "No Messages"
                    message: "Be the first to say hello!"
                    iconName: "message"
                }
                MessageListView {
                    id: list

                    objectName: "messageList"
                    anchors.fill: parent
                    visible: screenState.messageCount > 0
                    model: screenState.messages
                    hasOlderMessages: screenState.hasOlderMessages
                    onOlderMessagesWanted: screenState.olderMessagesWanted()

                    delegate: ColumnLayout {
                        id: row

                        required property double messageId
                        required property bool isOutgoing
                        required property string messageText
                        required property string senderName
                        required property color senderColour
                        required property color bubbleColour
                        required property bool mentionsSelf
                        required property string repeatText
                        required property bool repeatHeard
                        required property string bottomText
                        required property string detailText
                        required property bool canSendAgain
                        required property bool isKept
                        required property bool showDateDivider
                        required property string dateText
                        required property bool showNewMessagesDivider

                        objectName: "messageRow"
                        width: ListView.view.width
                        spacing: 4

                        NewMessagesDivider {
                            objectName: "newMessagesDivider"
                            Layout.fillWidth: true
                            Layout.margins: 8
                            visible: row.showNewMessagesDivider
                        }
                        MessagesDateDivider {
                            objectName: "dateDivider"
                            Layout.fillWidth: true
                            Layout.margins: 8
                            visible: row.showDateDivider
                            text: row.dateText
                        }
                        ChannelMessageWidget {
                            objectName: "messageBubbleRow"
                            Layout.fillWidth: true
                            isOutgoing: row.isOutgoing
                            messageText: row.messageText
                            senderName: row.senderName
                            senderColour: row.senderColour
                            bubbleColour: row.bubbleColour
                            mentionsSelf: row.mentionsSelf
                            mentionTint: screenState.mentionTint(page.dark)
                            mentionBarColour: screenState.mentionBar(page.dark)
                            repeatText: row.repeatText
                            repeatHeard: row.repeatHeard
                            sending: row.isKept
                            bottomText: row.bottomText
                            detailText: row.detailText
                            onActionsRequested: actionSheet.openRow(row)
                        }
                    }
                }
                Rectangle {
                    id: suggestionList

                    // The names offered for the "@" before the cursor, while the composer has focus.
                    readonly property var names: (screenState.messageCount,
                                                  screenState.suggestionsFor(composerBar.field.text,
                                                                             composerBar.field.cursorPosition))
                    property int current: 0

                    function choose(name) {
                        const field = composerBar.field
                        const cursor = screenState.chooseSuggestion(field.text, field.cursorPosition, name)
                        field.cursorPosition = cursor
                    }

                    objectName: "mentionSuggestions"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    height: Math.min(suggestionColumn.implicitHeight + 8, 500, parent.height - 16)
                    visible: composerBar.field.activeFocus && names.length > 0
                    onNamesChanged: current = 0
                    radius: 12
                    color: page.palette.base
                    border.color: page.dark ? "#5a5a5a" : "#e0e0e0"
                    border.width: 1
                    z: 2

                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 2
                        z: -1
                        radius: parent.radius
                        color: "#22000000"
                    }
                    Flickable {
                        id: suggestionFlick

                        anchors.fill: parent
                        anchors.margins: 4
                        contentHeight: suggestionColumn.implicitHeight
                        clip: true

                        Column {
                            id: suggestionColumn

                            width: parent.width

                            Repeater {
                                model: suggestionList.names

                                delegate: ItemDelegate {
                                    id: suggestion

                                    required property string modelData
                                    required property int index

                                    objectName: "mentionSuggestion"
                                    width: suggestionColumn.width
                                    height: 48
                                    focusPolicy: Qt.NoFocus
                                    highlighted: index === suggestionList.current
                                    onClicked: suggestionList.choose(modelData)

                                    contentItem: RowLayout {
                                        spacing: 12

                                        ContactAvatar {
                                            contactType: 1
                                            name: suggestion.modelData
                                            radius: 16
                                            initialsSize: 14
                                        }
                                        Label {
                                            objectName: "mentionSuggestionName"
                                            Layout.fillWidth: true
                                            text: OneLine.of(suggestion.modelData)
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            font.pixelSize: 15
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
            MessageComposerBar {
                id: composerBar

                Layout.fillWidth: true
                text: screenState.composerText
                maximumCharacters: screenState.maxMessageBytes
                counterText: screenState.counterText
                overLimit: screenState.composerOverLimit
                readOnly: screenState.composerReadOnly
                onEdited: text => screenState.composerText = text
                onSubmitted: screenState.sendPressed()
                onKeyPressed: event => {
                    if (!suggestionList.visible)
                        return
                    const count = suggestionList.names.length
                    if (event.key === Qt.Key_Down) {
                        suggestionList.current = (suggestionList.current + 1) % count
                        event.accepted = true
                    } else if (event.key === Qt.Key_Up) {
                        suggestionList.current = (suggestionList.current + count - 1) % count
                        event.accepted = true
                    } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Tab)
                               && !(event.modifiers & Qt.ShiftModifier)) {
                        suggestionList.choose(suggestionList.names[suggestionList.current])
                        event.accepted = true
                    }
                }
            }
        }
    }

    MessageActionsSheet {
        id: actionSheet

        property bool isOutgoing: false
        property bool canSendAgain: false
        property bool isKept: false

        function openRow(row) {
            isOutgoing = row.isOutgoing
            canSendAgain = row.canSendAgain
            isKept = row.isKept
            preview.sending = row.isKept
            preview.isOutgoing = row.isOutgoing
            preview.messageText = row.messageText
            preview.senderName = row.senderName
            preview.senderColour = row.senderColour
            preview.bubbleColour = row.bubbleColour
            preview.mentionsSelf = row.mentionsSelf
            preview.repeatText = row.repeatText
            preview.repeatHeard = row.repeatHeard
            preview.detailText = row.detailText
            openFor(row.messageId)
        }

        entries: [
            { objectName: "sendAgainAction", iconName: "send", title: "Send Again", shown: actionSheet.canSendAgain,
              run: id => screenState.sendAgainPressed(id) },
            { objectName: "copyAction", iconName: "copy", title: "Copy Text", shown: true,
              run: id => screenState.copyPressed(id) },
            { objectName: "heardRepeatsAction", iconName: "cell_tower", title: "Heard Repeats",
              shown: actionSheet.isOutgoing && !actionSheet.isKept,
              run: id => screenState.heardRepeatsPressed(id) },
            { objectName: "replyAction", iconName: "reply", title: "Reply", shown: !actionSheet.isOutgoing,
              run: id => screenState.replyPressed(id) },
            { objectName: "viewPathsAction", iconName: "route", title: "View Message Paths", shown: !actionSheet.isOutgoing,
              run: id => screenState.viewPathsPressed(id) },
            { objectName: "blockSenderAction", iconName: "block", title: "Block Sender", shown: !actionSheet.isOutgoing,
              run: id => screenState.blockSenderPressed(id) },
            { objectName: "deleteAction", iconName: "delete", title: "Delete", shown: !actionSheet.isKept,
              run: id => screenState.deletePressed(id) }
        ]

        ChannelMessageWidget {
            id: preview

            objectName: "messagePreview"
            width: parent.width
            mentionTint: screenState.mentionTint(page.dark)
            mentionBarColour: screenState.mentionBar(page.dark)
            enableActions: false
            alwaysShowBottomText: true
            showDetails: true
        }
    }
}
