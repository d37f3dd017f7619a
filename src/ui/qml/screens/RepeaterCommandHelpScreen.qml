pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The commands a repeater understands, searchable; a tap returns the command to the command line.
Page {
    id: page

    readonly property RepeaterCommandHelpScreenState state: screenState

    objectName: "repeaterCommandHelpScreen"

    RepeaterCommandHelpScreenState {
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
                title: "Help"
                subtitle: "Repeater Commands"
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            InfoBannerWidget {
                objectName: "helpBanner"
                Layout.fillWidth: true
                text: "Some commands require latest firmware."
                iconName: "info"
            }
            CustomSearchBar {
                objectName: "helpSearchBar"
                Layout.fillWidth: true
                label: "Search commands"
                controller: searchController
                onSearch: text => screenState.query = text
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                EmptyStateActionWidget {
                    objectName: "helpEmptyState"
                    anchors.fill: parent
                    visible: screenState.emptyKind !== ""
                    title: screenState.emptyKind === "noResults" ? "No Results" : "No Commands"
                    message: screenState.emptyKind === "noResults" ? "Nothing matches your search query."
                                                                   : "This help section is empty."
                    iconName: screenState.emptyKind === "noResults" ? "search" : "question_mark"
                    hasAction: screenState.emptyKind === "noResults"
                    actionLabel: "Clear Search"
                    onAction: searchController.clearSearch()
                }
                ListView {
                    objectName: "helpList"
                    anchors.fill: parent
                    visible: screenState.emptyKind === ""
                    clip: true
                    model: screenState.rows

                    delegate: ItemDelegate {
                        id: card

                        required property var modelData
                        required property int index

                        objectName: "helpRow"
                        focusPolicy: Qt.TabFocus
                        width: ListView.view.width
                        onClicked: screenState.choose(index)

                        contentItem: RowLayout {
                            spacing: 12

                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2

                                Label {
                                    objectName: "helpCommand"
                                    Layout.fillWidth: true
                                    text: card.modelData.command
                                    textFormat: Text.PlainText
                                    font.pixelSize: 16
                                    font.bold: true
                                    wrapMode: Text.Wrap
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: card.modelData.description
                                    textFormat: Text.PlainText
                                    font.pixelSize: 14
                                    opacity: 0.7
                                    wrapMode: Text.Wrap
                                }
                            }
                            AppIcon {
                                name: "chevron_right"
                                size: 20
                                color: card.palette.windowText
                            }
                        }

                        Rectangle {
                            objectName: "helpDivider"
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: AppColours.divider
                        }
                    }

                    ScrollBar.vertical: ScrollBar {}
                }
            }
        }
    }
}
