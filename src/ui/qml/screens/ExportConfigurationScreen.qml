import QtQuick
import QtQuick.Controls
import Quorvane.Ui

// Saves the ticked sections of the radio's configuration, read once at opening, as a file.
Page {
    id: page

    readonly property ExportConfigurationScreenState state: screenState

    objectName: "exportConfigurationScreen"

    ExportConfigurationScreenState {
        id: screenState
    }

    Component.onCompleted: screenState.start()

    header: ScreenAppBar {
        title: "Export Config"

        ProgressActionButtonWidget {
            objectName: "exportButton"
            busy: screenState.isExporting
            onPressAction: screenState.exportPressed()

            AppIcon {
                anchors.centerIn: parent
                visible: !screenState.isExporting
                name: "check"
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        BusyIndicator {
            objectName: "exportLoading"
            anchors.centerIn: parent
            visible: !screenState.isLoaded
            running: visible
        }
        ConfigSectionList {
            objectName: "exportSections"
            anchors.fill: parent
            visible: screenState.isLoaded
            sections: screenState
            infoText: screenState.infoText
        }
    }
}
