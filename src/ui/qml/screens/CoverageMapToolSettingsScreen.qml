pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The two antenna heights of the coverage tool; closes with them when saved.
Page {
    id: page

    property int pointAntennaHeight: 5
    property int receivingAntennaHeight: 1

    function save() {
        FocusUtil.dismissKeyboard(page)
        screenState.save()
    }

    objectName: "coverageMapToolSettingsScreen"
    Component.onCompleted: screenState.setUp(pointAntennaHeight, receivingAntennaHeight)

    CoverageMapToolSettingsScreenState {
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
                title: "Antenna Coverage"
                subtitle: "Settings"
            }
            ProgressActionButtonWidget {
                objectName: "saveButton"
                busy: false
                onPressAction: page.save()

                AppIcon {
                    anchors.centerIn: parent
                    name: "check"
                }
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ScrollView {
            anchors.fill: parent
            contentWidth: availableWidth

            ColumnLayout {
                width: parent.width
                spacing: 0

                ListViewHeaderWidget {
                    Layout.fillWidth: true
                    title: "Selected Point"
                    subtitle: "Height of antenna at selected point"
                }
                MapToolNumberField {
                    objectName: "pointAntennaHeightField"
                    Layout.fillWidth: true
                    label: "Antenna Height (meters above ground)"
                    text: screenState.pointAntennaHeightText
                    onEdited: value => screenState.pointAntennaHeightText = value
                }
                ListViewHeaderWidget {
                    Layout.fillWidth: true
                    title: "Receiving Antenna"
                    subtitle: "Height of receiving antenna"
                }
                MapToolNumberField {
                    objectName: "receivingAntennaHeightField"
                    Layout.fillWidth: true
                    label: "Antenna Height (meters above ground)"
                    text: screenState.receivingAntennaHeightText
                    onEdited: value => screenState.receivingAntennaHeightText = value
                }
            }
        }
    }
}
