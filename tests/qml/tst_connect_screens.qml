import QtQuick
import QtQuick.Controls
import QtTest
import Quorvane.Ui

TestCase {
    id: tc

    name: "ConnectScreens"
    width: 420
    height: 860
    visible: true
    when: windowShown

    Component {
        id: bleScreen

        ConnectScreen {
            width: 420
            height: 860
        }
    }
    Component {
        id: tcpScreen

        ConnectTcpScreen {
            width: 420
            height: 860
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function test_bluetoothScreenWithoutAClientSaysSo() {
        const screen = createTemporaryObject(bleScreen, tc)
        verify(screen)
        const empty = findChild(screen, "connectEmptyState")
        tryCompare(findChild(empty, "emptyStateTitle"), "text", "Bluetooth Unavailable")
        verify(empty.visible)
        const button = findChild(empty, "emptyStateButton")
        verify(!button || !button.visible)
        verify(!findChild(screen, "refreshButton").visible)
        verify(!findChild(screen, "deviceList").visible)
    }

    function test_tcpScreenFirstUse() {
        const screen = createTemporaryObject(tcpScreen, tc)
        verify(screen)
        tryCompare(findChild(screen, "portField"), "text", "5000")
        compare(findChild(screen, "hostField").text, "")
        verify(!findChild(screen, "historyHeader").visible)
        compare(findChild(screen, "tcpBanner").text,
                "TCP/WiFi connections are experimental. They will likely disconnect when the app is closed.")
        verify(findChild(screen, "connectButton").enabled)
    }
}
