pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// The remote node's terminal: the stored commands and replies oldest first on black, and the
// command input with its send button.
Item {
    id: root

    property alias publicKeyHex: lineState.publicKeyHex
    property alias controller: lineState.controller
    readonly property CommandLineState state: lineState

    objectName: "commandLineWidget"

    CommandLineState {
        id: lineState

        onHistoryChanged: scrollTimer.restart()
    }

    // After the next frame the list knows its new height; then it glides to the end.
    Timer {
        id: scrollTimer

        interval: 0
        onTriggered: {
            history.forceLayout()
            scrollAnimation.from = history.contentY
            scrollAnimation.to = Math.max(history.originY, history.originY + history.contentHeight - history.height + history.bottomMargin)
            scrollAnimation.start()
        }
    }
    NumberAnimation {
        id: scrollAnimation

        target: history
        property: "contentY"
        duration: 200
        easing.type: Easing.OutCubic
        // Rows made on the way measure the list anew: the end the glide aimed at may have moved.
        onFinished: if (!history.atYEnd) history.positionViewAtEnd()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "black"

            ListView {
                id: history

                objectName: "commandHistory"
                anchors.fill: parent
                anchors.margins: 8
                clip: true
                spacing: 4
                model: lineState.lines

                delegate: Text {
                    id: line

                    required property var modelData
                    required property int index

                    objectName: "commandLine"
                    width: ListView.view.width
                    text: modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    color: "white"
                    font.family: "monospace"
                    font.pixelSize: 14
                    font.bold: modelData.own

                    TapHandler {
                        onLongPressed: lineState.copyPressed(line.index)
                    }
                }

                ScrollBar.vertical: ScrollBar {}
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4

            TextField {
                id: input

                objectName: "commandInput"
                Layout.fillWidth: true
                placeholderText: "Send a command..."
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                text: lineState.commandText
                // While a command waits for the radio nothing typed joins it; the input keeps its focus.
                readOnly: lineState.isSending
                color: readOnly ? Material.hintTextColor : Material.foreground
                onTextEdited: lineState.commandText = text
                // The send keeps the focus in the input, ready for the next command.
                onAccepted: lineState.sendPressed()
            }
            ProgressActionButtonWidget {
                objectName: "commandSendButton"
                onPressAction: lineState.sendPressed()

                AppIcon {
                    anchors.centerIn: parent
                    name: "send"
                    color: AppColours.accent
                }
            }
        }
    }
}
