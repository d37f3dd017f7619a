pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtTest
import Quorvane.Ui

// Widgets that take a Component show it even when the caller's file binds its components.
TestCase {
    id: tc

    name: "ComponentHost"
    width: 420
    height: 200
    visible: true
    when: windowShown

    property bool leading: false

    Component {
        id: marker

        Rectangle {
            objectName: "marker"
            implicitWidth: 12
            implicitHeight: 12
            color: "red"
        }
    }
    Component {
        id: searchBar

        CustomSearchBar {
            width: 400
            filterMenu: Component {
                FilterPopupMenu {
                    objectName: "hostedMenu"
                    iconName: "sort"
                }
            }
        }
    }
    Component {
        id: title

        AppBarTitle {
            title: "Quorvane"
            subtitle: "Base"
            subtitleLeading: tc.leading ? marker : null
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    function test_searchBarShowsItsFilterMenu() {
        const bar = createTemporaryObject(searchBar, tc)
        verify(bar)
        const menu = findChild(bar, "hostedMenu")
        verify(menu)
        verify(menu.visible)
        verify(menu.width > 0)
    }

    function test_titleFollowsItsLeadingComponent() {
        tc.leading = false
        const block = createTemporaryObject(title, tc)
        verify(!findChild(block, "marker"))
        tc.leading = true
        tryVerify(() => findChild(block, "marker") !== null)
        compare(findChild(block, "marker").width, 12)
        tc.leading = false
        tryVerify(() => findChild(block, "marker") === null)
    }
}
