import QtQuick
import QtQuick.Controls
import Quorvane.Ui

// Whether errors may be reported; the choice is read at the next start.
Page {
    id: page

    objectName: "bugReportingSettingsScreen"

    BugReportingSettingsScreenState {
        id: screenState
    }

    Component.onCompleted: screenState.start()

    header: ScreenAppBar {
        title: "Bug Reporting"
    }

    OptionsBody {
        anchors.fill: parent
        loading: screenState.isLoading

        OptionCheckRow {
            objectName: "autoReportRow"
            title: "Auto Report Errors"
            subtitle: "When enabled, app errors may be sent to a crash-report service. Restart app to apply changes."
            ticked: screenState.checked[0] === true
            onChangeAsked: screenState.togglePressed(0)
        }
    }
}
