pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The management frame of a repeater, room server or sensor: the tabs chosen in the bottom bar,
// every one made at opening and kept, the menus of the visible tab and the login's banners.
Page {
    id: page

    property alias kind: screenState.kind
    property alias publicKeyHex: screenState.publicKeyHex
    property alias isAdmin: screenState.isAdmin
    property alias remoteClock: screenState.remoteClock
    property alias firmwareLevel: screenState.firmwareLevel
    readonly property RemoteManagementScreenState state: screenState

    objectName: "remoteManagementScreen"

    RemoteManagementScreenState {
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
                objectName: "managementTitle"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                title: screenState.title
                subtitle: screenState.subtitle
            }
            CustomPopupMenu {
                id: menu

                readonly property TextMenuItem autoFetchEntry: TextMenuItem {
                    iconName: screenState.autoFetch ? "check_box" : "check_box_empty"
                    title: "Auto Fetch Status"
                    onTapped: screenState.autoFetchPressed()
                }
                readonly property TextMenuItem helpEntry: TextMenuItem {
                    iconName: "help"
                    title: "Command Help"
                    onTapped: screenState.commandHelpPressed()
                }
                readonly property TextMenuItem deleteEntry: TextMenuItem {
                    iconName: "delete"
                    title: "Delete Command History"
                    onTapped: screenState.deleteHistoryPressed()
                }
                readonly property TextMenuItem resetEntry: TextMenuItem {
                    iconName: "close"
                    title: "Reset Path"
                    onTapped: screenState.resetPathPressed()
                }

                objectName: "managementMenu"
                visible: items.length > 0
                items: (screenState.showAutoFetchEntry ? [menu.autoFetchEntry] : [])
                       .concat(screenState.showCommandHelpEntry ? [menu.helpEntry] : [])
                       .concat(screenState.showDeleteHistoryEntry ? [menu.deleteEntry] : [])
                       .concat(screenState.showResetPathEntry ? [menu.resetEntry] : [])
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            InfoBannerWidget {
                objectName: "adminBanner"
                Layout.fillWidth: true
                visible: screenState.showAdminBanner
                text: "You are logged in as an Admin"
                iconName: "check"
                colour: "#2e7d32"
            }
            InfoBannerWidget {
                objectName: "guestBanner"
                Layout.fillWidth: true
                visible: screenState.showGuestBanner
                text: "You are logged in as a Guest"
                iconName: "lock"
                colour: "#1976d2"
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                Repeater {
                    model: screenState.tabKeys

                    delegate: ComponentHost {
                        id: tabHost

                        required property string modelData
                        required property int index

                        objectName: "managementTab_" + modelData
                        anchors.fill: parent
                        visible: index === screenState.tab
                        component: modelData === "status" ? repeaterStatusTab
                                 : modelData === "roomStatus" ? roomStatusTab
                                 : modelData === "commandLine" ? commandLineTab
                                 : modelData === "settings" ? settingsTab : guestToolsTab
                        onItemChanged: if (item) item.anchors.fill = tabHost
                    }
                }
            }
        }
    }

    footer: TabBar {
        objectName: "managementTabs"
        currentIndex: screenState.tab
        onCurrentIndexChanged: screenState.tab = currentIndex

        Repeater {
            model: screenState.tabLabels

            delegate: IconTabButton {
                required property string modelData
                required property int index

                objectName: "managementTabButton"
                text: modelData
                iconName: screenState.tabIcons[index] ?? ""
            }
        }
    }

    Component {
        id: repeaterStatusTab

        RemoteStatusTab {
            isRoom: false
            publicKeyHex: screenState.publicKeyHex
            remoteClock: screenState.remoteClock
        }
    }
    Component {
        id: roomStatusTab

        RemoteStatusTab {
            isRoom: true
            publicKeyHex: screenState.publicKeyHex
        }
    }
    Component {
        id: commandLineTab

        CommandLineWidget {
            publicKeyHex: screenState.publicKeyHex
            controller: screenState.commandLine
        }
    }
    Component {
        id: settingsTab

        RemoteSettingsTab {
            kind: screenState.kind
            publicKeyHex: screenState.publicKeyHex
            firmwareLevel: screenState.firmwareLevel
        }
    }
    Component {
        id: guestToolsTab

        RepeaterGuestToolsTab {
            publicKeyHex: screenState.publicKeyHex
            firmwareLevel: screenState.firmwareLevel
        }
    }
}
