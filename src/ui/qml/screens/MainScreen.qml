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

    // The home screen is never popped: back leaves the selection, else minimises (not for Escape); a
    // window that stays up after a moment could not be minimised, and the state asks before exiting.
    Connections {
        target: NavigationHost

        function onRootBackRequested(mayMinimise: bool) {
            root.state.handleBack(mayMinimise)
        }
    }
    Connections {
        target: root.state

        function onMinimiseRequested() {
            const window = root.Window.window
            if (!window) {
                root.state.minimiseFailed()
                return
            }
            window.showMinimized()
            minimiseCheck.restart()
        }
    }
    Timer {
        id: minimiseCheck

        interval: 500
        onTriggered: {
            const window = root.Window.window
            if (!window || window.visibility !== Window.Minimized)
                root.state.minimiseFailed()
        }
    }

    header: ToolBar {
        ContactsSelectionBar {
            objectName: "contactsSelectionBar"
            anchors.fill: parent
            visible: root.state.isContactMultiSelectMode
            mainState: root.state
            tabState: contactsTab.tabState
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            spacing: 4
            visible: !root.state.isContactMultiSelectMode

            AppBarTitle {
                objectName: "mainTitle"
                Layout.fillWidth: true
                Layout.fillHeight: true
                title: "Quorvane"
                subtitle: root.state.subtitle
                subtitleLeading: BatteryIcon {
                    objectName: "batteryIcon"
                    visible: root.state.showBattery && !root.state.isSyncing
                    bars: root.state.batteryIconBars
                }
                onTapped: root.state.toggleVolts()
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
                objectName: "settingsButton"
                visible: root.state.isConnected
                onClicked: root.state.openSettingsScreen()

                AppIcon {
                    anchors.centerIn: parent
                    name: "settings"
                    size: 22
                }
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
                id: mainMenu

                readonly property TextMenuItem disconnectEntry: TextMenuItem {
                    title: "Disconnect"
                    onTapped: root.state.disconnectRadio()
                }
                readonly property DividerMenuItem connectedDivider: DividerMenuItem {}
                readonly property TextMenuItem addContactEntry: TextMenuItem {
                    title: "Add Contact"
                    onTapped: root.state.openAddContactScreen()
                }
                readonly property TextMenuItem addChannelEntry: TextMenuItem {
                    title: "Add Channel"
                    onTapped: root.state.openAddChannelScreen()
                }
                readonly property TextMenuItem discoverEntry: TextMenuItem {
                    title: "Discover Contacts"
                    onTapped: root.state.openDiscoverScreen()
                }
                readonly property TextMenuItem myContactCodeEntry: TextMenuItem {
                    title: "My Contact Code"
                    onTapped: root.state.openMyContactCode()
                }
                readonly property TextMenuItem internetMapEntry: TextMenuItem {
                    title: "Internet Map"
                    onTapped: root.state.openInternetMapScreen()
                }
                readonly property TextMenuItem toolsEntry: TextMenuItem {
                    title: "Tools"
                    onTapped: root.state.openToolsScreen()
                }
                readonly property TextMenuItem developerMenuEntry: TextMenuItem {
                    title: "Developer Menu"
                    onTapped: root.state.openDeveloperMenu()
                }
                readonly property TextMenuItem aboutEntry: TextMenuItem {
                    title: "About Quorvane"
                    onTapped: root.state.aboutPressed()
                }

                // A bool notifies only when it flips; the state's every change would rebuild the entries
                // under the pointer.
                readonly property bool hasSelfInfo: root.state.hasSelfInfo
                readonly property bool isConnected: root.state.isConnected
                readonly property bool isDeveloperMode: root.state.isDeveloperMode

                objectName: "mainMenu"
                items: (mainMenu.isConnected
                        ? (mainMenu.hasSelfInfo
                           ? [mainMenu.disconnectEntry, mainMenu.connectedDivider, mainMenu.addContactEntry,
                              mainMenu.addChannelEntry, mainMenu.discoverEntry, mainMenu.myContactCodeEntry]
                           : [mainMenu.disconnectEntry, mainMenu.connectedDivider, mainMenu.addContactEntry,
                              mainMenu.addChannelEntry, mainMenu.discoverEntry])
                        : [])
                       .concat([mainMenu.internetMapEntry, mainMenu.toolsEntry])
                       .concat(mainMenu.isDeveloperMode ? [mainMenu.developerMenuEntry] : [])
                       .concat([mainMenu.aboutEntry])
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: root.state.selectedTabIndex
        // Once built, a tab stays.
        onCurrentIndexChanged: {
            if (currentIndex === 1)
                channelsTab.active = true
            else if (currentIndex === 2)
                mapTab.active = true
        }

        ContactsTab {
            id: contactsTab

            objectName: "contactsTab"
            mainState: root.state
        }
        // The tabs not shown are built when first opened.
        Loader {
            id: channelsTab

            active: false
            Component.onCompleted: setSource("ChannelsTab.qml", {home: root.state})
        }
        Loader {
            id: mapTab

            active: false
            Component.onCompleted: setSource("MapWidget.qml", {objectName: "mapTab"})
        }
    }

    footer: TabBar {
        objectName: "mainTabs"
        visible: !root.state.isContactMultiSelectMode
        currentIndex: root.state.selectedTabIndex
        onCurrentIndexChanged: root.state.selectTab(currentIndex)

        HomeTabButton {
            objectName: "contactsTabButton"
            text: "Contacts"
            hasDot: root.state.anyUnreadContacts
            onReselected: contactsTab.scrollToTop()
        }
        HomeTabButton {
            objectName: "channelsTabButton"
            text: "Channels"
            hasDot: root.state.anyUnreadChannels
            onReselected: (channelsTab.item as ChannelsTab)?.scrollToTop()
        }
        HomeTabButton {
            objectName: "mapTabButton"
            text: "Map"
        }
    }

    // A navigation item with the red dot of unread messages; a tap on the item already shown reselects it.
    component HomeTabButton: TabButton {
        id: tabButton

        property bool hasDot: false
        property bool wasCurrent: false

        signal reselected()

        onPressed: wasCurrent = TabBar.index === root.state.selectedTabIndex
        onClicked: if (wasCurrent) reselected()

        Rectangle {
            objectName: "unreadDot"
            visible: tabButton.hasDot
            width: 8
            height: 8
            radius: 4
            color: "#e53935"
            x: tabButton.contentItem.x + (tabButton.contentItem.width + tabButton.contentItem.implicitWidth) / 2 + 4
            y: tabButton.contentItem.y + tabButton.contentItem.height / 2 - height / 2 - 6
        }
    }
}
