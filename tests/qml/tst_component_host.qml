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
        id: searchBar

        CustomSearchBar {
            width: 400
            filterMenu: Component {
                FilterPopupMenu {
                    objectName: "hostedMenu"
                    iconName: "filter_list"
                }
            }
        }
    }
    Component {
        id: title

        AppBarTitle {
            title: "Quorvane"
            subtitle: "Base"
            subtitleLeading: Rectangle {
                objectName: "marker"
                visible: tc.leading
                implicitWidth: 12
                implicitHeight: 12
                color: "red"
            }
        }
    }

    Component {
        id: ticking

        AutoUpdateWidget {
            interval: 20
            builder: Text {
                objectName: "tickText"
                text: Date.now()
            }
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

    function test_titleShowsItsLeadingItemFromABoundFile() {
        tc.leading = false
        const block = createTemporaryObject(title, tc)
        const marker = findChild(block, "marker")
        verify(marker)
        verify(!marker.visible)
        const text = findChild(block, "appBarSubtitleText")
        const bare = text.x
        tc.leading = true
        tryVerify(() => marker.visible)
        compare(marker.width, 12)
        // The subtitle moves over for the item and its gap.
        tryVerify(() => text.x >= bare + 12)
    }

    Component {
        id: hosting

        ComponentHost {
            component: Rectangle {
                objectName: "hosted"
                implicitWidth: 10
                implicitHeight: 10
            }
        }
    }

    function test_hostBuildsOneObject() {
        const host = createTemporaryObject(hosting, tc)
        compare(host.builds, 1)
        verify(host.item)
        compare(host.width, 10)
        host.active = false
        verify(!host.item)
        host.active = true
        compare(host.builds, 2)
        verify(host.item)
    }

    function test_autoUpdateBuildsABoundBuilderAgain() {
        const widget = createTemporaryObject(ticking, tc)
        const first = findChild(widget, "tickText")
        verify(first)
        // Each interval makes a new view of the builder.
        tryVerify(() => findChild(widget, "tickText") !== first)
        verify(findChild(widget, "tickText"))
    }
}
