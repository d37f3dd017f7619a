pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// One user's role on a node and, on a sensor, the alerts it receives; the check mark sends them.
Page {
    id: page

    property alias ticket: screenState.ticket
    readonly property AccessControlAddUserScreenState state: screenState

    objectName: "accessControlAddUserScreen"

    AccessControlAddUserScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: "Add User"
        subtitle: screenState.subtitle

        ProgressActionButtonWidget {
            objectName: "saveUserButton"
            busy: screenState.saving
            onPressAction: screenState.savePressed()

            AppIcon {
                anchors.centerIn: parent
                visible: !screenState.saving
                name: "check"
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Flickable {
            id: flick

            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column

                width: flick.width
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 16

                    ContactAvatar {
                        contactType: screenState.userType
                        name: screenState.userName
                        radius: 20
                        initialsSize: 14
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Label {
                            objectName: "userName"
                            Layout.fillWidth: true
                            text: OneLine.of(screenState.userName)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 16
                        }
                        Label {
                            objectName: "userKey"
                            Layout.fillWidth: true
                            text: screenState.shortKey
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            opacity: 0.75
                        }
                    }
                }
                Card {
                    objectName: "accessLevelCard"
                    title: "Access Level"
                    iconName: "shield"

                    Repeater {
                        model: [{ value: 1, title: "Read Only" }, { value: 2, title: "Read/Write" }, { value: 3, title: "Admin" }]

                        delegate: OptionRadioRow {
                            required property var modelData

                            objectName: "roleChoice"
                            title: modelData.title
                            selected: screenState.role === modelData.value
                            onChosen: screenState.role = modelData.value
                        }
                    }
                }
                Card {
                    objectName: "alertsCard"
                    visible: screenState.showAlerts
                    title: "Alerts"
                    iconName: "notifications"

                    OptionCheckRow {
                        objectName: "alertsLoBox"
                        title: "Receive Low Priority"
                        ticked: screenState.alertsLo
                        onChangeAsked: screenState.alertsLo = !screenState.alertsLo
                    }
                    OptionCheckRow {
                        objectName: "alertsHiBox"
                        title: "Receive High Priority"
                        ticked: screenState.alertsHi
                        onChangeAsked: screenState.alertsHi = !screenState.alertsHi
                    }
                }
            }
        }
    }

    component Card: Pane {
        id: card

        property string title: ""
        property string iconName: ""
        default property alias rows: cardColumn.data

        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        padding: 8
        Material.elevation: 1

        ColumnLayout {
            id: cardColumn

            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 8
                spacing: 8

                AppIcon {
                    name: card.iconName
                    color: card.palette.windowText
                    size: 20
                }
                Label {
                    Layout.fillWidth: true
                    text: card.title
                    font.pixelSize: 16
                    font.bold: true
                }
            }
        }
    }
}
