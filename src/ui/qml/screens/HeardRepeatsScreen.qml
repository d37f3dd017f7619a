pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The paths over which the radio heard one channel message, in heard order; a row opens its path.
// As itself it shows the repeats of an own message; HeardViaScreen shows a received one's paths.
Page {
    id: page

    property alias channelMessageId: screenState.channelMessageId
    property alias senderName: screenState.senderName
    property alias heardVia: screenState.heardVia
    readonly property HeardRepeatsScreenState state: screenState

    objectName: "heardRepeatsScreen"
    Component.onCompleted: screenState.start()

    HeardRepeatsScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: screenState.title
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        visible: screenState.items.count > 0

        InfoBannerWidget {
            objectName: "heardBanner"
            Layout.fillWidth: true
            text: screenState.bannerText
        }
        ListView {
            objectName: "heardList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: screenState.items

            delegate: AvatarListRow {
                id: heardRow

                required property int index
                required property bool isDirect
                required property string hashText
                required property string rowTitle
                required property string knownText
                required property bool ambiguous
                required property string hopsText
                required property real snr

                objectName: "heardRow"
                focusPolicy: Qt.TabFocus
                width: ListView.view.width
                title: rowTitle
                subtitle: knownText
                subtitleWarns: ambiguous
                secondLine: hopsText
                showDivider: index < screenState.items.count - 1
                onClicked: screenState.openPath(heardRow.index)
                trailing: [
                    SnrSignalBar {
                        snr: heardRow.snr
                        showLabel: true
                    }
                ]

                HashAvatar {
                    visible: !heardRow.isDirect
                    hashText: heardRow.hashText
                }
                ContactAvatar {
                    visible: heardRow.isDirect
                    contactType: 1
                    name: page.senderName
                }
            }
        }
    }
    EmptyStateActionWidget {
        objectName: "heardEmpty"
        anchors.fill: parent
        visible: screenState.loaded && screenState.items.count === 0
        iconName: page.heardVia ? "route" : "cell_tower"
        title: page.heardVia ? "No Path Info" : "No Repeats Heard"
        message: page.heardVia
                 ? "There's no records indicating how this message was received. App must be connected to companion when the message is received."
                 : "Your companion didn't hear any repeats."
    }
}
