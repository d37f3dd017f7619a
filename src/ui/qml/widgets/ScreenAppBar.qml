import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The title bar of a pushed screen: a back (or close) button, the title over its subtitle, then the
// screen's own action items.
ToolBar {
    id: root

    property string title: ""
    property string subtitle: ""
    // A cross in place of the back arrow, for screens that close like a sheet.
    property bool closeButton: false
    default property alias actions: actionRow.data

    RowLayout {
        anchors.fill: parent
        spacing: 4

        ToolButton {
            objectName: "backButton"
            onClicked: NavigationHost.goBack()

            AppIcon {
                anchors.centerIn: parent
                name: root.closeButton ? "close" : "back"
            }
        }
        AppBarTitle {
            objectName: "screenTitle"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            title: root.title
            subtitle: root.subtitle
            titleSize: 20
        }
        Row {
            id: actionRow

            Layout.alignment: Qt.AlignVCenter
        }
    }
}
