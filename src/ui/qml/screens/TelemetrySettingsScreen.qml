pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// How the radio answers telemetry requests from the mesh; the three modes go out with the check mark.
Page {
    id: page

    objectName: "telemetrySettingsScreen"

    TelemetrySettingsScreenState {
        id: screenState

        onKeyboardDismissRequested: FocusUtil.dismissKeyboard(page)
    }

    Component.onCompleted: screenState.start()

    header: ScreenAppBar {
        title: "Telemetry Settings"

        SaveActionButton {
            saving: screenState.isSaving
            allowed: screenState.canSave
            onPressAction: screenState.savePressed()
        }
    }

    OptionsBody {
        anchors.fill: parent
        loading: screenState.isLoading
        firmwareRequired: !screenState.showsChoices

        InfoTextWidget {
            Layout.fillWidth: true
            text: "Other users on the mesh can request telemetry from your Quorvane device. Please configure how your device should respond."
        }
        ModeGroup {
            objectName: "baseGroup"
            title: "Allow Telemetry Requests?"
            mode: screenState.baseMode
            choices: [
                { value: 0, title: "No", subtitle: "Telemetry requests will be ignored." },
                { value: 2, title: "Yes", subtitle: "Telemetry requests will be allowed from everyone." },
                { value: 1, title: "From Specific Contacts", subtitle: screenState.baseCountLine + "\nTelemetry requests will be allowed from contacts with permission." }
            ]
            onChosen: value => screenState.baseMode = value
        }
        ModeGroup {
            objectName: "locationGroup"
            title: "Include Location in your Telemetry?"
            mode: screenState.locationMode
            choices: [
                { value: 0, title: "No", subtitle: "Location will be excluded from your Telemetry." },
                { value: 2, title: "Yes", subtitle: "Location will be included in your Telemetry." },
                { value: 1, title: "For Specific Contacts", subtitle: screenState.locationCountLine + "\nLocation will be included in your Telemetry for contacts with permission." }
            ]
            onChosen: value => screenState.locationMode = value
        }
        ModeGroup {
            objectName: "environmentGroup"
            title: "Include Environment in your Telemetry?"
            mode: screenState.environmentMode
            choices: [
                { value: 0, title: "No", subtitle: "Environment sensors will be excluded from your Telemetry." },
                { value: 2, title: "Yes", subtitle: "Environment sensors will be included in your Telemetry." },
                { value: 1, title: "For Specific Contacts", subtitle: screenState.environmentCountLine + "\nEnvironment sensors will be included in your Telemetry for contacts with permission." }
            ]
            onChosen: value => screenState.environmentMode = value
        }
    }

    component ModeGroup: ColumnLayout {
        id: group

        property string title: ""
        property int mode: 0
        property var choices: []

        signal chosen(int value)

        Layout.fillWidth: true
        spacing: 0

        ListViewHeaderWidget {
            Layout.fillWidth: true
            title: group.title
        }
        Repeater {
            model: group.choices

            OptionRadioRow {
                required property var modelData

                objectName: "modeRow"
                title: modelData.title
                subtitle: modelData.subtitle
                selected: group.mode === modelData.value
                onChosen: group.chosen(modelData.value)
            }
        }
    }
}
