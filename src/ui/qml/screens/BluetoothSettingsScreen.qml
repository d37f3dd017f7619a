import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The PIN the radio asks for when something pairs with it; checked and sent by the check mark.
Page {
    id: page

    objectName: "bluetoothSettingsScreen"

    BluetoothSettingsScreenState {
        id: screenState

        onKeyboardDismissRequested: FocusUtil.dismissKeyboard(page)
    }

    Component.onCompleted: screenState.start()

    header: ScreenAppBar {
        title: "Bluetooth Settings"

        SaveActionButton {
            saving: screenState.isSaving
            onPressAction: screenState.savePressed()
        }
    }

    OptionsBody {
        anchors.fill: parent
        loading: screenState.isLoading

        InfoBannerWidget {
            objectName: "rebootBanner"
            Layout.fillWidth: true
            visible: screenState.showsRebootHint
            colour: "#f57c00"
            text: "Please reboot your Quorvane device for pin change to take effect."
        }
        InfoTextWidget {
            objectName: "pinHelp"
            Layout.fillWidth: true
            text: screenState.helpText
        }
        FieldLabel {
            text: "Bluetooth Pin Type"
        }
        ComboBox {
            id: typeBox

            objectName: "pinTypeBox"
            Layout.fillWidth: true
            // In the order of the state's pin types: 0 custom, 1 random.
            model: ["Custom", "Random (screen required)"]
            currentIndex: screenState.pinType
            onActivated: index => {
                screenState.pinType = index
                typeBox.currentIndex = Qt.binding(() => screenState.pinType)
            }
        }
        FieldLabel {
            visible: screenState.pinType === 0
            text: "Bluetooth Pin (6 digits)"
        }
        TextField {
            id: pinField

            objectName: "pinField"
            Layout.fillWidth: true
            visible: screenState.pinType === 0
            inputMethodHints: Qt.ImhDigitsOnly
            text: screenState.pinText
            onTextEdited: screenState.pinText = text
            onAccepted: FocusUtil.dismissKeyboard(pinField)
        }
    }

    component FieldLabel: Label {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: -2
        font.pixelSize: 12
        opacity: 0.7
    }
}
