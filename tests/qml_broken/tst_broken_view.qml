import QtQuick
import QtTest

// Deliberately broken: a binding to a name that does not exist must fail the run.
TestCase {
    id: tc

    name: "BrokenView"
    width: 100
    height: 100
    visible: true
    when: windowShown

    Component {
        id: broken

        Item {
            width: noSuchThing.width
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function test_broken_binding() {
        const item = createTemporaryObject(broken, tc)
        verify(item !== null)
    }
}
