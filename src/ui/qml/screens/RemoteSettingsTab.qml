pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// The settings tab of a repeater, room server or sensor: its name and radio, read and written only
// when the user taps, and the tools. Nothing is sent when it opens.
Item {
    id: tab

    property alias kind: tabState.kind
    property alias publicKeyHex: tabState.publicKeyHex
    property alias firmwareLevel: tabState.firmwareLevel
    readonly property RemoteSettingsTabState state: tabState

    objectName: "remoteSettingsTab"

    RemoteSettingsTabState {
        id: tabState

        onKeyboardDismissRequested: dismissLater.restart()
    }
    // After the change that asked for it has been drawn.
    Timer {
        id: dismissLater

        interval: 0
        onTriggered: FocusUtil.dismissKeyboard(tab)
    }

    Flickable {
        id: flick

        objectName: "remoteSettingsFlick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column

            width: flick.width
            spacing: 8

            InfoBannerWidget {
                objectName: "minimalTrafficBanner"
                Layout.fillWidth: true
                text: "To use minimal mesh traffic, please use the refresh icons to request the info you need."
            }

            SectionHeader {
                title: "Public Info"

                BusyAction {
                    objectName: "getNameButton"
                    busy: tabState.getNameBusy
                    iconName: "refresh"
                    onPressAction: tabState.getNamePressed()
                }
                // The keyboard goes even while a save runs.
                BusyAction {
                    objectName: "setNameButton"
                    busy: tabState.setNameBusy
                    iconName: "check"
                    onClicked: if (busy) dismissLater.restart()
                    onPressAction: tabState.setNamePressed()
                }
            }
            IndentedLabel {
                text: "Name"
            }
            IconField {
                id: nameField

                objectName: "remoteNameField"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                iconName: "person"
                placeholderText: "Name"
                CharacterLimit {
                    maximum: 31
                }
                text: tabState.nameInput
                onTextEdited: tabState.nameInput = text
                onAccepted: FocusUtil.dismissKeyboard(nameField)
            }
            IndentedLabel {
                text: "Public Key"
            }
            IconField {
                objectName: "remotePublicKeyField"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                iconName: "key"
                placeholderText: "Public Key"
                readOnly: true
                text: tabState.publicKeyHex
                // The key's start, not its end, shows in the narrow field.
                onTextChanged: cursorPosition = 0
                rightPadding: copyButton.width + 8

                ToolButton {
                    id: copyButton

                    objectName: "copyKeyButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                    onClicked: tabState.copyPublicKey()

                    AppIcon {
                        anchors.centerIn: parent
                        name: "copy"
                        size: 18
                        color: tab.palette.windowText
                    }
                }
            }

            SectionHeader {
                title: "Radio Settings"

                CustomPopupMenu {
                    id: radioMenu

                    readonly property TextMenuItem presetEntry: TextMenuItem {
                        title: "Choose Preset"
                        onTapped: tabState.choosePresetPressed()
                    }

                    objectName: "radioMenu"
                    iconColour: tab.palette.windowText
                    items: [radioMenu.presetEntry]
                }
                BusyAction {
                    objectName: "getRadioButton"
                    busy: tabState.getRadioBusy
                    iconName: "refresh"
                    onPressAction: tabState.getRadioPressed()
                }
                BusyAction {
                    objectName: "setRadioButton"
                    busy: tabState.setRadioBusy
                    iconName: "check"
                    onClicked: if (busy) dismissLater.restart()
                    onPressAction: tabState.setRadioPressed()
                }
            }
            IndentedLabel {
                text: "Frequency (MHz)"
            }
            TextField {
                id: frequencyField

                objectName: "remoteFrequencyField"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                placeholderText: "Frequency (MHz)"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                text: tabState.frequencyInput
                onTextEdited: tabState.frequencyInput = text
                onAccepted: bandwidthBox.forceActiveFocus()
            }
            IndentedLabel {
                text: "Bandwidth"
            }
            ComboBox {
                id: bandwidthBox

                objectName: "remoteBandwidthBox"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                model: tabState.bandwidthLabels
                currentIndex: tabState.bandwidthIndex
                displayText: tabState.bandwidthText
                onActivated: index => tabState.bandwidthIndex = index
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8

                ColumnLayout {
                    Layout.preferredWidth: 1
                    Layout.fillWidth: true
                    spacing: 8

                    FieldLabel {
                        text: "Spreading Factor"
                    }
                    ComboBox {
                        objectName: "remoteSpreadingFactorBox"
                        Layout.fillWidth: true
                        model: tabState.spreadingFactorLabels
                        currentIndex: tabState.spreadingFactorIndex
                        displayText: tabState.spreadingFactorText
                        onActivated: index => tabState.spreadingFactorIndex = index
                    }
                }
                ColumnLayout {
                    Layout.preferredWidth: 1
                    Layout.fillWidth: true
                    spacing: 8

                    FieldLabel {
                        text: "Coding Rate"
                    }
                    ComboBox {
                        objectName: "remoteCodingRateBox"
                        Layout.fillWidth: true
                        model: tabState.codingRateLabels
                        currentIndex: tabState.codingRateIndex
                        displayText: tabState.codingRateText
                        onActivated: index => tabState.codingRateIndex = index
                    }
                }
            }

            SectionHeader {
                title: "Extra Tools"
            }
            Repeater {
                model: tabState.toolRows

                delegate: SettingsListItem {
                    required property var modelData

                    objectName: "toolRow_" + modelData.key
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    iconName: modelData.iconName
                    title: modelData.title
                    subtitle: modelData.subtitle
                    busy: tabState.busyActions.indexOf(modelData.key) >= 0
                    onActivated: tabState.toolPressed(modelData.key)
                }
            }
        }
    }

    // A heading with the section's actions at its right end.
    component SectionHeader: RowLayout {
        property alias title: header.title
        default property alias actions: actionRow.data

        Layout.fillWidth: true
        Layout.topMargin: 4
        spacing: 0

        ListViewHeaderWidget {
            id: header

            Layout.fillWidth: true
            margin: 16
        }
        RowLayout {
            id: actionRow

            // An empty row would still take a share of the width from the title.
            visible: children.length > 0
            Layout.rightMargin: 4
            spacing: 0
        }
    }

    // Within the fields' own margins.
    component IndentedLabel: FieldLabel {
        Layout.leftMargin: 16
        Layout.rightMargin: 16
    }

    component BusyAction: ProgressActionButtonWidget {
        id: action

        property string iconName: ""

        spinnerColour: tab.palette.windowText
        // The Material spinner draws in the accent colour; on the page it must stand out as the icons do.
        Material.accent: tab.palette.windowText

        AppIcon {
            anchors.centerIn: parent
            visible: !action.busy
            name: action.iconName
            color: tab.palette.windowText
        }
    }
}
