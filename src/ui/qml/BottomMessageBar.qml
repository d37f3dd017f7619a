import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The bottom message that DialogHost drives: red for errors, green for success, blue for information.
Rectangle {
    id: bar

    readonly property color errorColor: "#d32f2f"
    readonly property color successColor: "#388e3c"
    readonly property color infoColor: "#1976d2"

    visible: DialogHost.messageVisible
    height: content.implicitHeight + 24
    color: DialogHost.messageKind === "error" ? errorColor
         : DialogHost.messageKind === "success" ? successColor : infoColor

    RowLayout {
        id: content

        anchors.fill: parent
        anchors.margins: 12
        spacing: 12

        Label {
            objectName: "bottomMessageIcon"
            text: DialogHost.messageKind === "error" ? "\u26A0"
                : DialogHost.messageKind === "success" ? "\u2714" : "\u2139"
            color: "white"
            font.pixelSize: 22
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
                font.bold: true
                wrapMode: Text.Wrap
            }
            Label {
                objectName: "bottomMessageText"
                Layout.fillWidth: true
                text: DialogHost.messageText
                textFormat: Text.PlainText
                color: "white"
                wrapMode: Text.Wrap
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: DialogHost.closeMessage()
    }
}
