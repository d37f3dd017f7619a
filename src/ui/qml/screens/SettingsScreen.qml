pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// The own radio's name, position and radio values (sent by the check mark), the theme, reboot,
// factory reset and the device information.
Page {
    id: page

    objectName: "settingsScreen"

    SettingsScreenState {
        id: screenState

        onKeyboardDismissRequested: dismissLater.restart()
    }
    // After the change that asked for it has been drawn.
    Timer {
        id: dismissLater

        interval: 0
        onTriggered: FocusUtil.dismissKeyboard(page)
    }

    Component.onCompleted: screenState.start()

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
                Layout.fillWidth: true
                Layout.fillHeight: true
                title: "Settings"
            }
            ProgressActionButtonWidget {
                objectName: "saveButton"
                busy: screenState.isSaving
                onPressAction: {
                    if (!screenState.isSaving)
                        screenState.savePressed()
                }

                AppIcon {
                    anchors.centerIn: parent
                    visible: !screenState.isSaving
                    name: "check"
                }
            }
        }
    }

    BusyIndicator {
        objectName: "settingsLoading"
        anchors.centerIn: parent
        visible: screenState.isLoading
        running: visible
    }

    AutoDismissKeyboard {
        anchors.fill: parent
        visible: !screenState.isLoading

        Flickable {
            id: flick

            objectName: "settingsFlick"
            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column

                x: 16
                y: 16
                width: flick.width - 32
                spacing: 8

                ContactAvatar {
                    objectName: "settingsAvatar"
                    Layout.alignment: Qt.AlignHCenter
                    contactType: 1
                    name: screenState.nameInput
                    radius: 35
                    initialsSize: 24
                    onTapped: screenState.avatarTapped()
                }
                Label {
                    objectName: "shownName"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: OneLine.of(screenState.shownName)
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: 16
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "shortKey"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: screenState.shortKey
                    textFormat: Text.PlainText
                    opacity: 0.7
                }

                SectionHeader {
                    text: "Public Info"
                    trailing: CustomPopupMenu {
                        id: publicInfoMenu

                        objectName: "publicInfoMenu"
                        iconColour: page.palette.windowText
                        items: screenState.hasSelfInfo ? [publicInfoMenu.clearEntry, publicInfoMenu.shareEntry] : []

                        readonly property TextMenuItem clearEntry: TextMenuItem {
                            iconName: "clear"
                            title: "Clear Position"
                            onTapped: screenState.clearPositionPressed()
                        }
                        readonly property TextMenuItem shareEntry: TextMenuItem {
                            iconName: "qr_code"
                            title: "Share via QR Code"
                            onTapped: screenState.shareViaQrCode()
                        }
                    }
                }
                FieldLabel {
                    text: "Name"
                }
                IconField {
                    id: nameField

                    objectName: "nameField"
                    iconName: "person"
                    placeholderText: "Name"
                    CharacterLimit {
                        maximum: screenState.maxNameLength
                    }
                    text: screenState.nameInput
                    onTextEdited: screenState.nameInput = text
                    onAccepted: latitudeField.forceActiveFocus()
                }
                FieldLabel {
                    text: "Public Key"
                }
                IconField {
                    objectName: "publicKeyField"
                    iconName: "key"
                    placeholderText: "Public Key"
                    readOnly: true
                    text: screenState.publicKeyInput
                    // The key's start, not its end, shows in the narrow field.
                    onTextChanged: cursorPosition = 0
                    rightPadding: copyButton.width + 8

                    ToolButton {
                        id: copyButton

                        objectName: "copyKeyButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                        onClicked: screenState.copyPublicKey()

                        AppIcon {
                            anchors.centerIn: parent
                            name: "copy"
                            size: 18
                            color: page.palette.windowText
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    FieldLabel {
                        Layout.preferredWidth: 1
                        text: "Latitude"
                    }
                    FieldLabel {
                        Layout.preferredWidth: 1
                        text: "Longitude"
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    IconField {
                        id: latitudeField

                        objectName: "latitudeField"
                        Layout.preferredWidth: 1
                        iconName: "location_pin"
                        placeholderText: "Latitude"
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        text: screenState.latitudeInput
                        onTextEdited: screenState.latitudeInput = text
                        onAccepted: longitudeField.forceActiveFocus()
                    }
                    IconField {
                        id: longitudeField

                        objectName: "longitudeField"
                        Layout.preferredWidth: 1
                        placeholderText: "Longitude"
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        text: screenState.longitudeInput
                        rightPadding: mapButton.width + 8
                        onTextEdited: screenState.longitudeInput = text
                        onAccepted: frequencyField.forceActiveFocus()

                        ToolButton {
                            id: mapButton

                            objectName: "mapButton"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                            onClicked: screenState.mapPressed()

                            AppIcon {
                                anchors.centerIn: parent
                                name: "map"
                                size: 18
                                color: page.palette.windowText
                            }
                        }
                    }
                }
                ItemDelegate {
                    objectName: "shareLocationRow"
                    Layout.fillWidth: true
                    visible: screenState.isShareLocationSupported
                    padding: 0
                    onClicked: screenState.toggleAdvertLocationPolicyPressed()

                    contentItem: RowLayout {
                        spacing: 4

                        CheckBox {
                            objectName: "shareLocationBox"
                            checked: screenState.advertLocationPolicy === 1
                            // The state decides; a click only asks it.
                            nextCheckState: () => checkState
                            onClicked: screenState.toggleAdvertLocationPolicyPressed()
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "Share Position in Advert"
                            wrapMode: Text.Wrap
                        }
                        ToolButton {
                            objectName: "shareLocationInfo"
                            onClicked: screenState.shareInfoPressed()

                            AppIcon {
                                anchors.centerIn: parent
                                name: "info"
                                size: 20
                                color: page.palette.windowText
                            }
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    visible: screenState.isShareLocationSupported
                    implicitHeight: 1
                    color: page.palette.mid
                }

                SectionHeader {
                    text: "Radio Settings"
                    trailing: CustomOutlinedButton {
                        objectName: "choosePresetButton"
                        label: "Choose Preset"
                        onClicked: screenState.choosePresetPressed()
                    }
                }
                FieldLabel {
                    text: "Frequency (MHz)"
                }
                TextField {
                    id: frequencyField

                    objectName: "frequencyField"
                    Layout.fillWidth: true
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    text: screenState.frequencyInput
                    onTextEdited: screenState.frequencyInput = text
                    onAccepted: powerField.forceActiveFocus()
                }
                FieldLabel {
                    text: "Bandwidth"
                }
                ComboBox {
                    objectName: "bandwidthBox"
                    Layout.fillWidth: true
                    model: screenState.bandwidthLabels
                    currentIndex: screenState.bandwidthIndex
                    displayText: currentIndex < 0 ? "" : currentText
                    onActivated: index => screenState.bandwidthIndex = index
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    ColumnLayout {
                        Layout.preferredWidth: 1
                        Layout.fillWidth: true
                        spacing: 8

                        FieldLabel {
                            text: "Spreading Factor"
                        }
                        ComboBox {
                            objectName: "spreadingFactorBox"
                            Layout.fillWidth: true
                            model: screenState.spreadingFactorLabels
                            currentIndex: screenState.spreadingFactorIndex
                            displayText: currentIndex < 0 ? "" : currentText
                            onActivated: index => screenState.spreadingFactorIndex = index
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
                            objectName: "codingRateBox"
                            Layout.fillWidth: true
                            model: screenState.codingRateLabels
                            currentIndex: screenState.codingRateIndex
                            displayText: currentIndex < 0 ? "" : currentText
                            onActivated: index => screenState.codingRateIndex = index
                        }
                    }
                }
                FieldLabel {
                    text: "Transmit Power (dBm)"
                }
                TextField {
                    id: powerField

                    objectName: "txPowerField"
                    Layout.fillWidth: true
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    text: screenState.txPowerInput
                    onTextEdited: screenState.txPowerInput = text
                    onAccepted: FocusUtil.dismissKeyboard(powerField)
                }

                SectionHeader {
                    text: "Other Settings"
                }
                SettingsListItem {
                    objectName: "manageIdentityKeyRow"
                    Layout.fillWidth: true
                    iconName: "key"
                    title: "Manage Identity Key"
                    onActivated: screenState.manageIdentityKeyPressed()
                }
                Repeater {
                    model: [
                        { title: "Bluetooth Settings", icon: "bluetooth", screen: "BluetoothSettingsScreen" },
                        { title: "Contact Settings", icon: "person", screen: "ContactSettingsScreen" },
                        { title: "Message Settings", icon: "send", screen: "MessageSettingsScreen" },
                        { title: "Notification Settings", icon: "notifications", screen: "NotificationSettingsScreen" },
                        { title: "Position Settings", icon: "location_pin", screen: "PositionSettingsScreen" },
                        { title: "Telemetry Settings", icon: "chart", screen: "TelemetrySettingsScreen" }
                    ]

                    SettingsListItem {
                        required property var modelData

                        objectName: "optionScreenRow"
                        Layout.fillWidth: true
                        iconName: modelData.icon
                        title: modelData.title
                        onActivated: screenState.optionScreenPressed(modelData.screen)
                    }
                }
                SettingsListItem {
                    objectName: "themeRow"
                    Layout.fillWidth: true
                    iconName: "palette"
                    title: "Theme"
                    trailingItem: Label {
                        objectName: "themeLabel"
                        text: screenState.themeLabel
                        font.pixelSize: 14
                    }
                    onActivated: screenState.themePressed()
                }

                SectionHeader {
                    text: "Extra Tools"
                }
                SettingsListItem {
                    objectName: "importConfigRow"
                    Layout.fillWidth: true
                    iconName: "upload_file"
                    title: "Import Config"
                    onActivated: screenState.importConfigPressed()
                }
                SettingsListItem {
                    objectName: "exportConfigRow"
                    Layout.fillWidth: true
                    iconName: "save"
                    title: "Export Config"
                    onActivated: screenState.exportConfigPressed()
                }
                SettingsListItem {
                    objectName: "purgeDataRow"
                    Layout.fillWidth: true
                    iconName: "delete"
                    title: "Purge Data"
                    onActivated: screenState.purgeDataPressed()
                }
                SettingsListItem {
                    objectName: "bugReportingRow"
                    Layout.fillWidth: true
                    iconName: "bug"
                    title: "Bug Reporting"
                    onActivated: screenState.optionScreenPressed("BugReportingSettingsScreen")
                }
                SettingsListItem {
                    objectName: "debugLogsRow"
                    Layout.fillWidth: true
                    iconName: "list"
                    title: "Debug Logs"
                    onActivated: screenState.debugLogsPressed()
                }
                SettingsListItem {
                    objectName: "factoryResetRow"
                    Layout.fillWidth: true
                    iconName: "phone_erase"
                    title: "Factory Reset"
                    onActivated: screenState.factoryResetPressed()
                }
                SettingsListItem {
                    objectName: "rebootRow"
                    Layout.fillWidth: true
                    iconName: "refresh"
                    title: "Reboot"
                    onActivated: screenState.rebootPressed()
                }

                SectionHeader {
                    text: "Device Info"
                }
                Frame {
                    objectName: "countsCard"
                    Layout.fillWidth: true
                    visible: screenState.hasDeviceInfo

                    RowLayout {
                        anchors.fill: parent
                        spacing: 12

                        AppIcon {
                            name: "info"
                            color: page.palette.windowText
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            Label {
                                objectName: "channelsLine"
                                Layout.fillWidth: true
                                text: screenState.channelsLine
                            }
                            Label {
                                objectName: "contactsLine"
                                Layout.fillWidth: true
                                text: screenState.contactsLine
                            }
                        }
                    }
                }
                Frame {
                    objectName: "storageCard"
                    Layout.fillWidth: true
                    visible: screenState.showsStorage

                    RowLayout {
                        anchors.fill: parent
                        spacing: 12

                        AppIcon {
                            name: "storage"
                            color: page.palette.windowText
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4

                            Label {
                                text: "Storage"
                                font.bold: true
                            }
                            Label {
                                objectName: "storageText"
                                Layout.fillWidth: true
                                text: screenState.storageUsageInfo
                                wrapMode: Text.Wrap
                            }
                            ProgressBar {
                                objectName: "storageBar"
                                Layout.fillWidth: true
                                value: screenState.storageFraction
                            }
                        }
                    }
                }
                SettingsListItem {
                    objectName: "viewTelemetryRow"
                    Layout.fillWidth: true
                    visible: screenState.hasSelfInfo
                    iconName: "bar_chart"
                    title: "View Telemetry"
                    onActivated: screenState.telemetryPressed()
                }
                Repeater {
                    model: [screenState.deviceModel, screenState.firmwareDate, screenState.firmwareVersion]

                    Label {
                        required property string modelData

                        objectName: "deviceLine"
                        Layout.fillWidth: true
                        visible: modelData !== ""
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        opacity: 0.8
                    }
                }
            }
        }
    }

    component SectionHeader: RowLayout {
        property alias text: headerLabel.text
        property Item trailing: null

        Layout.fillWidth: true
        Layout.topMargin: 12
        spacing: 8

        Label {
            id: headerLabel

            Layout.fillWidth: true
            font.bold: true
            font.pixelSize: 15
            color: page.Material.accent
        }
        Item {
            implicitWidth: parent.trailing ? parent.trailing.implicitWidth : 0
            implicitHeight: parent.trailing ? parent.trailing.implicitHeight : 0
            children: parent.trailing ? [parent.trailing] : []
        }
    }
}
