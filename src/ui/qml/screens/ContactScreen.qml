pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// One stored contact: its header, action cards, fields, path and tools by type, following the row live.
Page {
    id: page

    property alias publicKeyHex: screenState.publicKeyHex
    readonly property ContactScreenState state: screenState

    objectName: "contactScreen"

    ContactScreenState {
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
                title: "Contact"
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Flickable {
            id: flick

            objectName: "contactScroll"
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
                        objectName: "contactAvatar"
                        anchors.fill: parent
                        visible: screenState.hasContact
                        contactType: screenState.contactType
                        name: screenState.displayName
                        radius: 35
                        initialsSize: 24
                        onTapped: screenState.avatarPressed()
                        onLongPressed: screenState.avatarLongPressed()
                    }
                    Rectangle {
                        objectName: "noContactAvatar"
                        anchors.fill: parent
                        visible: !screenState.hasContact
                        radius: 35
                        color: "#9e9e9e"

                        AppIcon {
                            anchors.centerIn: parent
                            name: "question_mark"
                            size: 32
                        }
                    }
                }
                Label {
                    objectName: "contactName"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: screenState.displayName
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "contactShortKey"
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
                    visible: screenState.cards.length > 0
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

                                objectName: "contactCard"
                                label: modelData
                                iconName: modelData === "Message" ? "message"
                                        : modelData === "Manage" ? "cell_tower"
                                        : modelData === "Telemetry" ? "sensors"
                                        : modelData === "Share" ? "share"
                                        : screenState.isFavourite ? "star" : "star_outline"
                                iconColor: modelData === "Favourite" && screenState.isFavourite ? "#FFA000" : page.palette.windowText
                                onClicked: screenState.cardPressed(modelData)
                            }
                        }
                    }
                }

                ContactDetailField {
                    objectName: "nameField"
                    Layout.fillWidth: true
                    label: "Name"
                    text: screenState.hasContact ? screenState.displayName : ""
                    iconName: "person"

                    ToolButton {
                        objectName: "renameButton"
                        visible: screenState.hasContact
                        onClicked: screenState.renamePressed()

                        AppIcon {
                            anchors.centerIn: parent
                            name: "edit"
                            color: page.palette.windowText
                            size: 20
                        }
                    }
                }
                ContactDetailField {
                    objectName: "publicKeyField"
                    Layout.fillWidth: true
                    label: "Public Key"
                    text: screenState.publicKeyText
                    iconName: "key"

                    ToolButton {
                        objectName: "copyKeyButton"
                        visible: screenState.hasContact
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

                    CustomPopupMenu {
                        id: positionMenu

                        readonly property TextMenuItem copyEntry: TextMenuItem {
                            title: "Copy"
                            onTapped: screenState.copyPositionPressed()
                        }
                        readonly property TextMenuItem forgetEntry: TextMenuItem {
                            title: "Forget Position"
                            onTapped: screenState.forgetPositionPressed()
                        }

                        objectName: "positionMenu"
                        visible: screenState.hasContact
                        iconColour: page.palette.windowText
                        items: [positionMenu.copyEntry, positionMenu.forgetEntry]
                    }
                }
                ContactDetailField {
                    objectName: "distanceField"
                    Layout.fillWidth: true
                    label: "Distance Away"
                    text: screenState.hasContact ? screenState.distanceText : "Unknown"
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
                    title: "Path"
                }
                ContactDetailField {
                    objectName: "hopsField"
                    Layout.fillWidth: true
                    label: "Hops Away"
                    text: screenState.hopsText
                    iconName: "cell_tower"

                    ToolButton {
                        objectName: "resetPathButton"
                        visible: screenState.hasContact
                        onClicked: screenState.resetPathPressed()

                        AppIcon {
                            anchors.centerIn: parent
                            name: "close"
                            color: page.palette.windowText
                            size: 20
                        }
                    }
                }
                ContactDetailField {
                    objectName: "outPathField"
                    Layout.fillWidth: true
                    label: "Out Path"
                    text: screenState.outPathText
                    iconName: "route"

                    ToolButton {
                        objectName: "editPathButton"
                        visible: screenState.hasContact
                        onClicked: screenState.editPathPressed()

                        AppIcon {
                            anchors.centerIn: parent
                            name: "edit"
                            color: page.palette.windowText
                            size: 20
                        }
                    }
                }

                ListViewHeaderWidget {
                    Layout.fillWidth: true
                    margin: 0
                    title: "Extra Tools"
                }
                Repeater {
                    model: screenState.toolRows

                    SettingsListItem {
                        id: toolRow

                        required property string modelData

                        objectName: "contactToolRow"
                        Layout.fillWidth: true
                        title: modelData
                        iconName: modelData === "Favourite" ? "star_outline"
                                : modelData === "Send a Message" ? "message"
                                : modelData === "Ping (Zero Hop)" ? "signal_bars"
                                : modelData === "Permissions" ? "lock"
                                : modelData === "Remote Management" ? "cell_tower"
                                : modelData === "View on Map" ? "map"
                                : modelData === "View Telemetry" ? "sensors"
                                : modelData === "Share" ? "share"
                                : "delete"
                        busy: modelData === "Ping (Zero Hop)" && screenState.isPinging
                        trailingItem: modelData === "Favourite" ? favouriteBox : null
                        onActivated: screenState.toolRowPressed(modelData)

                        CheckBox {
                            id: favouriteBox

                            objectName: "favouriteCheckBox"
                            visible: toolRow.modelData === "Favourite"
                            padding: 0
                            checked: screenState.isFavourite
                            onToggled: {
                                screenState.toolRowPressed("Favourite")
                                // The stored row decides, not the click.
                                checked = Qt.binding(() => screenState.isFavourite)
                            }
                        }
                    }
                }
            }
        }
    }
}
