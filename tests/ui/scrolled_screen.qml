import QtQuick
import QtQuick.Controls

// A screen with a header and a footer over two long views: a column from the top, and a list from
// the bottom as the conversations are. A test scrolls one, covers the screen and comes back.
Page {
    objectName: "scrolledScreen"

    header: ToolBar {
        Label {
            anchors.centerIn: parent
            text: "Scrolled"
        }
    }
    footer: TabBar {
        TabButton {
            text: "One"
        }
    }

    Flickable {
        objectName: "placeColumn"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width / 2
        contentHeight: column.height
        clip: true

        Column {
            id: column

            Repeater {
                model: 40

                Rectangle {
                    required property int index

                    width: 200
                    height: 48
                    border.width: 1
                }
            }
        }
    }
    ListView {
        objectName: "placeList"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width / 2
        verticalLayoutDirection: ListView.BottomToTop
        topMargin: 8
        bottomMargin: 8
        clip: true
        model: 60
        delegate: Rectangle {
            required property int index

            width: 200
            height: 48
            border.width: 1
        }
    }
}
