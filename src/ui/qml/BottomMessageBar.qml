import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The bottom message that DialogHost drives: red for errors, green for success, blue for information.
Item {
    id: bar

    readonly property color errorColor: "#f44336"
    readonly property color successColor: "#4caf50"
    readonly property color infoColor: "#2196f3"
    // Made by the first message: it slides in once made, as every later one does.
    property bool made: false
    readonly property bool shown: made && DialogHost.messageVisible

    height: card.height + 16
    y: shown ? parent.height - height : parent.height
    visible: shown || slide.running
    Component.onCompleted: made = true
    Component.onDestruction: DialogHost.messageCover = 0

    // What lies over the window's bottom now, sliding included: buttons there move clear of it.
    Binding {
        target: DialogHost
        property: "messageCover"
        value: bar.visible && bar.parent ? Math.max(0, bar.parent.height - bar.y) : 0
    }

    Behavior on y {
        NumberAnimation {
            id: slide

            duration: DialogHost.animationDuration
            easing.type: Easing.OutCirc
        }
    }

    Rectangle {
        id: card

        objectName: "bottomMessageCard"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        anchors.topMargin: 8
        height: content.implicitHeight + 24
        radius: 8
        color: DialogHost.messageKind === "error" ? bar.errorColor
             : DialogHost.messageKind === "success" ? bar.successColor : bar.infoColor

        RowLayout {
            id: content

            anchors.fill: parent
            anchors.margins: 12
            spacing: 12

            AppIcon {
                objectName: "bottomMessageIcon"
                name: DialogHost.messageKind === "error" ? "error"
                    : DialogHost.messageKind === "success" ? "check_circle" : "info"
                color: "white"
                size: 24
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                Label {
                    objectName: "bottomMessageTitle"
                    Layout.fillWidth: true
                    text: DialogHost.messageTitle
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.ExtraBold
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "bottomMessageText"
                    Layout.fillWidth: true
                    text: DialogHost.messageText
                    textFormat: Text.PlainText
                    color: "white"
                    font.pixelSize: 14
                    font.weight: Font.Light
                    wrapMode: Text.Wrap
                }
            }
        }

        MouseArea {
            anchors.fill: parent
            onClicked: DialogHost.closeMessage()
        }

        DragHandler {
            target: null
            yAxis.enabled: false
            onActiveChanged: if (!active && Math.abs(centroid.scenePosition.x - centroid.scenePressPosition.x) > 60)
                DialogHost.closeMessage()
        }
    }
}
