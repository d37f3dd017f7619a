import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A labelled field of the map tools' settings: the label above, a filled field below; its done key
// only hides the keyboard.
ColumnLayout {
    id: root

    property string label: ""
    property string text: ""
    property bool numeric: true
    // Counted as the user sees characters, not in UTF-16 units.
    property int maximumCharacters: 32767

    signal edited(string value)

    spacing: 2

    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        text: root.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        opacity: 0.7
        elide: Text.ElideRight
    }
    TextField {
        id: field

        objectName: "field"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.bottomMargin: 8
        text: root.text
        inputMethodHints: root.numeric ? Qt.ImhFormattedNumbersOnly : Qt.ImhNone
        background: Rectangle {
            color: field.palette.alternateBase
            radius: 4
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: field.activeFocus ? 2 : 1
                color: field.activeFocus ? field.palette.highlight : field.palette.mid
            }
        }
        leftPadding: 12
        rightPadding: 12
        onTextEdited: root.edited(text)
        Keys.onReturnPressed: FocusUtil.dismissKeyboard(field)
        Keys.onEnterPressed: FocusUtil.dismissKeyboard(field)

        CharacterLimit {
            maximum: root.maximumCharacters
        }
    }
}
