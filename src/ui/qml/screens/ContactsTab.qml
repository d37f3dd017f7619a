pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The home screen's first tab: the stored contacts with their search, order and filters, the row
// menus, multi-select and pull-to-refresh.
Item {
    id: root

    required property MainScreenState mainState
    readonly property ContactsTabState tabState: ContactsTabState {
        mainState: root.mainState
    }
    readonly property bool multiSelect: root.mainState.isContactMultiSelectMode

    // The list, once made.
    property ListView contactsList: null

    // The re-tapped Contacts tab scrolls back to the top.
    function scrollToTop() {
        if (!root.contactsList)
            return
        scrollAnimation.to = root.contactsList.originY - root.contactsList.topMargin
        scrollAnimation.restart()
    }

    CustomSearchBarController {
        id: searchController
    }

    EmptyStateActionWidget {
        objectName: "contactsNotConnected"
        anchors.fill: parent
        visible: root.tabState.showNotConnected
        title: root.tabState.emptyTitle
        message: root.tabState.emptyMessage
        iconName: "bluetooth"
    }

    // The search, order and list are made when the tab first shows them (a new user's tab shows only
    // the message above) and kept.
    Item {
        id: listArea

        anchors.fill: parent
        visible: listMaker.wanted
    }
    LazyObject {
        id: listMaker

        wanted: !root.tabState.showNotConnected
        component: listComponent
        parentObject: listArea
    }

    Component {
        id: listComponent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // A new connection clears the stored search text: the field follows.
            Connections {
                target: root.mainState

                function onChanged() {
                    if (root.mainState.contactsSearchText === "" && searchBar.searchText !== "")
                        searchController.clearSearch()
                }
            }

            RowLayout {
                objectName: "contactsSearchRow"
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                Layout.topMargin: 4
                visible: root.tabState.showSearchBar
                spacing: 0

                CustomSearchBar {
                    id: searchBar

                    objectName: "contactsSearchBar"
                    Layout.fillWidth: true
                    label: root.tabState.searchLabel
                    controller: searchController
                    onSearch: text => root.mainState.contactsSearchText = text
                }
                // Beside the bar rather than inside it: the menu's items bind to this tab.
                FilterPopupMenu {
                    objectName: "contactsFilterMenu"
                    iconText: ""
                    badge: root.tabState.isFiltered
                    items: [
                        FilterPopupMenuLabelItem { label: "Order" },
                        FilterPopupMenuRadioItem {
                            label: "A-Z"; value: "a-z"; groupValue: root.mainState.contactsOrder
                            onTapped: root.tabState.setOrder("a-z")
                        },
                        FilterPopupMenuRadioItem {
                            label: "Heard Recently"; value: "heard-recently"; groupValue: root.mainState.contactsOrder
                            onTapped: root.tabState.setOrder("heard-recently")
                        },
                        FilterPopupMenuRadioItem {
                            label: "Latest Messages"; value: "latest-messages"; groupValue: root.mainState.contactsOrder
                            onTapped: root.tabState.setOrder("latest-messages")
                        },
                        FilterPopupMenuLabelItem { label: "Filter" },
                        FilterPopupMenuCheckboxItem {
                            label: "All"; checked: root.tabState.hasFilter(root.mainState.contactFilters, "all")
                            onTapped: root.tabState.chooseFilter("all")
                        },
                        FilterPopupMenuCheckboxItem {
                            label: "Favourites"; checked: root.tabState.hasFilter(root.mainState.contactFilters, "favourite")
                            onTapped: root.tabState.chooseFilter("favourite")
                        },
                        FilterPopupMenuCheckboxItem {
                            label: "Users"; checked: root.tabState.hasFilter(root.mainState.contactFilters, "chat")
                            onTapped: root.tabState.chooseFilter("chat")
                        },
                        FilterPopupMenuCheckboxItem {
                            label: "Repeaters"; checked: root.tabState.hasFilter(root.mainState.contactFilters, "repeater")
                            onTapped: root.tabState.chooseFilter("repeater")
                        },
                        FilterPopupMenuCheckboxItem {
                            label: "Room Servers"; checked: root.tabState.hasFilter(root.mainState.contactFilters, "room")
                            onTapped: root.tabState.chooseFilter("room")
                        }
                    ]

                    AppIcon {
                        anchors.centerIn: parent
                        name: "filter_list"
                        color: root.palette.windowText
                        size: 24
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListView {
                    id: list

                    objectName: "contactsList"
                    anchors.fill: parent
                    visible: root.tabState.shownCount > 0
                    clip: true
                    bottomMargin: 8
                    model: root.tabState.shownContacts
                    Component.onCompleted: root.contactsList = list
                    boundsBehavior: Flickable.DragOverBounds

                    delegate: ContactListItem {
                        id: row

                        required property bool canPing
                        required property bool isSelected

                        width: list.width
                        showPublicKey: root.mainState.showPublicKeys
                        showUnreadCount: !root.multiSelect
                        // The Contacts dot follows the home screen's counts of every contact, not the rows.
                        // Both made once per row and swapped by visibility: a bound component cannot be
                        // loaded into a row. One cell fits either, so starting or ending a selection
                        // moves nothing in the row: the box is where it is drawn from its first frame.
                        trailing: Item {
                            implicitWidth: Math.max(selectBox.implicitWidth, menu.implicitWidth)
                            implicitHeight: Math.max(selectBox.implicitHeight, menu.implicitHeight)

                            CheckBox {
                                id: selectBox

                                objectName: "contactSelectBox"
                                anchors.centerIn: parent
                                visible: root.multiSelect
                                padding: 0
                                checked: row.isSelected
                                onToggled: {
                                    root.tabState.toggleContactSelected(row.contactId)
                                    // The selection decides, not the click.
                                    checked = Qt.binding(() => row.isSelected)
                                }
                            }
                            CustomPopupMenu {
                                id: menu

                                // Made at the first tap: most rows' menus are never opened.
                                property var entries: null

                                objectName: "contactMenu"
                                anchors.centerIn: parent
                                visible: !root.multiSelect
                                iconColour: row.palette.windowText
                                onAboutToOpen: if (!menu.entries) menu.entries = entriesComponent.createObject(menu)
                                items: !menu.entries ? []
                                       : row.canPing ? [menu.entries.detailsEntry, menu.entries.shareEntry, menu.entries.setPathEntry,
                                                        menu.entries.resetEntry, menu.entries.pingEntry, menu.entries.removeEntry,
                                                        menu.entries.favouriteEntry]
                                       : [menu.entries.detailsEntry, menu.entries.shareEntry, menu.entries.setPathEntry,
                                          menu.entries.resetEntry, menu.entries.removeEntry, menu.entries.favouriteEntry]

                                Component {
                                    id: entriesComponent

                                    QtObject {
                                        property TextMenuItem detailsEntry: TextMenuItem {
                                            title: "Details"
                                            onTapped: root.tabState.openDetails(row.contactId)
                                        }
                                        property TextMenuItem shareEntry: TextMenuItem {
                                            title: "Share"
                                            onTapped: root.tabState.shareContact(row.contactId)
                                        }
                                        property TextMenuItem setPathEntry: TextMenuItem {
                                            title: "Set Path"
                                            onTapped: root.tabState.setPath(row.contactId)
                                        }
                                        property TextMenuItem resetEntry: TextMenuItem {
                                            title: "Reset Path"
                                            onTapped: root.tabState.resetPath(row.contactId)
                                        }
                                        property TextMenuItem pingEntry: TextMenuItem {
                                            title: "Ping (Zero Hop)"
                                            onTapped: root.tabState.pingContact(row.contactId)
                                        }
                                        property TextMenuItem removeEntry: TextMenuItem {
                                            title: "Remove Contact"
                                            onTapped: root.tabState.removeContact(row.contactId)
                                        }
                                        property TextMenuItem favouriteEntry: TextMenuItem {
                                            title: "Favourite"
                                            iconText: row.isFavourite ? "\u2611" : "\u2610"
                                            onTapped: root.tabState.toggleFavourite(row.contactId)
                                        }
                                    }
                                }
                            }
                        }
                        onTapped: root.tabState.tapContact(row.contactId)
                        onLongPressed: if (!root.multiSelect) root.tabState.longPressContact(row.contactId)
                    }

                    ScrollBar.vertical: ScrollBar {}
                }

                EmptyStateActionWidget {
                    id: emptyState

                    objectName: "contactsEmptyState"
                    anchors.fill: parent
                    visible: root.tabState.shownContacts.loaded && root.tabState.shownCount === 0
                    boundsBehavior: Flickable.DragOverBounds
                    // Content as tall as the view only drags vertically when told so; pulling needs it.
                    flickableDirection: Flickable.VerticalFlick
                    title: root.tabState.emptyTitle
                    message: root.tabState.emptyMessage
                    iconName: "person"
                    hasAction: root.tabState.emptyAction !== ""
                    actionLabel: root.tabState.emptyActionLabel
                    onAction: {
                        if (root.tabState.emptyAction === "clearSearch")
                            searchController.clearSearch()
                        else
                            root.tabState.showAllContacts()
                    }
                }

                PullToRefresh {
                    objectName: "contactsPullToRefresh"
                    anchors.fill: parent
                    target: list.visible ? list : emptyState
                    pullEnabled: root.mainState.isPullToRefreshEnabled && !root.multiSelect
                    refreshing: root.mainState.isSyncingContacts
                    onRefresh: if (!root.multiSelect) root.mainState.refreshContacts()
                }
            }
        }
    }

    NumberAnimation {
        id: scrollAnimation

        target: root.contactsList
        property: "contentY"
        duration: 200
        easing.type: Easing.InOutQuad
    }
}
