pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The server's suggested radio settings, a full screen: stored ones at once, refreshed in the
// background; a tap closes the screen and hands the entry to its opener.
Page {
    id: sheet

    property alias requestTicket: pickerState.requestTicket

    objectName: "suggestedRadioSettingsSheet"
    padding: 0

    SuggestedRadioSettingsSelectorBottomSheetState {
        id: pickerState
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 4

            ToolButton {
                objectName: "sheetCloseButton"
                onClicked: NavigationHost.goBack()

                AppIcon {
                    anchors.centerIn: parent
                    name: "close"
                    color: "white"
                }
            }
            AppBarTitle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                title: pickerState.title
            }
        }
    }

    CustomSearchBarController {
        id: searchController
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        InfoBannerWidget {
            objectName: "presetsInfoBanner"
            Layout.fillWidth: true
            visible: pickerState.hasInfoMessage
            text: pickerState.infoMessage
        }
        CustomSearchBar {
            objectName: "presetsSearchBar"
            Layout.fillWidth: true
            controller: searchController
            onSearch: text => {
                pickerState.searchQuery = text
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            readonly property bool loading: pickerState.isLoading
            readonly property int shownCount: pickerState.shownEntries.length
            readonly property bool searching: pickerState.searchQuery !== ""

            BusyIndicator {
                objectName: "presetsSpinner"
                anchors.centerIn: parent
                visible: parent.loading
                running: visible
            }
            EmptyStateActionWidget {
                objectName: "presetsNoResults"
                anchors.fill: parent
                visible: !parent.loading && parent.shownCount === 0 && parent.searching
                iconName: "search"
                title: "No Results"
                message: "Nothing matches your search query."
                actionLabel: "Clear Search"
                hasAction: true
                onAction: searchController.clearSearch()
            }
            EmptyStateActionWidget {
                objectName: "presetsEmpty"
                anchors.fill: parent
                visible: !parent.loading && parent.shownCount === 0 && !parent.searching
                iconName: "info"
                title: "No Suggested Settings"
                message: "We don't have any suggestions available."
                actionLabel: "Reload"
                hasAction: true
                onAction: pickerState.reloadPressed()
            }
            ListView {
                id: list

                objectName: "presetsList"
                anchors.fill: parent
                visible: !parent.loading && parent.shownCount > 0
                clip: true
                model: pickerState.shownEntries

                delegate: ItemDelegate {
                    id: row

                    required property var modelData

                    objectName: "presetRow"
                    focusPolicy: Qt.TabFocus
                    width: ListView.view.width
                    onClicked: pickerState.select(row.modelData.index)

                    contentItem: ColumnLayout {
                        spacing: 2

                        Label {
                            objectName: "presetTitle"
                            Layout.fillWidth: true
                            text: row.modelData.title
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            wrapMode: Text.Wrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.description
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            opacity: 0.7
                            wrapMode: Text.Wrap
                        }
                    }

                    Rectangle {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        height: 1
                        color: AppColours.divider
                    }
                }
            }
            PullToRefresh {
                id: pull

                property bool pullRefreshing: false

                objectName: "presetsPullToRefresh"
                anchors.fill: parent
                target: list
                pullEnabled: list.visible
                refreshing: pullRefreshing
                onRefresh: {
                    pullRefreshing = true
                    pickerState.reloadPressed()
                }

                Connections {
                    target: pickerState

                    function onReloaded() {
                        pull.pullRefreshing = false
                    }
                }
            }
        }
    }
}
