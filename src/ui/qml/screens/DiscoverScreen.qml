pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The heard nodes: a searchable, ordered list with add buttons and a selection mode, and their map.
Page {
    id: page

    readonly property DiscoverScreenState state: screenState

    objectName: "discoverScreen"

    DiscoverScreenState {
        id: screenState
    }
    CustomSearchBarController {
        id: searchController
    }

    header: ToolBar {
        RowLayout {
            objectName: "discoverAppBar"
            anchors.fill: parent
            visible: !screenState.isSelectionMode
            spacing: 4

            ToolButton {
                objectName: "backButton"
                onClicked: NavigationHost.goBack()

                AppIcon {
                    anchors.centerIn: parent
                    name: "back"
                }
            }
            AppBarTitle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                title: "Discover"
                subtitle: "Recent Node Adverts"
            }
            CustomPopupMenu {
                id: discoverMenu

                readonly property TextMenuItem clearEntry: TextMenuItem {
                    title: "Clear Discover List"
                    iconName: "delete"
                    onTapped: screenState.clearAllPressed()
                }

                objectName: "discoverMenu"
                items: [discoverMenu.clearEntry]
            }
        }
        RowLayout {
            objectName: "discoverSelectionBar"
            anchors.fill: parent
            visible: screenState.isSelectionMode
            spacing: 4

            ToolButton {
                objectName: "selectionCloseButton"
                onClicked: screenState.exitContactMultiSelectMode()

                AppIcon {
                    anchors.centerIn: parent
                    name: "close"
                    size: 22
                }
            }
            Label {
                objectName: "selectionTitle"
                Layout.fillWidth: true
                text: screenState.selectionTitle
                color: "white"
                font.pixelSize: 20
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
            ToolButton {
                objectName: "selectionDeleteButton"
                onClicked: screenState.removePressed()

                AppIcon {
                    anchors.centerIn: parent
                    name: "delete"
                    size: 22
                }
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            InfoBannerWidget {
                objectName: "autoAddBanner"
                Layout.fillWidth: true
                visible: screenState.showAutoAddBanner
                text: "Your device is set to auto add new contacts when they're discovered."
            }

            // Both tabs stay built, so a switch keeps the list's place and the map's camera.
            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: screenState.tabIndex

                ColumnLayout {
                    objectName: "discoverListView"
                    spacing: 0

                    RowLayout {
                        Layout.fillWidth: true
                        Layout.leftMargin: 8
                        Layout.rightMargin: 8
                        Layout.topMargin: 4
                        spacing: 0

                        CustomSearchBar {
                            objectName: "discoverSearchBar"
                            Layout.fillWidth: true
                            label: screenState.searchLabel
                            controller: searchController
                            onSearch: text => screenState.searchText = text
                        }
                        FilterPopupMenu {
                            objectName: "discoverOrderMenu"
                            iconText: ""
                            badge: screenState.isOrdered
                            items: [
                                FilterPopupMenuLabelItem { label: "Order" },
                                FilterPopupMenuRadioItem {
                                    label: "Heard Recently"; value: "heard-recently"; groupValue: screenState.order
                                    onTapped: screenState.order = "heard-recently"
                                },
                                FilterPopupMenuRadioItem {
                                    label: "Least Hops"; value: "least-hops"; groupValue: screenState.order
                                    onTapped: screenState.order = "least-hops"
                                },
                                FilterPopupMenuRadioItem {
                                    label: "Most Hops"; value: "most-hops"; groupValue: screenState.order
                                    onTapped: screenState.order = "most-hops"
                                }
                            ]

                            AppIcon {
                                anchors.centerIn: parent
                                name: "filter_list"
                                color: page.palette.windowText
                                size: 24
                            }
                        }
                    }

                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true

                        ListView {
                            id: list

                            objectName: "discoverList"
                            anchors.fill: parent
                            visible: screenState.emptyState === ""
                            clip: true
                            bottomMargin: 8
                            model: screenState.rows

                            delegate: ItemDelegate {
                                id: row

                                required property int index
                                required property string name
                                required property int contactType
                                required property string shortKey
                                required property string heardText
                                required property string trailing
                                required property bool isAdding
                                required property bool isSelected

                                objectName: "discoverRow"
                                focusPolicy: Qt.TabFocus
                                width: list.width
                                padding: 12
                                topPadding: 10
                                bottomPadding: 10
                                onClicked: screenState.rowTapped(row.index)
                                onPressAndHold: screenState.rowLongPressed(row.index)

                                contentItem: RowLayout {
                                    spacing: 14

                                    ContactAvatar {
                                        Layout.preferredWidth: 40
                                        Layout.preferredHeight: 40
                                        contactType: row.contactType
                                        name: row.name
                                        radius: 20
                                        initialsSize: 14
                                        elevation: 0
                                        showContactInitials: true
                                        onTapped: screenState.rowTapped(row.index)
                                        onLongPressed: screenState.rowLongPressed(row.index)
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2

                                        Label {
                                            objectName: "discoverRowName"
                                            Layout.fillWidth: true
                                            text: OneLine.of(row.name)
                                            textFormat: Text.PlainText
                                            font.pixelSize: 16
                                            font.weight: Font.Medium
                                            elide: Text.ElideRight
                                        }
                                        Label {
                                            objectName: "discoverRowKey"
                                            Layout.fillWidth: true
                                            text: row.shortKey
                                            textFormat: Text.PlainText
                                            font.family: "monospace"
                                            font.pixelSize: 12
                                            opacity: 0.6
                                            elide: Text.ElideRight
                                        }
                                        RowLayout {
                                            Layout.fillWidth: true
                                            spacing: 4

                                            AppIcon {
                                                name: "sensors"
                                                color: page.palette.windowText
                                                opacity: 0.6
                                                size: 16
                                            }
                                            Label {
                                                objectName: "discoverRowHeard"
                                                Layout.fillWidth: true
                                                text: row.heardText
                                                textFormat: Text.PlainText
                                                font.pixelSize: 12
                                                opacity: 0.6
                                                elide: Text.ElideRight
                                            }
                                        }
                                    }
                                    CheckBox {
                                        objectName: "discoverSelectBox"
                                        visible: row.trailing === "checkbox"
                                        padding: 0
                                        checked: row.isSelected
                                        onToggled: {
                                            screenState.rowTapped(row.index)
                                            // The selection decides, not the click.
                                            checked = Qt.binding(() => row.isSelected)
                                        }
                                    }
                                    ToolButton {
                                        objectName: "discoverAddedButton"
                                        visible: row.trailing === "added"
                                        onClicked: screenState.addedPressed()

                                        AppIcon {
                                            anchors.centerIn: parent
                                            name: "check"
                                            color: "#43a047"
                                            size: 22
                                        }
                                    }
                                    ProgressOutlinedTextButtonWidget {
                                        objectName: "discoverAddButton"
                                        visible: row.trailing === "add"
                                        label: "Add"
                                        busy: row.isAdding
                                        onPressAction: screenState.addPressed(row.index)
                                    }
                                }
                            }
                        }
                        EmptyStateActionWidget {
                            objectName: "discoverNoResults"
                            anchors.fill: parent
                            visible: screenState.emptyState === "noResults"
                            iconName: "search"
                            title: "No Results"
                            message: "No nodes match your search."
                            hasAction: true
                            actionLabel: "Clear Search"
                            onAction: searchController.clearSearch()
                        }
                        EmptyStateActionWidget {
                            objectName: "discoverNoAdverts"
                            anchors.fill: parent
                            visible: screenState.emptyState === "noAdverts"
                            iconName: "sensors"
                            title: "No Adverts Received"
                            message: "If someone Adverts, they will show up here."
                        }
                    }
                }
                DiscoverMapWidget {
                    objectName: "discoverMapTab"
                }
            }
        }
    }

    footer: TabBar {
        objectName: "discoverTabs"
        currentIndex: screenState.tabIndex

        IconTabButton {
            objectName: "listViewTabButton"
            text: "List View"
            iconName: "list"
            onClicked: screenState.selectTab(TabBar.index)
        }
        IconTabButton {
            objectName: "mapViewTabButton"
            text: "Map View"
            iconName: "map"
            onClicked: screenState.selectTab(TabBar.index)
        }
    }
}
