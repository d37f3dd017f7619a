import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Warns, asks, then erases the connected radio's identity, contacts and preferences.
Page {
    id: page

    objectName: "factoryResetScreen"

    FactoryResetScreenState {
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
                objectName: "factoryResetTitle"
                Layout.fillWidth: true
                Layout.fillHeight: true
                title: "Factory Reset"
                subtitle: screenState.subtitle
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
                spacing: 16

                InfoTextWidget {
                    objectName: "factoryResetWarning"
                    Layout.fillWidth: true
                    text: screenState.warningText
                }
                ProgressButton {
                    objectName: "factoryResetButton"
                    Layout.fillWidth: true
                    label: "Factory Reset"
                    backgroundColor: "#d32f2f"
                    textColor: "white"
                    onPressAction: screenState.factoryResetPressed()
                }
            }
        }
    }
}
