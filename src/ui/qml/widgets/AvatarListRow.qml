import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A list row: a leading avatar, the title over up to three lines, and trailing items.
ItemDelegate {
    id: root

    property string title: ""
    property string subtitle: ""
    property bool subtitleWarns: false
    property string secondLine: ""
    // The second line warns (red) rather than informs.
    property bool secondLineWarns: false
    property string thirdLine: ""
    property bool showDivider: false
    default property alias leading: leadingSlot.data
    property alias trailing: trailingSlot.data

    leftPadding: 16
    rightPadding: 8
    topPadding: 8
    bottomPadding: 8

    implicitWidth: row.implicitWidth + leftPadding + rightPadding
    implicitHeight: row.implicitHeight + topPadding + bottomPadding
    // The row lies over the delegate rather than in its deferred content item, so its slots can be named.
    contentItem: Item {}

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: root.leftPadding
        anchors.rightMargin: root.rightPadding
        anchors.topMargin: root.topPadding
        anchors.bottomMargin: root.bottomPadding
        spacing: 16

        Item {
            id: leadingSlot

            Layout.alignment: Qt.AlignVCenter
            implicitWidth: 40
            implicitHeight: 40
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 1

            Label {
                objectName: "rowTitle"
                Layout.fillWidth: true
                text: OneLine.of(root.title)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 16
            }
            Label {
                objectName: "rowSubtitle"
                Layout.fillWidth: true
                visible: root.subtitle !== ""
                text: OneLine.of(root.subtitle)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                color: root.subtitleWarns ? "#F44336" : root.palette.windowText
                opacity: root.subtitleWarns ? 1 : 0.75
            }
            Label {
                objectName: "rowSecondLine"
                Layout.fillWidth: true
                visible: root.secondLine !== ""
                text: OneLine.of(root.secondLine)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                color: root.secondLineWarns ? "#F44336" : root.palette.windowText
                opacity: root.secondLineWarns ? 1 : 0.75
            }
            Label {
                objectName: "rowThirdLine"
                Layout.fillWidth: true
                visible: root.thirdLine !== ""
                text: OneLine.of(root.thirdLine)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                opacity: 0.75
            }
        }
        Row {
            id: trailingSlot

            Layout.alignment: Qt.AlignVCenter
        }
    }

    Rectangle {
        visible: root.showDivider
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 72
        height: 0.75
        color: AppColours.divider
    }
}
