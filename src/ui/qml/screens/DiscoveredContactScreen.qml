pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// One heard node, read-only: its header, cards, fields, advert path and tools, following its row live.
Page {
    id: page

    property alias publicKeyHex: screenState.publicKeyHex
    readonly property DiscoveredContactScreenState state: screenState

    objectName: "discoveredContactScreen"

    DiscoveredContactScreenState {
        id: screenState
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
                title: "Discovered Contact"
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Flickable {
            id: flick

            objectName: "discoveredContactScroll"
            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            clip: true

            ColumnLayout {
                id: column

                x: 16
                y: 16
                width: flick.width - 32
                spacing: 12

                Item {
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 70
                    implicitHeight: 70

                    ContactAvatar {
                        objectName: "nodeAvatar"
                        anchors.fill: parent
                        visible: screenState.hasNode
                        contactType: screenState.nodeType
                        name: screenState.title
                        radius: 35
                        initialsSize: 24
                        elevation: 0
                        showContactInitials: true
                        onTapped: screenState.avatarPressed()
                    }
                    Rectangle {
                        objectName: "noNodeAvatar"
                        anchors.fill: parent
                        visible: !screenState.hasNode
                        radius: 35
                        color: "#757575"

                        AppIcon {
                            anchors.centerIn: parent
                            name: "question_mark"
                            size: 32
                        }
                    }
                }
                Label {
                    objectName: "nodeName"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: screenState.title
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "nodeShortKey"
                    Layout.fillWidth: true
                    Layout.topMargin: -8
                    horizontalAlignment: Text.AlignHCenter
                    text: screenState.shortKey
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    opacity: 0.7
                }

                Flickable {
                    Layout.fillWidth: true
                    implicitHeight: cardRow.implicitHeight
                    contentWidth: Math.max(width, cardRow.implicitWidth)
                    flickableDirection: Flickable.HorizontalFlick
                    clip: true

                    Row {
                        id: cardRow

                        x: Math.max(0, (parent.width - implicitWidth) / 2)
                        spacing: 8

                        Repeater {
                            model: screenState.cards

                            CardButton {
                                required property string modelData

                                objectName: "nodeCard"
                                label: modelData
                                iconName: modelData === "Add" ? "person_add"
                                        : modelData === "Added" ? "check"
                                        : modelData === "View" ? "person"
                                        : "share"
                                onClicked: screenState.cardPressed(modelData)
                            }
                        }
                    }
                }

                ContactDetailField {
                    objectName: "nameField"
                    Layout.fillWidth: true
                    label: "Name"
                    text: screenState.nameText
                    iconName: "person"
                }
                ContactDetailField {
                    objectName: "publicKeyField"
                    Layout.fillWidth: true
                    label: "Public Key"
                    text: screenState.publicKeyText
                    iconName: "key"

                    ToolButton {
                        objectName: "copyKeyButton"
                        onClicked: screenState.copyKeyPressed()

                        AppIcon {
                            anchors.centerIn: parent
                            name: "copy"
                            color: page.palette.windowText
                            size: 20
                        }
                    }
                }
                ContactDetailField {
                    objectName: "positionField"
                    Layout.fillWidth: true
                    label: "Position"
                    text: screenState.positionText
                    iconName: "map"

                    ToolButton {
                        objectName: "copyPositionButton"
                        onClicked: screenState.copyPositionPressed()

                        AppIcon {
                            anchors.centerIn: parent
                            name: "copy"
                            color: page.palette.windowText
                            size: 20
                        }
                    }
                }
                ContactDetailField {
                    objectName: "distanceField"
                    Layout.fillWidth: true
                    label: "Distance Away"
                    text: screenState.hasNode ? screenState.distanceText : "Unknown"
                    iconName: "route"
                }
                ContactDetailField {
                    objectName: "typeField"
                    Layout.fillWidth: true
                    label: "Contact Type"
                    text: screenState.typeText
                    iconName: "info"
                }

                ListViewHeaderWidget {
                    Layout.fillWidth: true
                    margin: 0
                    title: "Last Advert Heard"
                }
                ContactDetailField {
                    objectName: "lastAdvertField"
                    Layout.fillWidth: true
                    label: screenState.lastAdvertLabel
                    text: screenState.lastAdvertText
                    iconName: "signal_bars"
                }

                ListViewHeaderWidget {
                    Layout.fillWidth: true
                    margin: 0
                    title: "Advert Path"
                }
                ContactDetailField {
                    objectName: "hopsField"
                    Layout.fillWidth: true
                    label: "Hops Away"
                    text: screenState.hopsText
                    iconName: "cell_tower"
                }
                ContactDetailField {
                    objectName: "advertPathField"
                    Layout.fillWidth: true
                    label: "Advert Path"
                    text: screenState.advertPathText
                    iconName: "route"
                }

                ListViewHeaderWidget {
                    Layout.fillWidth: true
                    margin: 0
                    title: "Extra Tools"
                }
                Repeater {
                    model: ["View Advert Path", "View on Discover Map", "Share", "Remove from Discover"]

                    SettingsListItem {
                        required property string modelData

                        objectName: "nodeToolRow"
                        Layout.fillWidth: true
                        title: modelData
                        iconName: modelData === "View Advert Path" ? "route"
                                : modelData === "View on Discover Map" ? "map"
                                : modelData === "Share" ? "share"
                                : "delete"
                        onActivated: screenState.toolRowPressed(modelData)
                    }
                }
            }
        }
    }
}
