import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// One row of a settings or tools list; a tap runs its action, busy or not.
ItemDelegate {
    id: root

    property string iconText: ""
    // An AppIcon in place of the text glyph when set.
    property string iconName: ""
    property string title: ""
    property string subtitle: ""
    property Component trailing: null
    // A trailing item the owner makes itself, for owners whose components are bound to their context.
    property Item trailingItem: null
    property bool busy: false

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
            objectName: "settingsIcon"
            visible: root.iconName !== ""
            name: root.iconName
            color: root.palette.windowText
            size: 24
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Label {
                objectName: "settingsTitle"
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
        BusyIndicator {
            objectName: "settingsSpinner"
            // The style's padding would leave a small spinner only a few pixels.
            padding: 0
            visible: root.busy
            running: root.busy
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
        Loader {
            active: !root.busy && root.trailing !== null
            visible: active
            sourceComponent: root.trailing
        }
        Item {
            visible: !root.busy && root.trailingItem !== null
            implicitWidth: root.trailingItem ? root.trailingItem.implicitWidth : 0
            implicitHeight: root.trailingItem ? root.trailingItem.implicitHeight : 0
            children: root.trailingItem ? [root.trailingItem] : []
        }
        Label {
            objectName: "settingsArrow"
            visible: !root.busy && root.trailing === null && root.trailingItem === null
            text: "\u203A"
            font.pixelSize: 22
        }
    }
}
