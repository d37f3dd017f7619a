pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Picks one or several stored contacts; the opener gets the choice once the screen has closed.
Page {
    id: page

    property alias requestTicket: screenState.requestTicket
    readonly property ContactSelectorState state: screenState

    objectName: "contactSelector"

    ContactSelectorState {
        id: screenState
    }
    CustomSearchBarController {
        id: searchController
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 4

            ToolButton {
                objectName: "selectorCloseButton"
                onClicked: screenState.closePressed()

                AppIcon {
                    anchors.centerIn: parent
                    name: "close"
                }
            }
            AppBarTitle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                title: screenState.title
            }
            ToolButton {
                objectName: "selectorConfirmButton"
                visible: screenState.multiSelect
                onClicked: screenState.confirm()

                AppIcon {
                    anchors.centerIn: parent
                    name: "check"
                }
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                spacing: 0

                CustomSearchBar {
                    objectName: "selectorSearchBar"
                    Layout.fillWidth: true
                    label: "Search"
                    autofocus: true
                    controller: searchController
                    onSearch: text => screenState.searchText = text
                }
                FilterPopupMenu {
                    id: filterMenu

                    readonly property FilterPopupMenuCheckboxItem usersEntry: FilterPopupMenuCheckboxItem {
                        label: "Users"
                        checked: filterMenu.isOn(1, screenState.filterEntries)
                        onTapped: screenState.toggleFilter(1)
                    }
                    readonly property FilterPopupMenuCheckboxItem repeatersEntry: FilterPopupMenuCheckboxItem {
                        label: "Repeaters"
                        checked: filterMenu.isOn(2, screenState.filterEntries)
                        onTapped: screenState.toggleFilter(2)
                    }
                    readonly property FilterPopupMenuCheckboxItem roomsEntry: FilterPopupMenuCheckboxItem {
                        label: "Room Servers"
                        checked: filterMenu.isOn(3, screenState.filterEntries)
                        onTapped: screenState.toggleFilter(3)
                    }

                    function allowed(type, entries) {
                        return entries.some(entry => entry.type === type)
                    }
                    function isOn(type, entries) {
                        return entries.some(entry => entry.type === type && entry.checked)
                    }

                    objectName: "selectorFilterMenu"
                    iconName: "filter_list"
                    iconColour: page.palette.windowText
                    items: (allowed(1, screenState.filterEntries) ? [usersEntry] : [])
                           .concat(allowed(2, screenState.filterEntries) ? [repeatersEntry] : [])
                           .concat(allowed(3, screenState.filterEntries) ? [roomsEntry] : [])
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListView {
                    id: list

                    objectName: "selectorList"
                    anchors.fill: parent
                    visible: screenState.rows.length > 0
                    clip: true
                    model: screenState.rows

                    delegate: ItemDelegate {
                        id: row

                        required property var modelData

                        objectName: "selectorRow"
                        focusPolicy: Qt.TabFocus
                        width: list.width
                        padding: 12
                        onClicked: screenState.rowTapped(row.modelData.publicKeyHex)

                        contentItem: RowLayout {
                            spacing: 12

                            ContactAvatar {
                                contactType: row.modelData.contactType
                                name: row.modelData.displayName
                                radius: 20
                                initialsSize: 14
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2

                                Label {
                                    objectName: "selectorRowName"
                                    Layout.fillWidth: true
                                    text: OneLine.of(row.modelData.displayName)
                                    textFormat: Text.PlainText
                                    font.pixelSize: 16
                                    elide: Text.ElideRight
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: row.modelData.shortKey
                                    textFormat: Text.PlainText
                                    font.pixelSize: 13
                                    opacity: 0.7
                                }
                            }
                            CheckBox {
                                objectName: "selectorRowCheckBox"
                                visible: screenState.multiSelect
                                padding: 0
                                checked: screenState.chosenKeys.includes(row.modelData.publicKeyHex)
                                onToggled: {
                                    screenState.rowTapped(row.modelData.publicKeyHex)
                                    checked = Qt.binding(() => screenState.chosenKeys.includes(row.modelData.publicKeyHex))
                                }
                            }
                        }
                        background: Rectangle {
                            color: row.down ? Qt.darker(row.palette.base, 1.1) : row.palette.base

                            Rectangle {
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.bottom: parent.bottom
                                height: 0.75
                                color: AppColours.divider
                            }
                        }
                    }

                    ScrollBar.vertical: ScrollBar {}
                }

                EmptyStateActionWidget {
                    objectName: "selectorEmptyState"
                    anchors.fill: parent
                    visible: screenState.loaded && screenState.rows.length === 0
                    title: screenState.emptyTitle
                    message: screenState.emptyMessage
                    iconName: screenState.emptyIsSearch ? "search" : screenState.emptyIconName
                    hasAction: screenState.emptyIsSearch
                    actionLabel: "Clear Search"
                    onAction: searchController.clearSearch()
                }
            }
        }
    }
}
