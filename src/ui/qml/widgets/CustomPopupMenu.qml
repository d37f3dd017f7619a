pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// The overflow menu of app bars and list rows; choosing an entry closes the menu and runs it.
ToolButton {
    id: root

    property string iconText: "\u22EE"
    // A line icon in place of the text, when set.
    property string iconName: ""
    property list<PopupMenuItem> items
    property color iconColour: "white"

    text: iconName === "" ? iconText : ""
    font.pixelSize: 20
    palette.buttonText: iconColour
    // The Material tool button draws its text in the foreground colour, not the palette's.
    Material.foreground: iconColour
    onClicked: menu.open()

    AppIcon {
        visible: root.iconName !== ""
        anchors.centerIn: parent
        name: root.iconName
        color: root.iconColour
        size: 22
    }

    Menu {
        id: menu

        objectName: "popupMenu"
        y: root.height

        Repeater {
            model: root.items

            delegate: MenuItem {
                id: entry

                required property PopupMenuItem modelData

                objectName: modelData.isDivider ? "menuDivider" : "menuEntry"
                enabled: !modelData.isDivider
                height: modelData.isDivider ? 9 : 48
                onTriggered: if (!modelData.isDivider) modelData.tapped()

                contentItem: Item {
                    implicitHeight: entry.modelData.isDivider ? 1 : 32

                    Rectangle {
                        visible: entry.modelData.isDivider
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: "#dddddd"
                    }
                    RowLayout {
                        visible: !entry.modelData.isDivider
                        anchors.fill: parent
                        spacing: 12

                        Label {
                            visible: !entry.modelData.isDivider && entry.modelData.iconText !== ""
                                     && entry.modelData.iconName === ""
                            text: entry.modelData.iconText
                            color: "black"
                        }
                        AppIcon {
                            visible: !entry.modelData.isDivider && entry.modelData.iconName !== ""
                            name: entry.modelData.iconName
                            color: entry.palette.windowText
                            size: 20
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 0

                            Label {
                                text: entry.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                            }
                            Label {
                                visible: !entry.modelData.isDivider && entry.modelData.subtitle !== ""
                                text: entry.modelData.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                opacity: 0.7
                            }
                        }
                    }
                }
            }
        }
    }
}
