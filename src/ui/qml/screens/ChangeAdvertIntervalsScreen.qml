pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// How often a remote node adverts by itself, zero hop and flood; each value is read and written only
// when the user taps, to keep mesh traffic low.
Page {
    id: page

    property alias publicKeyHex: screenState.publicKeyHex
    readonly property ChangeAdvertIntervalsScreenState state: screenState

    objectName: "changeAdvertIntervalsScreen"

    ChangeAdvertIntervalsScreenState {
        id: screenState

        onKeyboardDismissRequested: FocusUtil.dismissKeyboard(page)
    }

    header: ScreenAppBar {
        title: "Advert Intervals"
        subtitle: screenState.subtitle
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Flickable {
            id: flick

            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column

                width: flick.width
                spacing: 8

                InfoBannerWidget {
                    objectName: "minimalTrafficBanner"
                    Layout.fillWidth: true
                    text: "To use minimal mesh traffic, please use the refresh icons to request the info you need."
                }

                IntervalSection {
                    objectName: "zeroHopSection"
                    title: "Auto Advert (Zero Hop)"
                    label: "Interval (minutes)"
                    fetching: screenState.isFetchingZeroHop
                    saving: screenState.isSavingZeroHop
                    value: screenState.zeroHopInput
                    onEdited: text => screenState.zeroHopInput = text
                    onFetch: screenState.getAdvertIntervalPressed()
                    onSave: screenState.setAdvertIntervalPressed()
                }
                IntervalSection {
                    objectName: "floodSection"
                    title: "Auto Advert (Flood)"
                    label: "Interval (hours)"
                    fetching: screenState.isFetchingFlood
                    saving: screenState.isSavingFlood
                    value: screenState.floodInput
                    onEdited: text => screenState.floodInput = text
                    onFetch: screenState.getFloodAdvertIntervalPressed()
                    onSave: screenState.setFloodAdvertIntervalPressed()
                }
            }
        }
    }

    component IntervalSection: ColumnLayout {
        id: section

        property string title: ""
        property string label: ""
        property bool fetching: false
        property bool saving: false
        property string value: ""

        signal edited(string text)
        signal fetch()
        signal save()

        Layout.fillWidth: true
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            spacing: 0

            ListViewHeaderWidget {
                Layout.fillWidth: true
                margin: 16
                title: section.title
            }
            BusyAction {
                objectName: "fetchButton"
                busy: section.fetching
                iconName: "refresh"
                onPressAction: section.fetch()
            }
            BusyAction {
                objectName: "saveButton"
                Layout.rightMargin: 4
                busy: section.saving
                iconName: "check"
                onClicked: if (busy) FocusUtil.dismissKeyboard(page)
                onPressAction: section.save()
            }
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            text: section.label
            font.pixelSize: 12
            opacity: 0.7
        }
        TextField {
            id: field

            objectName: "intervalField"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            placeholderText: section.label
            inputMethodHints: Qt.ImhDigitsOnly
            text: section.value
            onTextEdited: section.edited(text)
            onAccepted: FocusUtil.dismissKeyboard(field)
        }
    }

    component BusyAction: ProgressActionButtonWidget {
        id: action

        property string iconName: ""

        // Dark slate on a light page.
        spinnerColour: AppColours.ink

        AppIcon {
            anchors.centerIn: parent
            visible: !action.busy
            name: action.iconName
            color: page.palette.windowText
        }
    }
}
