pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// Who may use a node without a password: the node's access list, each user named where we know them.
Page {
    id: page

    property alias publicKeyHex: screenState.publicKeyHex
    readonly property AccessControlScreenState state: screenState

    objectName: "accessControlScreen"

    AccessControlScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: "Access Control"
        subtitle: screenState.subtitle
    }

    BusyIndicator {
        objectName: "accessLoading"
        anchors.centerIn: parent
        visible: screenState.view === "loading"
        running: visible
    }
    EmptyStateActionWidget {
        objectName: "accessFailed"
        anchors.fill: parent
        visible: screenState.view === "failed"
        iconName: "error"
        iconBoxColour: "#F44336"
        title: "Request Failed"
        message: "You might not have permission, or this contact may be unreachable."
        hasAction: true
        actionLabel: "Retry"
        onAction: screenState.refreshPressed()
    }
    EmptyStateActionWidget {
        objectName: "accessEmpty"
        anchors.fill: parent
        visible: screenState.view === "empty"
        iconName: "shield"
        title: "No Permissions Granted"
        message: "You haven't granted any permissions yet."
    }
    ColumnLayout {
        anchors.fill: parent
        visible: screenState.view === "rows"
        spacing: 0

        InfoBannerWidget {
            objectName: "accessBanner"
            Layout.fillWidth: true
            text: "Users on this list can send requests and log in without a password."
        }
        ListView {
            id: list

            objectName: "accessList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: screenState.rows
            // Room for the add button under the last row.
            bottomMargin: 88

            delegate: AvatarListRow {
                id: accessRow

                required property int index
                required property string name
                required property int contactType
                required property string detailText
                required property bool canEdit
                required property bool revoking

                objectName: "accessRow"
                focusPolicy: canEdit ? Qt.TabFocus : Qt.NoFocus
                width: ListView.view.width
                title: name
                subtitle: detailText.split("\n")[0]
                secondLine: detailText.split("\n")[1]
                showDivider: index < screenState.rows.count - 1
                onClicked: if (canEdit) screenState.editPressed(index)
                trailing: [
                    BusyIndicator {
                        objectName: "revokeSpinner"
                        // The style's padding would leave a small spinner only a few pixels.
                        padding: 0
                        visible: accessRow.revoking
                        running: visible
                        width: 24
                        height: 24
                        Material.accent: AppColours.ink
                    },
                    CustomPopupMenu {
                        id: rowMenu

                        readonly property TextMenuItem editEntry: TextMenuItem {
                            iconName: "edit"
                            title: "Edit"
                            onTapped: screenState.editPressed(accessRow.index)
                        }
                        readonly property TextMenuItem revokeEntry: TextMenuItem {
                            iconName: "close"
                            title: "Revoke Access"
                            onTapped: screenState.revokePressed(accessRow.index)
                        }

                        objectName: "accessRowMenu"
                        visible: !accessRow.revoking
                        iconColour: accessRow.palette.windowText
                        items: (accessRow.canEdit ? [rowMenu.editEntry] : []).concat([rowMenu.revokeEntry])
                    }
                ]

                ContactAvatar {
                    contactType: accessRow.contactType
                    name: accessRow.name
                    radius: 20
                    initialsSize: 14
                    elevation: 0
                }
            }
            ScrollBar.vertical: ScrollBar {}
        }
    }
    PullToRefresh {
        anchors.fill: parent
        target: list
        pullEnabled: screenState.view === "rows"
        refreshing: screenState.loading && screenState.view === "rows"
        onRefresh: screenState.refreshPressed()
    }
    FloatingActionButton {
        objectName: "addUserButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        onClicked: screenState.addPressed()

        AppIcon {
            anchors.centerIn: parent
            name: "add"
        }
    }
}
