import QtQuick
import QtQuick.Controls
import QtTest
import Quorvane.Ui

TestCase {
    id: tc

    name: "PlaceholderHomeScreen"
    width: 420
    height: 860
    visible: true
    when: windowShown

    Component {
        id: homeComponent

        PlaceholderHomeScreen {}
    }

    function init() {
        failOnWarning(/.?/)
    }

    function test_titles() {
        const home = createTemporaryObject(homeComponent, tc, {width: tc.width, height: tc.height})
        verify(home)
        compare(home.title, "Quorvane")
    }

    function test_bottom_message_follows_host() {
        const bar = createTemporaryObject(Qt.createComponent("qrc:/qt/qml/Quorvane/Ui/qml/BottomMessageBar.qml"), tc)
        verify(bar)
        compare(bar.visible, DialogHost.messageVisible)
    }
}
