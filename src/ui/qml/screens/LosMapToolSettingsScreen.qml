pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The frequency, names and heights the line-of-sight image is drawn for; closes with them when saved.
Page {
    id: page

    property real frequency: 915.0
    property string pointAName: ""
    property int pointAAntennaHeight: 5
    property string pointBName: ""
    property int pointBAntennaHeight: 5

    function save() {
        FocusUtil.dismissKeyboard(page)
        screenState.save()
    }

    objectName: "losMapToolSettingsScreen"
    Component.onCompleted: screenState.setUp(frequency, pointAName, pointAAntennaHeight, pointBName, pointBAntennaHeight)

    LosMapToolSettingsScreenState {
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
                title: "Line of Sight"
                subtitle: "Image Settings"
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

                MapToolNumberField {
                    objectName: "frequencyField"
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    label: "Frequency (MHz)"
                    text: screenState.frequencyText
                    onEdited: value => screenState.frequencyText = value
                }
                ListViewHeaderWidget {
                    Layout.fillWidth: true
                    title: "Point A"
                }
                MapToolNumberField {
                    objectName: "pointANameField"
                    Layout.fillWidth: true
                    label: "Name"
                    numeric: false
                    maximumCharacters: 32
                    text: screenState.pointANameText
                    onEdited: value => screenState.pointANameText = value
                }
                MapToolNumberField {
                    objectName: "pointAAntennaHeightField"
                    Layout.fillWidth: true
                    label: "Antenna Height (meters above ground)"
                    text: screenState.pointAAntennaHeightText
                    onEdited: value => screenState.pointAAntennaHeightText = value
                }
                ListViewHeaderWidget {
                    Layout.fillWidth: true
                    title: "Point B"
                }
                MapToolNumberField {
                    objectName: "pointBNameField"
                    Layout.fillWidth: true
                    label: "Name"
                    numeric: false
                    maximumCharacters: 32
                    text: screenState.pointBNameText
                    onEdited: value => screenState.pointBNameText = value
                }
                MapToolNumberField {
                    objectName: "pointBAntennaHeightField"
                    Layout.fillWidth: true
                    label: "Antenna Height (meters above ground)"
                    text: screenState.pointBAntennaHeightText
                    onEdited: value => screenState.pointBAntennaHeightText = value
                }
            }
        }
    }
}
