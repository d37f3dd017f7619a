pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Asks the repeaters or sensors in direct range to answer, and lists each answer with the SNR both ways.
Page {
    id: page

    readonly property DiscoverNodesScreenState state: screenState

    objectName: "discoverNodesScreen"

    DiscoverNodesScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: "Discover Nodes"

        ToolButton {
            objectName: "clearResultsButton"
            visible: screenState.resultCount > 0
            onClicked: screenState.clearPressed()

            AppIcon {
                anchors.centerIn: parent
                name: "delete"
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            InfoBannerWidget {
                objectName: "discoverBanner"
                Layout.fillWidth: true
                visible: screenState.supported && (screenState.discovering || screenState.resultCount > 0)
                busy: screenState.discovering
                text: screenState.bannerText
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListView {
                    objectName: "discoveredList"
                    anchors.fill: parent
                    visible: screenState.supported && screenState.resultCount > 0
                    clip: true
                    model: screenState.rows
                    bottomMargin: 88
                    ScrollBar.vertical: ScrollBar {}

                    delegate: ItemDelegate {
                        id: row

                        required property int index
                        required property int contactType
                        required property string rowTitle
                        required property string keyText
                        required property real requestSnr
                        required property real replySnr
                        required property string requestSnrText
                        required property string replySnrText
                        required property bool added
                        required property bool busy

                        objectName: "discoveredRow"
                        focusPolicy: Qt.TabFocus
                        width: ListView.view.width
                        padding: 0
                        onClicked: screenState.rowTapped(row.index)

                        contentItem: RowLayout {
                            spacing: 12

                            ContactAvatar {
                                Layout.leftMargin: 16
                                Layout.alignment: Qt.AlignVCenter
                                contactType: row.contactType
                                name: "Repeater"
                                radius: 20
                                initialsSize: 14
                                elevation: 0
                                showContactInitials: true
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                Layout.topMargin: 8
                                Layout.bottomMargin: 8
                                spacing: 1

                                Label {
                                    objectName: "discoveredTitle"
                                    Layout.fillWidth: true
                                    text: OneLine.of(row.rowTitle)
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 16
                                }
                                Label {
                                    objectName: "discoveredKey"
                                    Layout.fillWidth: true
                                    text: row.keyText
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.pixelSize: 12
                                    opacity: 0.75
                                }
                                Flow {
                                    Layout.fillWidth: true
                                    spacing: 2

                                    SnrSignalBar {
                                        snr: row.requestSnr
                                        iconSize: 18
                                        minWidth: 1
                                    }
                                    Label {
                                        objectName: "discoveredRequestSnr"
                                        height: 26
                                        verticalAlignment: Text.AlignVCenter
                                        text: row.requestSnrText
                                        textFormat: Text.PlainText
                                        font.pixelSize: 12
                                    }
                                    Label {
                                        height: 26
                                        verticalAlignment: Text.AlignVCenter
                                        text: " \u2022 "
                                        font.pixelSize: 12
                                    }
                                    SnrSignalBar {
                                        snr: row.replySnr
                                        iconSize: 18
                                        minWidth: 1
                                    }
                                    Label {
                                        objectName: "discoveredReplySnr"
                                        height: 26
                                        verticalAlignment: Text.AlignVCenter
                                        text: row.replySnrText
                                        textFormat: Text.PlainText
                                        font.pixelSize: 12
                                    }
                                }
                            }
                            ToolButton {
                                objectName: "discoveredAdded"
                                Layout.rightMargin: 12
                                visible: row.added
                                onClicked: screenState.addedTapped()

                                AppIcon {
                                    anchors.centerIn: parent
                                    name: "check"
                                    color: "#4CAF50"
                                }
                            }
                            ProgressOutlinedTextButtonWidget {
                                objectName: "discoveredAdd"
                                Layout.rightMargin: 12
                                visible: !row.added
                                label: "Add"
                                busy: row.busy
                                onPressAction: screenState.addPressed(row.index)
                            }
                        }
                    }
                }

                EmptyStateActionWidget {
                    objectName: "discoverEmpty"
                    anchors.fill: parent
                    visible: !screenState.supported || screenState.resultCount === 0
                    iconName: screenState.supported ? "radar" : "system_update"
                    title: screenState.emptyTitle
                    message: screenState.emptyMessage
                }

                ColumnLayout {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 48
                    visible: screenState.supported && !screenState.discovering && screenState.resultCount === 0
                    spacing: 8

                    Repeater {
                        model: [
                            { "name": "discoverRepeatersButton", "label": "Discover Repeaters", "icon": "cell_tower", "type": 2 },
                            { "name": "discoverSensorsButton", "label": "Discover Sensors", "icon": "memory", "type": 4 }
                        ]

                        delegate: Button {
                            id: discoverButton

                            required property var modelData

                            objectName: modelData.name
                            Layout.preferredWidth: 240
                            // As tall as the other raised buttons: the style's insets would take 12 of it.
                            implicitHeight: 50
                            topInset: 0
                            bottomInset: 0
                            onClicked: screenState.discoverPressed(modelData.type)

                            background: Rectangle {
                                radius: 8
                                color: discoverButton.down ? AppColours.slatePressed : AppColours.slate
                            }
                            contentItem: RowLayout {
                                spacing: 8

                                Item { Layout.fillWidth: true }
                                AppIcon {
                                    name: discoverButton.modelData.icon
                                    size: 20
                                }
                                Text {
                                    text: discoverButton.modelData.label
                                    color: "white"
                                    font.pixelSize: 15
                                }
                                Item { Layout.fillWidth: true }
                            }
                        }
                    }
                }

                RoundButton {
                    objectName: "refreshDiscoveryButton"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 16
                    width: 56
                    height: 56
                    visible: screenState.supported && !screenState.discovering && screenState.resultCount > 0
                    onClicked: screenState.refreshPressed()

                    AppIcon {
                        anchors.centerIn: parent
                        name: "refresh"
                        color: page.palette.windowText
                    }
                }
            }
        }
    }
}
