import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The body of an option screen: a spinner until the first read has ended, the firmware message for
// a radio too old for the feature, else the scrolling column of options.
AutoDismissKeyboard {
    id: root

    property bool loading: false
    property bool firmwareRequired: false
    default property alias options: column.data

    BusyIndicator {
        objectName: "optionsLoading"
        anchors.centerIn: parent
        visible: root.loading
        running: visible
    }

    EmptyStateActionWidget {
        objectName: "firmwareRequired"
        anchors.fill: parent
        visible: !root.loading && root.firmwareRequired
        iconName: "system_update"
        title: "Firmware Update Required"
        message: "Please update to v1.6.0+ companion firmware to access this feature."
    }

    Flickable {
        id: flick

        objectName: "optionsFlick"
        anchors.fill: parent
        visible: !root.loading && !root.firmwareRequired
        contentWidth: width
        contentHeight: column.implicitHeight + 16
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column

            x: 8
            y: 8
            width: flick.width - 16
            spacing: 4
        }
    }
}
