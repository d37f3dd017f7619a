import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Stands in for the home screen until the screens of the connect road are in place.
Page {
    objectName: "placeholderHome"
    title: "Quorvane"

    header: ToolBar {
        Label {
            anchors.centerIn: parent
            text: "Quorvane"
            font.pixelSize: 20
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "No radio connected"
            font.pixelSize: 18
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Connecting to a radio comes in a later version."
            opacity: 0.7
        }
    }
}
