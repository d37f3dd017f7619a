import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// One tappable row in a card: icon, title over subtitle, an arrow.
ItemDelegate {
    id: root

    property string iconText: ""
    // An AppIcon in place of the text glyph when set.
    property string iconName: ""
    property string title: ""
    property string subtitle: ""

    signal activated()

    // Tab reaches it (a delegate takes no focus by itself); Space or Return opens it.
    focusPolicy: Qt.TabFocus
    padding: 12
    onClicked: root.activated()

    background: Rectangle {
        radius: 8
        color: root.down ? Qt.darker(root.palette.base, 1.1) : root.palette.base
        clip: true
    }

    contentItem: RowLayout {
        spacing: 16

        Label {
            visible: root.iconName === ""
            text: root.iconText
            font.pixelSize: 22
        }
        AppIcon {
            visible: root.iconName !== ""
            name: root.iconName
            color: root.palette.windowText
            size: 22
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                Layout.fillWidth: true
                text: OneLine.of(root.title)
                textFormat: Text.PlainText
                font.pixelSize: 16
                elide: Text.ElideRight
            }
            Label {
                Layout.fillWidth: true
                visible: root.subtitle !== ""
                text: root.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 14
                opacity: 0.7
                wrapMode: Text.Wrap
            }
        }
        Label {
            text: "\u203A"
            font.pixelSize: 22
        }
    }
}
