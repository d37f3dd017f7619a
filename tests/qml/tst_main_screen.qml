import QtQuick
import QtQuick.Controls
import QtTest
import Quorvane.Ui

TestCase {
    id: tc

    name: "MainScreen"
    width: 420
    height: 860
    visible: true
    when: windowShown

    Component {
        id: homeComponent

        MainScreen {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function test_withoutARadio() {
        const home = createTemporaryObject(homeComponent, tc, {width: tc.width, height: tc.height})
        verify(home)
        compare(home.title, "Quorvane")
        compare(findChild(home, "mainTitle").subtitle, "Disconnected")
        verify(!findChild(home, "advertMenu").visible)
        verify(findChild(home, "mainMenu").visible)
        verify(findChild(home, "connectButton").visible)
        compare(findChild(home, "contactsNotConnected").title, "Not Connected")
    }

    function test_tabsSwitch() {
        const home = createTemporaryObject(homeComponent, tc, {width: tc.width, height: tc.height})
        const tabs = findChild(home, "mainTabs")
        // The tabs not shown are not built until first opened, and stay once built.
        verify(!findChild(home, "channelsTab"))
        verify(!findChild(home, "mapTab"))
        tabs.currentIndex = 1
        compare(home.state.selectedTabIndex, 1)
        verify(findChild(home, "channelsTab"))
        verify(!findChild(home, "mapTab"))
        tabs.currentIndex = 2
        compare(home.state.selectedTabIndex, 2)
        verify(findChild(home, "mapTab"))
        tabs.currentIndex = 0
        verify(findChild(home, "channelsTab"))
    }
}
