pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// The latitude and longitude a remote node announces: typed, pasted as one text, fetched from the
// node or picked on the map, and sent on the check mark.
Page {
    id: page

    property alias publicKeyHex: screenState.publicKeyHex
    property string explanation: ""
    readonly property ChangePositionScreenState state: screenState

    objectName: "changePositionScreen"

    ChangePositionScreenState {
        id: screenState

        onKeyboardDismissRequested: dismissLater.restart()
    }
    // After the change that asked for it has been drawn.
    Timer {
        id: dismissLater

        interval: 0
        onTriggered: FocusUtil.dismissKeyboard(page)
    }

    header: ScreenAppBar {
        title: "Change Position"
        subtitle: screenState.subtitle

        ProgressActionButtonWidget {
            objectName: "saveButton"
            busy: screenState.isSaving
            // The Material spinner draws in the accent colour, which must stand out on the bar.
            Material.accent: "white"
            onClicked: if (busy) dismissLater.restart()
            onPressAction: screenState.savePressed()

            AppIcon {
                anchors.centerIn: parent
                visible: !screenState.isSaving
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
            contentHeight: column.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column

                x: 16
                y: 16
                width: flick.width - 32
                spacing: 12

                InfoTextWidget {
                    objectName: "explanationText"
                    Layout.fillWidth: true
                    text: page.explanation
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    FieldLabel {
                        text: "Latitude"
                    }
                    FieldLabel {
                        text: "Longitude"
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: -8
                    spacing: 8

                    IconField {
                        id: latitudeField

                        objectName: "latitudeField"
                        Layout.preferredWidth: 1
                        iconName: "location_pin"
                        placeholderText: "Latitude"
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        text: screenState.latitudeInput
                        onTextEdited: page.take(latitudeField, () => screenState.latitudeInput = latitudeField.text)
                        onAccepted: longitudeField.forceActiveFocus()
                    }
                    IconField {
                        id: longitudeField

                        objectName: "longitudeField"
                        Layout.preferredWidth: 1
                        placeholderText: "Longitude"
                        inputMethodHints: Qt.ImhFormattedNumbersOnly
                        text: screenState.longitudeInput
                        rightPadding: mapButton.width + 4
                        onTextEdited: page.take(longitudeField, () => screenState.longitudeInput = longitudeField.text)
                        onAccepted: FocusUtil.dismissKeyboard(longitudeField)

                        ToolButton {
                            id: mapButton

                            objectName: "mapButton"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                            onClicked: {
                                FocusUtil.dismissKeyboard(page)
                                screenState.mapPressed()
                            }

                            AppIcon {
                                anchors.centerIn: parent
                                name: "map"
                                size: 18
                                color: page.palette.windowText
                            }
                        }
                    }
                }
                ProgressButton {
                    objectName: "getPositionButton"
                    Layout.fillWidth: true
                    // The spinner draws in the accent colour: the label's, on the dark button.
                    Material.accent: "white"
                    busy: screenState.isFetching
                    label: screenState.reloadButtonText
                    onPressAction: screenState.getPositionPressed()
                }
            }
        }
    }

    // The state drops characters it does not take; the cursor stays where the typing was.
    function take(field: TextField, write: var) {
        const before = field.text.length
        const cursor = field.cursorPosition
        write()
        field.cursorPosition = Math.max(0, Math.min(field.text.length, cursor - (before - field.text.length)))
    }

    component FieldLabel: Label {
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        font.pixelSize: 12
        opacity: 0.7
    }
}
