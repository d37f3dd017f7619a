import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Quorvane.Ui

TestCase {
    id: tc

    name: "Widgets"
    width: 420
    height: 860
    visible: true
    when: windowShown

    Component {
        id: emptyState

        EmptyStateActionWidget {
            width: 400
            height: 400
            title: "No contacts"
            message: "Nothing here yet"
        }
    }
    Component {
        id: actionButton

        ProgressActionButtonWidget {
            iconText: "\u21BB"
        }
    }
    Component {
        id: progressButton

        ProgressButton {
            width: 300
            label: "Save"
        }
    }
    Component {
        id: outlinedButton

        ProgressOutlinedTextButtonWidget {
            width: 300
            label: "Disable"
        }
    }
    Component {
        id: title

        AppBarTitle {
            title: "Quorvane"
        }
    }
    Component {
        id: searchBar

        CustomSearchBar {
            width: 400
        }
    }
    Component {
        id: controllerComponent

        CustomSearchBarController {}
    }
    Component {
        id: filterMenu

        FilterPopupMenu {
            id: menuUnderTest

            property var tapped: []

            items: [
                FilterPopupMenuLabelItem { label: "Order"; onTapped: menuUnderTest.tapped.push("label") },
                FilterPopupMenuRadioItem { label: "Name"; value: "name"; groupValue: "name" },
                FilterPopupMenuRadioItem { label: "Heard"; value: "heard"; groupValue: "name" },
                FilterPopupMenuCheckboxItem { label: "Favourites"; checked: true; round: true },
                FilterPopupMenuCheckboxItem { label: "Chats"; checked: false }
            ]
        }
    }
    Component {
        id: popupMenu

        CustomPopupMenu {
            items: [DividerMenuItem {}, DividerMenuItem {}]
        }
    }
    Component {
        id: longMenu

        CustomPopupMenu {
            property alias title: entry.title

            items: [TextMenuItem { title: "TCP" }, TextMenuItem { id: entry }]
        }
    }
    Component {
        id: searchWithNeighbour

        Column {
            property alias bar: bar
            property alias neighbour: neighbour

            width: 400

            CustomSearchBar {
                id: bar

                width: 400
            }
            Button {
                id: neighbour

                text: "Elsewhere"
            }
        }
    }
    Component {
        id: pullList

        Item {
            property alias list: listView
            property alias pull: pullToRefresh

            width: 400
            height: 400

            ListView {
                id: listView

                anchors.fill: parent
                model: 30
                delegate: Text {
                    required property int index

                    height: 40
                    text: "row " + index
                }
            }
            PullToRefresh {
                id: pullToRefresh

                anchors.fill: parent
                target: listView
            }
        }
    }
    Component {
        id: marginedPullList

        Item {
            property alias list: marginedList
            property alias pull: marginedPull

            width: 400
            height: 400

            ListView {
                id: marginedList

                anchors.fill: parent
                topMargin: 8
                model: 30
                delegate: Text {
                    required property int index

                    height: 40
                    text: "row " + index
                }
            }
            PullToRefresh {
                id: marginedPull

                anchors.fill: parent
                target: marginedList
            }
        }
    }
    SignalSpy {
        id: spy
    }
    Component {
        id: refreshSpy

        SignalSpy {
            signalName: "refresh"
        }
    }
    Component {
        id: iconPopup

        Popup {
            property alias icon: icon

            // The icon at the window's corner, where the grab takes it from.
            padding: 0

            AppIcon {
                id: icon

                name: "add"
                color: "black"
            }
        }
    }

    Component {
        id: plainText

        Text {
            font.pixelSize: 40
        }
    }
    Component {
        id: label

        Label {
            font.pixelSize: 40
        }
    }
    Component {
        id: avatar

        ContactAvatar {
            radius: 30
            initialsSize: 30
            backgroundColour: "white"
            hasBackgroundColour: true
        }
    }
    Component {
        id: lineIcon

        AppIcon {
            size: 48
        }
    }

    function init() {
        failOnWarning(/.?/)
    }

    // Points on the 24 grid, drawn at twice the size: on a stroke, inside a fill, and off both.
    function test_iconDrawsItsPathsInItsColour_data() {
        return [
            {tag: "stroke", name: "add", colour: "#ff0000", x: 12, y: 12, drawn: true},
            {tag: "beside a stroke", name: "add", colour: "#ff0000", x: 4, y: 4, drawn: false},
            {tag: "fill", name: "send", colour: "#0000ff", x: 6, y: 17, drawn: true},
            {tag: "outside a fill", name: "send", colour: "#0000ff", x: 20, y: 4, drawn: false},
            // A mark inside a filled disc is cut out, whichever way its path winds.
            {tag: "error's disc", name: "error", colour: "#0000ff", x: 4, y: 12, drawn: true},
            {tag: "error's bar", name: "error", colour: "#0000ff", x: 12, y: 10, drawn: false},
            {tag: "error's dot", name: "error", colour: "#0000ff", x: 12, y: 16.5, drawn: false},
            {tag: "check_circle's disc", name: "check_circle", colour: "#0000ff", x: 4, y: 12, drawn: true},
            {tag: "check_circle's check", name: "check_circle", colour: "#0000ff", x: 10.5, y: 14.5, drawn: false},
            {tag: "half transparent", name: "add", colour: "#8000ff00", x: 12, y: 12, drawn: true},
            {tag: "unknown name", name: "no such icon", colour: "#ff0000", x: 12, y: 12, drawn: false}
        ]
    }
    function test_iconDrawsItsPathsInItsColour(data) {
        const item = createTemporaryObject(lineIcon, tc, {name: data.name, color: data.colour})
        waitForRendering(item)
        const pixel = grabImage(item).pixel(data.x * 2, data.y * 2)
        // The grab shows the icon over the window's white.
        const c = Qt.color(data.colour)
        const over = v => data.drawn ? c.a * v + (1 - c.a) : 1
        fuzzyCompare(pixel.r, over(c.r), 0.02)
        fuzzyCompare(pixel.g, over(c.g), 0.02)
        fuzzyCompare(pixel.b, over(c.b), 0.02)
    }

    // Every emoji draws from the colour font, also those the default font has black outlines of.
    function test_emojiDrawInColour_data() {
        return [
            {tag: "grinning face in a Text", component: plainText, properties: {text: "\u{1F600}"}},
            {tag: "hot beverage in a Text", component: plainText, properties: {text: "\u2615"}},
            {tag: "grinning face in a Label", component: label, properties: {text: "\u{1F600}"}},
            {tag: "an avatar made from it", component: avatar, properties: {name: "\u{1F600} Sam"}},
            {tag: "bold", component: plainText, properties: {text: "\u{1F600}"}, bold: true}
        ]
    }
    function test_emojiDrawInColour(data) {
        const item = createTemporaryObject(data.component, tc, data.properties)
        if (data.bold)
            item.font.bold = true
        waitForRendering(item)
        const image = grabImage(item)
        let chroma = 0
        for (let x = 0; x < item.width; x += 2) {
            for (let y = 0; y < item.height; y += 2) {
                const p = image.pixel(x, y)
                chroma = Math.max(chroma, Math.max(p.r, p.g, p.b) - Math.min(p.r, p.g, p.b))
            }
        }
        // Black outlines on white have none; the colour font's cup is the palest drawn here (0.25).
        verify(chroma > 0.15, "the most coloured pixel's chroma is " + chroma)
    }

    function test_emptyStateButtonNeedsLabelAndAction_data() {
        return [
            {tag: "action without label", label: "", hasAction: true, shown: false},
            {tag: "label without action", label: "Add", hasAction: false, shown: false},
            {tag: "both", label: "Add", hasAction: true, shown: true}
        ]
    }
    function test_emptyStateButtonNeedsLabelAndAction(data) {
        const widget = createTemporaryObject(emptyState, tc, {actionLabel: data.label, hasAction: data.hasAction})
        const button = findChild(widget, "emptyStateButton")
        compare(button !== null && button.visible, data.shown)
        compare(findChild(widget, "emptyStateTitle").text, "No contacts")
        // The button is made when a state gains its action, and goes with it.
        widget.actionLabel = "Retry"
        widget.hasAction = true
        tryVerify(function() { const made = findChild(widget, "emptyStateButton"); return made && made.visible })
        compare(findChild(widget, "emptyStateButton").text, "Retry")
        widget.hasAction = false
        tryVerify(function() { const made = findChild(widget, "emptyStateButton"); return !made || !made.visible })
    }

    function test_busyActionButtonIgnoresTaps() {
        const button = createTemporaryObject(actionButton, tc, {busy: true})
        spy.target = button
        spy.signalName = "pressAction"
        spy.clear()
        mouseClick(button)
        compare(spy.count, 0)
        verify(findChild(button, "actionSpinner").visible)
        button.busy = false
        mouseClick(button)
        compare(spy.count, 1)
    }

    function test_longPressInEitherState_data() {
        return [{tag: "idle", busy: false}, {tag: "busy", busy: true}]
    }
    function test_longPressInEitherState(data) {
        const button = createTemporaryObject(actionButton, tc, {busy: data.busy})
        const longPresses = createTemporaryObject(refreshSpy, tc, {target: button, signalName: "longPressAction"})
        const presses = createTemporaryObject(refreshSpy, tc, {target: button, signalName: "pressAction"})
        mousePress(button)
        longPresses.wait()
        mouseRelease(button)
        compare(longPresses.count, 1)
        compare(presses.count, 0)
    }

    function test_emptyStateButtonIsWhiteOnDarkSlate() {
        const widget = createTemporaryObject(emptyState, tc, {actionLabel: "Clear Search", hasAction: true})
        const button = findChild(widget, "emptyStateButton")
        verify(Qt.colorEqual(button.background.color, "#1f2937"))
        verify(Qt.colorEqual(button.contentItem.color, "white"))
    }

    // The style's insets must not draw a button lower than the height it is given.
    function test_buttonsDrawTheirWholeHeight_data() {
        return [
            {tag: "raised, default height", component: progressButton, properties: {}, height: 50},
            {tag: "raised, 40", component: progressButton, properties: {buttonHeight: 40}, height: 40},
            {tag: "outlined, 40", component: outlinedButton, properties: {buttonHeight: 40}, height: 40}
        ]
    }
    function test_buttonsDrawTheirWholeHeight(data) {
        const button = createTemporaryObject(data.component, tc, data.properties)
        compare(button.height, data.height)
        compare(button.background.y, 0)
        compare(button.background.height, data.height)
    }

    function test_busyProgressButtonStillPresses() {
        const button = createTemporaryObject(progressButton, tc, {busy: true})
        spy.target = button
        spy.signalName = "pressAction"
        spy.clear()
        mouseClick(button)
        compare(spy.count, 1)
        verify(findChild(button, "progressButtonSpinner").visible)
        verify(!findChild(button, "progressButtonLabel").visible)
    }

    function test_appBarTitleSize() {
        const block = createTemporaryObject(title, tc)
        compare(findChild(block, "appBarTitleText").font.pixelSize, 22)
        verify(!findChild(block, "appBarSubtitleText").visible)
    }

    function test_searchReportsEveryChange() {
        const bar = createTemporaryObject(searchBar, tc)
        const field = findChild(bar, "searchField")
        compare(field.placeholderText, "Search")
        const texts = []
        bar.search.connect(function(text) { texts.push(text) })
        field.forceActiveFocus()
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_B)
        verify(findChild(bar, "searchClearButton").visible)
        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_Backspace)
        compare(texts, ["a", "ab", "a", ""])
        verify(!findChild(bar, "searchClearButton").visible)
    }

    function test_clearButtonAndController() {
        const controller = createTemporaryObject(controllerComponent, tc)
        controller.clearSearch()   // no bar yet: nothing happens
        const bar = createTemporaryObject(searchBar, tc, {controller: controller, label: "Search contacts"})
        const field = findChild(bar, "searchField")
        compare(field.placeholderText, "Search contacts")
        const texts = []
        bar.search.connect(function(text) { texts.push(text) })
        field.text = "bob"
        mouseClick(findChild(bar, "searchClearButton"))
        compare(texts, ["bob", ""])
        field.text = "al"
        controller.clearSearch()
        compare(texts, ["bob", "", "al", ""])
        compare(bar.searchText, "")
    }

    function test_filterMenuMarks() {
        const menu = createTemporaryObject(filterMenu, tc)
        mouseClick(menu)
        const popup = findChild(menu, "filterMenu")
        tryVerify(function() { return popup.opened })
        const name = popup.itemAt(1), heard = popup.itemAt(2), round = popup.itemAt(3), square = popup.itemAt(4)
        verify(findChild(name, "filterLabel").font.bold)
        verify(!findChild(heard, "filterLabel").font.bold)
        compare(findChild(round, "filterMark").name, "check_circle")
        compare(findChild(square, "filterMark").name, "check_box_empty")
        compare(findChild(name, "filterMark").name, "check_circle")
        compare(findChild(heard, "filterMark").name, "circle")
    }

    function test_filterMenuRunsEntriesButNotLabels() {
        const menu = createTemporaryObject(filterMenu, tc)
        const chosen = []
        menu.items[1].tapped.connect(function() { chosen.push("name") })
        mouseClick(menu)
        const popup = findChild(menu, "filterMenu")
        tryVerify(function() { return popup.opened })
        mouseClick(popup.itemAt(0))   // the label: closes only
        tryVerify(function() { return !popup.visible })
        compare(menu.tapped.length, 0)
        mouseClick(menu)
        tryVerify(function() { return popup.opened })
        mouseClick(popup.itemAt(1))   // already chosen: still runs
        compare(chosen, ["name"])
        tryVerify(function() { return !popup.visible })
    }

    function test_dividerOnlyMenu() {
        const menu = createTemporaryObject(popupMenu, tc)
        // A list has a menu per row: each is made when first opened.
        verify(!findChild(menu, "popupMenu"))
        mouseClick(menu)
        const popup = findChild(menu, "popupMenu")
        tryVerify(function() { return popup.opened })
        compare(popup.count, 2)
        verify(!popup.itemAt(0).enabled)
    }

    // A closed popup's icons leave the window; each time it opens again they are drawn again.
    function test_aPopupOpenedAgainDrawsItsIcons() {
        const popup = createTemporaryObject(iconPopup, tc)
        for (let round = 0; round < 3; ++round) {
            popup.open()
            tryVerify(function() { return popup.opened })
            waitForRendering(popup.icon)
            const centre = grabImage(popup.icon).pixel(12, 12)
            verify(centre.r < 0.2 && centre.g < 0.2 && centre.b < 0.2, "round " + round)
            popup.close()
            tryVerify(function() { return !popup.visible })
        }
    }

    function test_menuIsAsWideAsItsLongestEntry_data() {
        return [
            {tag: "fits the window", title: "Connect via WiFi (Experimental)", cut: false},
            {tag: "longer than the window", title: "Connect via WiFi (Experimental) ".repeat(4), cut: true}
        ]
    }
    function test_menuIsAsWideAsItsLongestEntry(data) {
        const menu = createTemporaryObject(longMenu, tc, {title: data.title})
        mouseClick(menu)
        const popup = findChild(menu, "popupMenu")
        tryVerify(function() { return popup.opened })
        const title = findChild(popup.itemAt(1), "menuEntryTitle")
        compare(title.text, data.title)
        compare(title.truncated, data.cut)
        verify(popup.width <= tc.width - 16)
        verify(!findChild(popup.itemAt(0), "menuEntryTitle").truncated)
    }

    function test_tapOutsideTheSearchFieldTakesItsFocus() {
        const view = createTemporaryObject(searchWithNeighbour, tc)
        const field = findChild(view.bar, "searchField")
        const timer = findChild(view.bar, "searchBlurTimer")
        mouseClick(field)
        verify(field.activeFocus)
        mouseClick(field)   // inside: kept
        verify(!timer.running)
        verify(field.activeFocus)
        mouseClick(view.neighbour)   // a control that takes the tap itself
        tryVerify(function() { return !field.activeFocus })
    }

    function test_refreshingKeepsTheFirstRowClear() {
        const view = createTemporaryObject(pullList, tc)
        const indicator = findChild(view.pull, "pullIndicator")
        tryVerify(function() { return view.list.itemAtIndex(0) !== null })
        const first = view.list.itemAtIndex(0)
        view.pull.refreshing = true
        verify(indicator.visible)
        tryVerify(function() { return first.mapToItem(view, 0, 0).y >= indicator.y + indicator.height })
        view.pull.refreshing = false
        tryVerify(function() { return !view.list.moving && first.mapToItem(view, 0, 0).y === 0 })
    }

    function test_aViewNoLongerPulledGetsItsTopBack() {
        const view = createTemporaryObject(pullList, tc)
        view.pull.refreshing = true
        compare(view.list.topMargin, view.pull.indicatorSpace)
        // A search empties the list while it refreshes: the empty state becomes the target.
        const other = createTemporaryQmlObject("import QtQuick; Flickable {}", view)
        view.pull.target = other
        compare(view.list.topMargin, 0)
        compare(other.topMargin, view.pull.indicatorSpace)
    }

    function test_aViewKeepsItsOwnTopMargin() {
        const view = createTemporaryObject(marginedPullList, tc)
        compare(view.list.topMargin, 8)
        view.pull.refreshing = true
        compare(view.list.topMargin, 8 + view.pull.indicatorSpace)
        view.pull.refreshing = false
        compare(view.list.topMargin, 8)
        view.pull.target = null
        compare(view.list.topMargin, 8)
    }

    // Drags the list down until it lies `distance` below where it rested, then lets go.
    function pullDown(view, distance) {
        const rest = view.list.contentY
        let y = 40
        mousePress(view.list, 200, y)
        while (rest - view.list.contentY < distance && y < 40 + 4 * distance + 40) {
            y += 2
            mouseMove(view.list, 200, y, 8)
        }
        mouseRelease(view.list, 200, y)
    }

    function test_pullToRefresh_data() {
        return [
            {tag: "a long pull", list: pullList, distance: 150, enabled: true, refreshes: 1},
            {tag: "a short pull", list: pullList, distance: 20, enabled: true, refreshes: 0},
            {tag: "pulling turned off", list: pullList, distance: 150, enabled: false, refreshes: 0},
            {tag: "a long pull of a list with its own top margin", list: marginedPullList, distance: 150, enabled: true, refreshes: 1},
            // Past the threshold only when the margin the list rests with is counted as pulled.
            {tag: "a margin short of the threshold", list: marginedPullList, distance: 60, enabled: true, refreshes: 0}
        ]
    }
    function test_pullToRefresh(data) {
        const view = createTemporaryObject(data.list, tc)
        const indicator = findChild(view.pull, "pullIndicator")
        view.pull.pullEnabled = data.enabled
        const spy = createTemporaryObject(refreshSpy, tc, {target: view.pull})
        verify(!indicator.visible, "shown at rest")
        pullDown(view, data.distance)
        tryVerify(function() { return !view.list.moving })
        compare(spy.count, data.refreshes)
        verify(!indicator.visible, "shown at rest after the pull")
        // While refreshing the indicator stays and another pull asks nothing more.
        view.pull.refreshing = true
        verify(findChild(view.pull, "pullIndicator").visible)
        pullDown(view, data.distance)
        tryVerify(function() { return !view.list.moving })
        compare(spy.count, data.refreshes)
    }
}
