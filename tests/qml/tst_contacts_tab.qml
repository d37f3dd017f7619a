import QtQuick
import QtQuick.Controls
import QtTest
import Quorvane.Ui

TestCase {
    id: tc

    name: "ContactsTab"
    width: 420
    height: 860
    visible: true
    when: windowShown

    Component {
        id: rowComponent

        ContactListItem {
            contactId: 7
            publicKeyHex: "ab01020304050607080910111213141516171819202122232425262728293031"
            contactType: 2
            displayName: "Hilltop"
            isFavourite: true
            publicKeyText: "<ab010203...28293031>"
            lastModText: "09:41"
            hopsText: "2 Hops"
        }
    }

    Component {
        id: trailingComponent

        Label {
            objectName: "trailingProbe"
            text: "T"
        }
    }

    Component {
        id: tabComponent

        ContactsTab {
            mainState: MainScreenState {}
        }
    }

    Component {
        id: homeComponent

        MainScreen {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function test_rowShowsItsContact() {
        const trailing = createTemporaryObject(trailingComponent, tc)
        const row = createTemporaryObject(rowComponent, tc, {width: tc.width, trailing: trailing})
        verify(row)
        compare(findChild(row, "contactName").text, "Hilltop")
        compare(findChild(row, "contactName").textFormat, Text.PlainText)
        compare(findChild(row, "contactKey").text, "<ab010203...28293031>")
        verify(findChild(row, "contactKey").visible)
        compare(findChild(row, "contactHeard").text, "09:41 \u2022 2 Hops")
        verify(findChild(row, "favouriteMark").visible)
        verify(findChild(row, "trailingProbe"))
        // No database: nothing counted, no badge.
        verify(!findChild(row, "unreadBadge").visible)
        compare(row.unreadCount, 0)
    }

    function test_rowHidesKeyAndStar() {
        const row = createTemporaryObject(rowComponent, tc, {width: tc.width, showPublicKey: false, isFavourite: false})
        verify(!findChild(row, "contactKey").visible)
        verify(!findChild(row, "favouriteMark").visible)
    }

    function test_rowTap() {
        const row = createTemporaryObject(rowComponent, tc, {width: tc.width})
        const taps = createTemporaryObject(signalSpyComponent, tc, {target: row, signalName: "tapped"})
        mouseClick(row, row.width / 2, row.height / 2)
        compare(taps.count, 1)
    }

    Component {
        id: signalSpyComponent

        SignalSpy {}
    }

    function test_tabWithoutARadio() {
        const tab = createTemporaryObject(tabComponent, tc, {width: tc.width, height: tc.height})
        verify(tab)
        const empty = findChild(tab, "contactsNotConnected")
        verify(empty.visible)
        compare(empty.title, "Not Connected")
        compare(empty.message, "Connect a Quorvane device to continue.")
        // The search and the list are made only once the tab shows them.
        verify(!findChild(tab, "contactsSearchBar"))
        verify(!findChild(tab, "contactsList"))
        tab.scrollToTop()
    }

    function test_homeScreenHoldsTheTab() {
        const home = createTemporaryObject(homeComponent, tc, {width: tc.width, height: tc.height})
        const tab = findChild(home, "contactsTab")
        verify(tab)
        verify(tab.tabState)
        verify(findChild(home, "mainTabs").visible)
        verify(!findChild(home, "contactsSelectionBar").visible)
    }
}
