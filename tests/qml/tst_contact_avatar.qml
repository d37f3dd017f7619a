import QtQuick
import QtTest
import Quorvane.Ui

TestCase {
    id: tc

    name: "ContactAvatar"
    width: 420
    height: 400
    visible: true
    when: windowShown

    Component {
        id: avatar

        ContactAvatar {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function test_content_data() {
        return [
            {tag: "two words", type: 1, name: "Alice Smith", initials: "AS", icon: "", colour: "name"},
            {tag: "one word keeps its case", type: 1, name: "alice", initials: "a", icon: "", colour: "name"},
            {tag: "an emoji anywhere", type: 1, name: "Hi \u{1F600} there", initials: "\u{1F600}", icon: "", colour: "name"},
            {tag: "spaces only", type: 1, name: "   ", initials: "", icon: "person", colour: "name"},
            {tag: "empty name", type: 1, name: "", initials: "", icon: "person", colour: "#757575"},
            {tag: "repeater", type: 2, name: "Hill Top", initials: "", icon: "cell_tower", colour: "#607e8c"},
            {tag: "room server", type: 3, name: "Room", initials: "", icon: "groups", colour: "#607e8c"},
            {tag: "sensor", type: 4, name: "Probe", initials: "", icon: "memory", colour: "#607e8c"},
            {tag: "unknown type", type: 9, name: "X", initials: "", icon: "question_mark", colour: "#607e8c"},
            {tag: "initials turned off", type: 1, name: "Alice Smith", initials: "", icon: "person", colour: "name", noInitials: true}
        ]
    }
    function test_content(data) {
        const item = createTemporaryObject(avatar, tc, {contactType: data.type, name: data.name,
                                                        showContactInitials: !data.noInitials})
        const initials = findChild(item, "avatarInitials")
        const icon = findChild(item, "avatarIcon")
        compare(initials.visible, data.initials !== "")
        if (data.initials !== "") {
            compare(initials.text, data.initials)
            compare(initials.textFormat, Text.PlainText)
        }
        compare(icon.visible, data.icon !== "")
        if (data.icon !== "")
            compare(icon.name, data.icon)
        const circle = findChild(item, "avatarCircle")
        if (data.colour === "name") {
            verify(!Qt.colorEqual(circle.color, "#757575"))
            verify(!Qt.colorEqual(circle.color, "#607e8c"))
            verify(Qt.colorEqual(circle.color, ContactAvatarUtil.backgroundColour(data.type, data.name)))
        } else {
            verify(Qt.colorEqual(circle.color, data.colour), circle.color + " " + data.colour)
        }
    }

    function test_initialsSize_data() {
        return [
            {tag: "letters keep the size given", name: "Alice Smith", radius: 35, size: 24, shown: 24},
            {tag: "an emoji fills about half the disc", name: "Hill \u{26F0}\u{FE0F}", radius: 35, size: 14, shown: 33},
            {tag: "a small disc's emoji", name: "\u{1F98A}", radius: 20, size: 14, shown: 19},
            {tag: "a flag", name: "NZ \u{1F1F3}\u{1F1FF}", radius: 20, size: 24, shown: 24}
        ]
    }
    function test_initialsSize(data) {
        const item = createTemporaryObject(avatar, tc, {contactType: 1, name: data.name, radius: data.radius,
                                                        initialsSize: data.size})
        compare(findChild(item, "avatarInitials").font.pixelSize, data.shown)
    }

    function test_givenColourWins() {
        const item = createTemporaryObject(avatar, tc, {contactType: 2, name: "Tower", backgroundColour: "#ff0000",
                                                        hasBackgroundColour: true})
        verify(Qt.colorEqual(findChild(item, "avatarCircle").color, "#ff0000"))
        compare(findChild(item, "avatarIcon").name, "cell_tower")
    }

    function test_iconTextReplacesBothAndShrinks() {
        const item = createTemporaryObject(avatar, tc, {contactType: 1, name: "Alice Smith", contactIconText: "42"})
        const label = findChild(item, "avatarIconText")
        verify(label.visible)
        verify(!findChild(item, "avatarInitials").visible)
        verify(!findChild(item, "avatarIcon").visible)
        compare(label.fontInfo.pixelSize, 14)
        compare(label.textFormat, Text.PlainText)
        item.contactIconText = "A label far too long for any circle"
        tryCompare(label.fontInfo, "pixelSize", 8)
        verify(label.truncated)
        compare(label.lineCount, 1)
    }

    function test_tapsRunOnlyWhenAsked() {
        const item = createTemporaryObject(avatar, tc, {name: "Alice"})
        let taps = 0
        item.tapped.connect(function() { taps++ })
        mouseClick(item)
        compare(taps, 1)
    }
}
