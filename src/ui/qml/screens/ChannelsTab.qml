pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The home screen's Channels tab: the search bar with the order menu, the channel rows and, in
// their place, the empty states. Pulling the list down runs the channel sync.
Item {
    id: root

    required property MainScreenState home

    readonly property ChannelsTabState tabState: ChannelsTabState {
        home: root.home
    }
    readonly property CustomSearchBarController searchController: CustomSearchBarController {}

    function scrollToTop() {
        scrollAnimation.to = list.originY
        scrollAnimation.restart()
    }

    objectName: "channelsTab"

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        CustomSearchBar {
            id: searchBar

            objectName: "channelsSearchBar"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 4
            visible: root.tabState.showSearchBar
            label: root.tabState.searchLabel
            controller: root.searchController
            onSearch: text => root.home.channelsSearchText = text

            filterMenu: Component {
                FilterPopupMenu {
                    objectName: "channelsOrderMenu"
                    iconName: "filter_list"
                    iconColour: palette.windowText
                    badge: false
                    items: [
                        FilterPopupMenuLabelItem { label: "Order" },
                        FilterPopupMenuRadioItem {
                            label: "A-Z"
                            value: "a-z"
                            groupValue: root.home.channelsOrder
                            onTapped: root.home.channelsOrder = "a-z"
                        },
                        FilterPopupMenuRadioItem {
                            label: "Latest Messages"
                            value: "latest-messages"
                            groupValue: root.home.channelsOrder
                            onTapped: root.home.channelsOrder = "latest-messages"
                        }
                    ]
                }
            }
        }
        // A new connection's start-up forgets the search; the field follows.
        Connections {
            target: root.home

            function onChanged() {
                if (root.home.channelsSearchText === "" && searchBar.searchText !== "")
                    searchBar.clear()
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            ListView {
                id: list

                objectName: "channelsList"
                anchors.fill: parent
                visible: root.tabState.emptyState === ChannelsTabState.EmptyState.none
                model: root.tabState.shownChannels
                boundsBehavior: Flickable.DragOverBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: ChannelListItem {
                    id: row

                    width: ListView.view.width
                    onTapped: root.tabState.openChannel(row.channelIndex)
                    // The Channels dot follows the home screen's counts of every channel, not only of the rows on screen.
                }

                NumberAnimation {
                    id: scrollAnimation

                    target: list
                    property: "contentY"
                    duration: 200
                    easing.type: Easing.InOutQuad
                }
            }
            EmptyStateActionWidget {
                id: emptyState

                objectName: "channelsEmptyState"
                anchors.fill: parent
                visible: !list.visible
                // Pullable even when its content fits.
                flickableDirection: Flickable.VerticalFlick
                boundsBehavior: Flickable.DragOverBounds
                title: root.tabState.emptyTitle
                message: root.tabState.emptyMessage
                iconName: root.tabState.emptyState === ChannelsTabState.EmptyState.notConnected ? "bluetooth_disabled"
                        : root.tabState.emptyState === ChannelsTabState.EmptyState.noResults ? "search" : "groups"
                hasAction: root.tabState.emptyActionLabel !== ""
                actionLabel: root.tabState.emptyActionLabel
                onAction: {
                    if (root.tabState.emptyState === ChannelsTabState.EmptyState.noResults)
                        root.searchController.clearSearch()
                    else
                        root.tabState.openAddChannelScreen()
                }
            }
            PullToRefresh {
                objectName: "channelsPullToRefresh"
                anchors.fill: parent
                target: list.visible ? list : emptyState
                pullEnabled: true
                refreshing: root.home.isSyncingChannels
                onRefresh: root.home.refreshChannels()
            }
        }
    }
}
