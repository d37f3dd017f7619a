import QtQuick

// The divider above the oldest message that was unread when the conversation opened.
MessagesDateDivider {
    text: "New Messages"
    colour: "#dc2626"
}
