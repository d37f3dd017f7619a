pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// The home screen: the app bar with the connection subtitle, the advert and main menus, and the
// Contacts, Channels and Map tabs.
Page {
    id: root

    // The view owns its state; the frame only binds to it.
    readonly property MainScreenState state: MainScreenState {}

    objectName: "mainScreen"
    title: "Quorvane"

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            spacing: 4

            AppBarTitle {
                objectName: "mainTitle"
                Layout.fillWidth: true
                Layout.fillHeight: true
                title: "Quorvane"
                subtitle: root.state.subtitle
                subtitleLeading: root.state.showBattery && !root.state.isSyncing ? batteryIcon : null
                onTapped: root.state.toggleVolts()

                Component {
                    id: batteryIcon

                    BatteryIcon {
                        objectName: "batteryIcon"
                        bars: root.state.batteryIconBars
                    }
                }
            }
            CustomPopupMenu {
                objectName: "advertMenu"
                visible: root.state.isConnected
                iconName: "cell_tower"
                items: [
                    TextMenuItem { title: "Advert \u2022 Zero Hop"; onTapped: root.state.sendZeroHopAdvert() },
                    TextMenuItem { title: "Advert \u2022 Flood Routed"; onTapped: root.state.sendFloodAdvert() },
                    TextMenuItem { title: "Advert \u2022 To Clipboard"; onTapped: root.state.exportSelfContact() }
                ]
            }
            ToolButton {
                objectName: "connectButton"
                visible: !root.state.isConnected
                text: "Connect"
                onClicked: root.state.openConnectScreen()

                contentItem: RowLayout {
                    spacing: 4

                    AppIcon {
                        name: "bluetooth"
                        size: 20
                    }
                    Text {
                        text: "Connect"
                        color: "white"
                        font.pixelSize: 15
                        font.weight: Font.Medium
                    }
                }
            }
            CustomPopupMenu {
                objectName: "mainMenu"
                visible: root.state.isConnected
                items: [
                    TextMenuItem { title: "Disconnect"; onTapped: root.state.disconnectRadio() }
                ]
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: root.state.selectedTabIndex

        EmptyStateActionWidget {
            objectName: "contactsTab"
            title: "Contacts"
            message: !root.state.hasSelfInfo ? "Connect to a radio to see its contacts."
                   : root.state.contactCount === 1 ? "1 contact is stored for this radio."
                   : root.state.contactCount + " contacts are stored for this radio."
            iconName: "person"
            hasAction: root.state.isConnected && root.state.isPullToRefreshEnabled
            actionLabel: root.state.isSyncingContacts ? "" : "Sync Contacts"
            onAction: root.state.refreshContacts()
        }
        ChannelsTab {
            id: channelsTab

            home: root.state
        }
        EmptyStateActionWidget {
            objectName: "mapTab"
            title: "Map"
            message: "The map is not available in this version."
            iconName: "question_mark"
        }
    }

    footer: TabBar {
        objectName: "mainTabs"
        currentIndex: root.state.selectedTabIndex
        onCurrentIndexChanged: root.state.selectTab(currentIndex)

        TabButton {
            text: root.state.anyUnreadContacts ? "Contacts \u2022" : "Contacts"
        }
        TabButton {
            text: root.state.anyUnreadChannels ? "Channels \u2022" : "Channels"
        }
        TabButton {
            text: "Map"
        }
    }
}
