import QtQuick
import QtQuick.Controls
import Quorvane.Ui

// Loads one configuration file and writes its ticked sections to the radio, step after step.
Page {
    id: page

    readonly property ImportConfigurationScreenState state: screenState

    objectName: "importConfigurationScreen"

    ImportConfigurationScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: "Import Config"

        ProgressActionButtonWidget {
            objectName: "importButton"
            busy: screenState.isImporting
            onPressAction: screenState.importPressed()

            AppIcon {
                anchors.centerIn: parent
                visible: !screenState.isImporting
                name: "check"
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        EmptyStateActionWidget {
            objectName: "importEmptyState"
            anchors.fill: parent
            visible: !screenState.isLoaded
            iconName: "upload_file"
            title: "Import Config"
            message: "Select a companion configuration file"
            actionLabel: "Select File"
            hasAction: true
            onAction: screenState.selectFilePressed()
        }
        ConfigSectionList {
            objectName: "importSections"
            anchors.fill: parent
            visible: screenState.isLoaded
            sections: screenState
            infoText: screenState.infoText
        }
    }
}
