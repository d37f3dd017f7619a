pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The conversation with one contact or room server: its messages newest at the bottom, the
// dividers, the composer with its send modes, the contact menu and each message's action sheet.
Page {
    id: page

    property string publicKeyHex: ""
    property string infoBannerText: ""
    property bool showMessageComposer: true
    property var roomLoginResponse: ({})
    readonly property ContactMessagesScreenState state: screenState

    objectName: "contactMessagesScreen"

    ContactMessagesScreenState {
        id: screenState

        publicKeyHex: page.publicKeyHex
        infoBannerText: page.infoBannerText
        showMessageComposer: page.showMessageComposer
        roomLoginResponse: page.roomLoginResponse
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
            ContactAvatar {
                objectName: "conversationAvatar"
                visible: screenState.hasContact
                contactType: screenState.contactType
                name: screenState.title
                radius: 20
                initialsSize: 14
                onTapped: screenState.detailsPressed()
            }
            AppBarTitle {
                objectName: "conversationTitle"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                clip: true
                title: screenState.title
                subtitle: screenState.subtitle
                titleSize: 20
                onTapped: screenState.detailsPressed()
            }
            CustomPopupMenu {
                id: menu

                readonly property TextMenuItem remoteEntry: TextMenuItem {
                    title: "Remote Management"
                    onTapped: screenState.remoteManagementPressed()
                }
                readonly property TextMenuItem detailsEntry: TextMenuItem {
                    title: "Details"
                    onTapped: screenState.detailsPressed()
                }
                readonly property TextMenuItem shareEntry: TextMenuItem {
                    title: "Share"
                    onTapped: screenState.sharePressed()
                }
                readonly property TextMenuItem setPathEntry: TextMenuItem {
                    title: "Set Path"
                    onTapped: screenState.setPathPressed()
                }
                readonly property TextMenuItem resetEntry: TextMenuItem {
                    title: "Reset Path"
                    onTapped: screenState.resetPathPressed()
                }
                readonly property TextMenuItem deleteEntry: TextMenuItem {
                    title: "Delete Message History"
                    onTapped: screenState.deleteHistoryPressed()
                }

                objectName: "conversationMenu"
                items: (screenState.isRoomServer ? [menu.remoteEntry] : [])
                       .concat(screenState.hasContact ? [menu.detailsEntry, menu.shareEntry] : [])
                       .concat([menu.setPathEntry, menu.resetEntry, menu.deleteEntry])
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            InfoBannerWidget {
                objectName: "conversationInfoBanner"
                Layout.fillWidth: true
                visible: screenState.infoBannerText !== ""
                text: screenState.infoBannerText
            }
            InfoBannerWidget {
                objectName: "noPermissionBanner"
                Layout.fillWidth: true
                visible: screenState.showNoPermissionBanner
                text: "You don't have permission to post in this room."
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                EmptyStateActionWidget {
                    objectName: "conversationEmptyState"
                    anchors.fill: parent
                    visible: screenState.messages.loaded && screenState.messageCount === 0
                    title: "No Messages"
                    message: screenState.infoText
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
                        required property string statusKind
                        required property string statusText
                        required property color statusColour
                        required property color bubbleColour
                        required property bool isRoomPost
                        required property bool authorKnown
                        required property string authorName
                        required property string authorKeyHex
                        required property color authorColour
                        required property string bottomText
                        required property string detailText
                        required property bool showDateDivider
                        required property string dateText
                        required property bool showNewMessagesDivider
                        required property bool canRetry
                        required property bool isKept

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
                        ContactMessageWidget {
                            objectName: "messageBubbleRow"
                            Layout.fillWidth: true
                            isOutgoing: row.isOutgoing
                            messageText: row.messageText
                            statusKind: row.statusKind
                            statusText: row.statusText
                            statusColour: row.statusColour
                            bubbleColour: row.bubbleColour
                            isRoomPost: row.isRoomPost
                            authorKnown: row.authorKnown
                            authorName: row.authorName
                            authorColour: row.authorColour
                            bottomText: row.bottomText
                            detailText: row.detailText
                            onActionsRequested: actionSheet.openRow(row)
                            onAuthorTapped: screenState.authorPressed(row.authorKeyHex)
                        }
                    }
                }
            }
            MessageComposerBar {
                id: composerBar

                Layout.fillWidth: true
                visible: screenState.showComposer
                text: screenState.composerText
                maximumCharacters: screenState.maxLength
                counterText: screenState.counterText
                overLimit: screenState.composerOverLimit
                readOnly: screenState.composerReadOnly
                onEdited: text => screenState.composerText = text
                onSubmitted: screenState.sendPressed()
                onSendHeld: {
                    FocusUtil.dismissKeyboard(page)
                    sendModes.popup()
                }
            }
        }
    }

    AppMenu {
        id: sendModes

        objectName: "sendModeMenu"

        Repeater {
            model: [
                { title: "Auto Send", subtitle: "Send via current path.", mode: ContactMessagesScreenState.Auto },
                { title: "Send Direct", subtitle: "Send directly to this contact.", mode: ContactMessagesScreenState.Direct },
                { title: "Send Flood", subtitle: "Send via all repeaters.", mode: ContactMessagesScreenState.Flood }
            ]

            delegate: AppMenuItem {
                id: modeEntry

                required property var modelData

                objectName: "sendModeEntry"
                height: 56
                onPicked: screenState.sendModeChosen(modelData.mode)

                contentItem: ColumnLayout {
                    spacing: 0

                    Label {
                        text: modeEntry.modelData.title
                        font.pixelSize: 14
                    }
                    Label {
                        text: modeEntry.modelData.subtitle
                        font.pixelSize: 12
                        opacity: 0.7
                    }
                }
            }
        }
    }

    MessageActionsSheet {
        id: actionSheet

        property bool canRetry: false
        property bool isKept: false

        function openRow(row) {
            canRetry = row.canRetry
            isKept = row.isKept
            preview.isOutgoing = row.isOutgoing
            preview.messageText = row.messageText
            preview.statusKind = row.statusKind
            preview.statusText = row.statusText
            preview.statusColour = row.statusColour
            preview.bubbleColour = row.bubbleColour
            preview.isRoomPost = row.isRoomPost
            preview.authorKnown = row.authorKnown
            preview.authorName = row.authorName
            preview.authorColour = row.authorColour
            preview.bottomText = row.bottomText
            preview.detailText = row.detailText
            preview.showBottomText = !row.isOutgoing
            openFor(row.messageId)
        }

        entries: [
            { objectName: "copyAction", iconName: "copy", title: "Copy Text", shown: true,
              run: id => screenState.copyPressed(id) },
            { objectName: "retryAction", iconName: "send", title: "Retry Sending", shown: actionSheet.canRetry,
              run: id => screenState.retryPressed(id) },
            { objectName: "deleteAction", iconName: "delete", title: "Delete", shown: !actionSheet.isKept,
              run: id => screenState.deletePressed(id) }
        ]

        ContactMessageWidget {
            id: preview

            objectName: "messagePreview"
            width: parent.width
            enableActions: false
            showDetails: true
        }
    }
}
