pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The raised panel of search results over the top of a map: avatar, name (red without a position)
// and the short key; as tall as its rows, at most the space it is given, scrolling beyond.
Pane {
    id: root

    property var model: null
    property string footerText: ""
    property real maximumHeight: 400

    signal chosen(string key)

    padding: 0
    height: Math.min(list.contentHeight + footer.height, maximumHeight)

    background: Rectangle {
        radius: 8
        color: root.palette.base

        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.topMargin: 2
            anchors.bottomMargin: -2
            radius: 8
            color: "#30000000"
        }
        MapPanelMouseArea {
            anchors.fill: parent
        }
    }

    ListView {
        id: list

        objectName: "mapSearchResults"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        clip: true
        model: root.model
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        delegate: ItemDelegate {
            id: row

            required property string key
            required property string name
            required property int contactType
            required property string shortKey
            required property bool hasPosition

            objectName: "mapSearchResult"
            focusPolicy: Qt.TabFocus
            width: list.width
            onClicked: root.chosen(row.key)

            contentItem: RowLayout {
                spacing: 12

                ContactAvatar {
                    contactType: row.contactType
                    name: row.name
                    radius: 20
                    initialsSize: 14
                    elevation: 0
                    showContactInitials: true
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        objectName: "mapSearchResultName"
                        Layout.fillWidth: true
                        text: OneLine.of(row.name)
                        textFormat: Text.PlainText
                        color: row.hasPosition ? root.palette.windowText : "#F44336"
                        font.pixelSize: 16
                        elide: Text.ElideRight
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.shortKey
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        opacity: 0.7
                        elide: Text.ElideRight
                    }
                }
            }
        }
    }
    Label {
        id: footer

        objectName: "mapSearchResultsFooter"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: root.footerText !== ""
        height: visible ? implicitHeight + 24 : 0
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        text: root.footerText
        opacity: 0.7
    }
}
