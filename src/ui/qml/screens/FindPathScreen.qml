pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The path to a contact as one discovery finds it: out, the contact, back; then set on the radio.
Page {
    id: page

    property alias rowTicket: screenState.rowTicket
    readonly property FindPathScreenState state: screenState

    objectName: "findPathScreen"

    FindPathScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: "Find Path"
        subtitle: screenState.displayName
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        InfoTextWidget {
            objectName: "findPathInfo"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 16
            text: "The destination must grant you permission to request telemetry to use this path finder tool. Finding a path to a repeater requires you to log in to it first. This tool always floods the network. Please use sparingly."
        }
        ProgressButton {
            objectName: "findPathButton"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 8
            label: "Find Path"
            busy: screenState.busy
            onPressAction: screenState.findPressed()
        }
        Flickable {
            objectName: "findPathResultList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: screenState.hasResult
            contentWidth: width
            contentHeight: rows.implicitHeight + 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: rows

                width: parent.width
                spacing: 0

                AvatarListRow {
                    objectName: "findPathOwnRow"
                    Layout.fillWidth: true
                    title: screenState.ownTitle
                    subtitle: "You sent a path request"
                    showDivider: true

                    ContactAvatar {
                        contactType: 1
                        name: screenState.ownName
                    }
                }
                Repeater {
                    model: screenState.outbound

                    delegate: HopRow {
                        onClicked: screenState.openOutbound(index)
                    }
                }
                AvatarListRow {
                    objectName: "findPathDestinationRow"
                    Layout.fillWidth: true
                    title: screenState.displayName
                    subtitle: "Replied to path request"

                    ContactAvatar {
                        contactType: screenState.contactType
                        name: screenState.displayName
                        showContactInitials: true
                    }
                }
                Repeater {
                    model: screenState.inbound

                    delegate: HopRow {
                        onClicked: screenState.openInbound(index)
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 0.75
                    color: AppColours.divider
                }
                RowLayout {
                    objectName: "findPathEndRow"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 8
                    Layout.topMargin: 8
                    Layout.bottomMargin: 8
                    spacing: 16

                    ContactAvatar {
                        Layout.alignment: Qt.AlignTop
                        contactType: 1
                        name: screenState.ownName
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        spacing: 1

                        Label {
                            objectName: "findPathEndTitle"
                            Layout.fillWidth: true
                            text: OneLine.of(screenState.ownTitle)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 16
                        }
                        EndLine {
                            text: "You received response"
                        }
                        EndLine {
                            text: screenState.durationText
                        }
                        EndLine {
                            text: screenState.thereText
                        }
                        EndLine {
                            text: screenState.backText
                        }
                    }
                }
            }
        }
        Item {
            Layout.fillHeight: true
            visible: !screenState.hasResult
        }
    }

    component EndLine: Label {
        objectName: "findPathEndLine"
        Layout.fillWidth: true
        textFormat: Text.PlainText
        font.pixelSize: 13
        opacity: 0.75
    }
    component HopRow: AvatarListRow {
        id: hopRow

        required property int index
        required property string hashText
        required property string rowTitle
        required property string hopText
        required property string knownText
        required property bool ambiguous

        objectName: "findPathHopRow"
        focusPolicy: Qt.TabFocus
        Layout.fillWidth: true
        title: rowTitle
        subtitle: hopText
        secondLine: knownText
        secondLineWarns: ambiguous

        HashAvatar {
            hashText: hopRow.hashText
        }
    }
}
