pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// One on/off setting of a remote node (a repeater's repeat mode, a room's read-only mode): unknown
// until fetched, switched by its two buttons.
Page {
    id: page

    property alias publicKeyHex: screenState.publicKeyHex
    property alias readOnly: screenState.readOnly
    readonly property RemoteSwitchScreenState state: screenState

    objectName: "remoteSwitchScreen"

    RemoteSwitchScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: screenState.title
        subtitle: screenState.subtitle
    }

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
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 0

                ListViewHeaderWidget {
                    objectName: "switchHeader"
                    Layout.fillWidth: true
                    margin: 16
                    title: screenState.header
                    subtitle: screenState.statusText
                    subtitleColour: screenState.statusColour !== "" ? screenState.statusColour : page.palette.windowText
                }
                ProgressActionButtonWidget {
                    id: fetchButton

                    objectName: "fetchButton"
                    Layout.rightMargin: 4
                    busy: screenState.isFetching
                    // Dark slate on a light page.
                    spinnerColour: AppColours.ink
                    onPressAction: screenState.getPressed()

                    AppIcon {
                        anchors.centerIn: parent
                        visible: !fetchButton.busy
                        name: "refresh"
                        color: page.palette.windowText
                    }
                }
            }
            Label {
                objectName: "switchExplanation"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: screenState.explanation
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 12

                ProgressButton {
                    objectName: "enableButton"
                    Layout.fillWidth: true
                    // The spinners draw in the accent colour: each in its label's.
                    Material.accent: "white"
                    Layout.preferredWidth: 1
                    buttonHeight: 40
                    busy: screenState.isEnabling
                    label: "Enable"
                    onPressAction: screenState.enablePressed()
                }
                ProgressOutlinedTextButtonWidget {
                    objectName: "disableButton"
                    Layout.fillWidth: true
                    Material.accent: page.palette.windowText
                    Layout.preferredWidth: 1
                    buttonHeight: 40
                    busy: screenState.isDisabling
                    label: "Disable"
                    onPressAction: screenState.disablePressed()
                }
            }
        }
    }
}
