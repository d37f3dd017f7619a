import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// The conversations' composer: the text field with its byte counter and the send button. Enter
// without Shift submits; the owner keeps the text and decides what a submit or a held send does.
// The field takes at most `maximumCharacters` from the user; text the owner sets goes in whole.
Rectangle {
    id: root

    property string text: ""
    property int maximumCharacters: 150
    property string counterText: ""
    property bool overLimit: false
    // While the owner's send waits for the radio: nothing typed joins the text sent; the field keeps
    // its focus and cursor, its text drawn as the theme draws disabled text.
    property bool readOnly: false
    readonly property alias field: composer

    // Each change of the field's text, which the owner keeps as it is.
    signal edited(string text)
    signal submitted()
    signal sendHeld()
    // A key press the owner may take before the composer does (a suggestion list's keys).
    signal keyPressed(var event)

    objectName: "composerBar"
    // The field follows the owner's text however it changes; an assignment in the field would end a binding.
    onTextChanged: if (composer.text !== text) composerLimit.putText(text)
    Component.onCompleted: composer.text = text
    implicitHeight: composerRow.implicitHeight + 12
    color: palette.base

    Rectangle {
        objectName: "composerDivider"
        width: parent.width
        height: 1
        color: AppColours.divider
    }
    RowLayout {
        id: composerRow

        anchors.fill: parent
        anchors.margins: 6
        anchors.leftMargin: 12
        spacing: 4

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBottom
            spacing: 0

            ScrollView {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(composer.implicitHeight, 150)

                TextArea {
                    id: composer

                    objectName: "composerField"
                    placeholderText: "Send a message..."
                    wrapMode: TextArea.Wrap
                    textFormat: TextEdit.PlainText
                    readOnly: root.readOnly
                    color: root.readOnly ? Material.hintTextColor : Material.foreground
                    onTextChanged: root.edited(text)
                    Keys.onPressed: event => {
                        root.keyPressed(event)
                        if (event.accepted)
                            return
                        if (ConversationKeys.isSubmitKey(event.key, event.modifiers)) {
                            root.submitted()
                            event.accepted = true
                        }
                    }

                    CharacterLimit {
                        id: composerLimit

                        maximum: root.maximumCharacters
                    }
                }
            }
            Text {
                objectName: "composerCounter"
                Layout.alignment: Qt.AlignRight
                text: root.counterText
                color: root.overLimit ? "#dc2626" : "#757575"
                font.pixelSize: 12
            }
        }
        ProgressActionButtonWidget {
            objectName: "sendButton"
            Layout.alignment: Qt.AlignBottom
            onPressAction: root.submitted()
            onPressAndHold: root.sendHeld()

            AppIcon {
                anchors.centerIn: parent
                name: "send"
                color: AppColours.accent
            }
        }
    }
}
