import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The radio's GPS mode; the choice goes out with the check mark.
Page {
    id: page

    objectName: "positionSettingsScreen"

    PositionSettingsScreenState {
        id: screenState

        onKeyboardDismissRequested: FocusUtil.dismissKeyboard(page)
    }

    Component.onCompleted: screenState.start()

    header: ScreenAppBar {
        title: "Position Settings"

        SaveActionButton {
            saving: screenState.isSaving
            onPressAction: screenState.savePressed()
        }
    }

    OptionsBody {
        anchors.fill: parent
        loading: screenState.isLoading
        firmwareRequired: !screenState.hasCustomVars

        ListViewHeaderWidget {
            Layout.fillWidth: true
            title: "GPS Mode"
        }
        OptionRadioRow {
            objectName: "gpsNotSupportedRow"
            visible: !screenState.hasGpsValue
            title: "Not Supported"
            subtitle: "Your Quorvane device doesn't have a GPS module or it's not supported by your firmware version."
            selected: true
        }
        OptionRadioRow {
            objectName: "gpsDisabledRow"
            visible: screenState.hasGpsValue
            title: "Disabled"
            subtitle: "Your Quorvane device's GPS will be disabled."
            selected: screenState.gpsValue === "0"
            onChosen: screenState.gpsValue = "0"
        }
        OptionRadioRow {
            objectName: "gpsEnabledRow"
            visible: screenState.hasGpsValue
            title: "Enabled"
            subtitle: "Your Quorvane device's GPS will be enabled, and your position will automatically update. When your Quorvane device reboots, GPS will be disabled."
            selected: screenState.gpsValue === "1"
            onChosen: screenState.gpsValue = "1"
        }
    }
}
