import QtQuick
import QtQuick.Layouts
import Quorvane.Ui

// The title block of an app bar; pixel sizes, so the system text size does not enlarge it.
Item {
    id: root

    property string title: ""
    property string subtitle: ""
    property Component extra: null
    // Items drawn before the subtitle on its line (the home screen's battery).
    property alias subtitleLeading: leadingSlot.data
    property real titleSize: 22
    property color textColor: "white"

    signal tapped()

    // What the leading items take: a Row keeps the room of a child that was hidden, so it is summed here.
    readonly property real leadingWidth: {
        let width = 0
        for (let i = 0; i < leadingSlot.children.length; ++i) {
            const child = leadingSlot.children[i]
            if (child.visible)
                width += child.implicitWidth
        }
        return width
    }

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column

        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        Text {
            objectName: "appBarTitleText"
            visible: root.title !== ""
            text: OneLine.of(root.title)
            textFormat: Text.PlainText
            color: root.textColor
            font.pixelSize: root.titleSize
            elide: Text.ElideRight
            Layout.maximumWidth: root.width > 0 ? root.width : -1
        }
        ComponentHost {
            component: root.extra
        }
        RowLayout {
            visible: root.subtitle !== ""
            spacing: 0
            Layout.maximumWidth: root.width > 0 ? root.width : -1

            Row {
                id: leadingSlot

                Layout.alignment: Qt.AlignVCenter
                Layout.preferredWidth: root.leadingWidth
                Layout.maximumWidth: root.leadingWidth
            }
            Text {
                objectName: "appBarSubtitleText"
                text: OneLine.of(root.subtitle)
                textFormat: Text.PlainText
                color: root.textColor
                font.pixelSize: 14
                elide: Text.ElideRight
                Layout.fillWidth: true
                Layout.leftMargin: root.leadingWidth > 0 ? 6 : 0
            }
        }
    }

    TapHandler {
        onTapped: root.tapped()
    }
}
