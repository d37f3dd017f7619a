import QtQuick
import QtTest
import Quorvane.Ui

// Where a received message's bubble sits beside its sender's avatar, at the window's default width.
TestCase {
    id: tc

    name: "MessageWidgets"
    width: 420
    height: 400
    visible: true
    when: windowShown

    Component {
        id: channelMessage

        ChannelMessageWidget {
            senderName: "Bob"
        }
    }
    Component {
        id: roomPost

        ContactMessageWidget {
            isRoomPost: true
            authorKnown: true
            authorName: "Bob"
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function test_bubbleSitsFourAfterTheAvatar_data() {
        const wrapping = "a message long enough to wrap over several lines of the bubble, far past its widest"
        return [
            {tag: "channel, one letter", component: channelMessage, avatar: "senderAvatar", name: "senderName", text: "k"},
            {tag: "channel, a word", component: channelMessage, avatar: "senderAvatar", name: "senderName", text: "morning"},
            {tag: "channel, wrapping", component: channelMessage, avatar: "senderAvatar", name: "senderName", text: wrapping},
            {tag: "room post, one letter", component: roomPost, avatar: "roomAuthorAvatar", name: "roomAuthorName", text: "k"},
            {tag: "room post, a word", component: roomPost, avatar: "roomAuthorAvatar", name: "roomAuthorName", text: "morning"},
            {tag: "room post, wrapping", component: roomPost, avatar: "roomAuthorAvatar", name: "roomAuthorName", text: wrapping}
        ]
    }
    function test_bubbleSitsFourAfterTheAvatar(data) {
        const row = createTemporaryObject(data.component, tc, {width: tc.width, messageText: data.text})
        const avatar = findChild(row, data.avatar)
        const bubble = findChild(row, "messageBubble")
        const name = findChild(row, data.name)
        verify(avatar.visible && bubble.visible && name.visible)
        waitForRendering(row)
        const avatarEnd = avatar.mapToItem(row, avatar.width, 0).x
        compare(bubble.mapToItem(row, 0, 0).x - avatarEnd, 4)
        compare(name.mapToItem(row, 0, 0).x - avatarEnd, 4)
        // A wrapping bubble reaches the far margin of 72 and no further.
        const bubbleEnd = bubble.mapToItem(row, bubble.width, 0).x
        if (data.text.length > 40)
            compare(bubbleEnd, row.width - 72)
        else
            verify(bubbleEnd < row.width - 72)
    }
}
