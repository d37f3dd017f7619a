pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A packet path hop by hop: the sender, each hop byte with the repeaters it may stand for, the own
// radio. A hop row opens the known repeaters of its byte.
Page {
    id: page

    property alias pathHex: screenState.pathHex
    property alias originType: screenState.originType
    property alias originName: screenState.originName
    property alias screenTitle: screenState.title
    property alias bannerText: screenState.bannerText
    property alias originLabel: screenState.originLabel
    property alias hopLabel: screenState.hopLabel
    property alias receiverLabel: screenState.receiverLabel
    readonly property ViewPathScreenState state: screenState

    objectName: "viewPathScreen"
    Component.onCompleted: screenState.start()

    ViewPathScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: screenState.title
        subtitle: screenState.subtitle

        CustomPopupMenu {
            objectName: "viewPathMenu"
            items: [
                TextMenuItem {
                    title: "Copy Path"
                    onTapped: screenState.copyPath()
                }
            ]
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        InfoBannerWidget {
            objectName: "viewPathBanner"
            Layout.fillWidth: true
            visible: screenState.bannerText !== ""
            text: screenState.bannerText
        }
        Flickable {
            objectName: "viewPathList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: rows.implicitHeight
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: rows

                width: parent.width
                spacing: 0

                AvatarListRow {
                    objectName: "pathSenderRow"
                    Layout.fillWidth: true
                    title: screenState.originName
                    subtitle: screenState.originLabel

                    ContactAvatar {
                        contactType: screenState.originType
                        name: screenState.originName
                    }
                }
                Repeater {
                    model: screenState.hops

                    delegate: AvatarListRow {
                        id: hopRow

                        required property int index
                        required property string hashText
                        required property string hopText
                        required property string knownText
                        required property bool ambiguous
                        required property string rowTitle

                        objectName: "pathHopRow"
                        focusPolicy: Qt.TabFocus
                        Layout.fillWidth: true
                        title: rowTitle
                        subtitle: hopText
                        secondLine: knownText
                        secondLineWarns: ambiguous
                        onClicked: screenState.openHop(hopRow.index)

                        HashAvatar {
                            hashText: hopRow.hashText
                        }
                    }
                }
                AvatarListRow {
                    objectName: "pathReceiverRow"
                    Layout.fillWidth: true
                    title: screenState.receiverTitle
                    subtitle: screenState.receiverLabel

                    ContactAvatar {
                        contactType: 1
                        name: screenState.receiverName
                    }
                }
            }
        }
    }
}
