pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Which of the own radio's telemetry one contact may receive, read from and written to the radio.
Page {
    id: page

    property alias publicKeyHex: screenState.publicKeyHex
    readonly property ContactPermissionsScreenState state: screenState

    objectName: "contactPermissionsScreen"

    ContactPermissionsScreenState {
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
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                title: "Permissions"
                subtitle: screenState.subtitle
            }
            ProgressActionButtonWidget {
                objectName: "saveButton"
                busy: screenState.isSaving
                enabled: !screenState.isSaving && !screenState.isLoading
                onPressAction: {
                    FocusUtil.dismissKeyboard(page)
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
        objectName: "permissionsLoading"
        anchors.centerIn: parent
        visible: screenState.isLoading
        running: screenState.isLoading
    }

    Flickable {
        id: flick

        objectName: "permissionsScroll"
        anchors.fill: parent
        visible: !screenState.isLoading
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true

        ColumnLayout {
            id: column

            x: 16
            y: 16
            width: flick.width - 32
            spacing: 4

            InfoBannerWidget {
                Layout.fillWidth: true
                Layout.bottomMargin: 8
                text: "These permissions only take effect when your Telemetry Settings are set to 'Specific Contacts'."
            }

            Repeater {
                model: [
                    { key: "base", header: "Allow Telemetry Requests?",
                      no: "Telemetry requests will be ignored from this contact.",
                      yes: "Telemetry requests will be allowed from this contact." },
                    { key: "location", header: "Include Location in your Telemetry to this contact?",
                      no: "Location will be excluded from your Telemetry when requested by this contact.",
                      yes: "Location will be included in your Telemetry when requested by this contact." },
                    { key: "environment", header: "Include Environment sensors in your Telemetry to this contact?",
                      no: "Environment sensors will be excluded from your Telemetry when requested by this contact.",
                      yes: "Environment sensors will be included in your Telemetry when requested by this contact." }
                ]

                ColumnLayout {
                    id: group

                    required property var modelData
                    readonly property bool on: screenState[modelData.key]

                    Layout.fillWidth: true
                    spacing: 0

                    ListViewHeaderWidget {
                        Layout.fillWidth: true
                        margin: 8
                        title: group.modelData.header
                    }
                    Repeater {
                        model: [false, true]

                        ItemDelegate {
                            id: choice

                            required property bool modelData

                            objectName: "permissionChoice"
                            Layout.fillWidth: true
                            padding: 8
                            onClicked: screenState[group.modelData.key] = choice.modelData

                            contentItem: RowLayout {
                                spacing: 8

                                RadioButton {
                                    objectName: "permissionRadio"
                                    padding: 0
                                    checked: group.on === choice.modelData
                                    onClicked: {
                                        screenState[group.modelData.key] = choice.modelData
                                        checked = Qt.binding(() => group.on === choice.modelData)
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2

                                    Label {
                                        Layout.fillWidth: true
                                        text: choice.modelData ? "Yes" : "No"
                                        font.pixelSize: 16
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        text: choice.modelData ? group.modelData.yes : group.modelData.no
                                        font.pixelSize: 14
                                        opacity: 0.7
                                        wrapMode: Text.Wrap
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
