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
    property Menu popup: null

    text: iconName === "" ? iconText : ""
    font.pixelSize: 20
    palette.buttonText: iconColour
    // The Material tool button draws its text in the foreground colour, not the palette's.
    Material.foreground: iconColour
    onClicked: {
        if (!root.popup)
            root.popup = menuComponent.createObject(root)
        root.popup.open()
    }

    AppIcon {
        visible: root.iconName !== ""
        anchors.centerIn: parent
        name: root.iconName
        color: root.iconColour
        size: 22
    }

    // Made at the first tap: a list has a menu per row, and most are never opened.
    Component {
        id: menuComponent

        Menu {
            id: menu

            objectName: "popupMenu"
            y: root.height

            Repeater {
                model: root.items

                delegate: MenuItem {
                    id: entry

                    required property PopupMenuItem modelData
                    // The entries may go before their delegates when a whole list row is destroyed.
                    readonly property bool isDivider: modelData?.isDivider ?? false
                    readonly property string entryTitle: modelData?.title ?? ""
                    readonly property string entrySubtitle: modelData?.subtitle ?? ""
                    readonly property string entryIconText: modelData?.iconText ?? ""
                    readonly property string entryIconName: modelData?.iconName ?? ""

                    objectName: isDivider ? "menuDivider" : "menuEntry"
                    enabled: !isDivider
                    height: isDivider ? 9 : 48
                    onTriggered: if (!isDivider && modelData) modelData.tapped()

                    contentItem: Item {
                        implicitHeight: entry.isDivider ? 1 : 32

                        Rectangle {
                            visible: entry.isDivider
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            height: 1
                            color: "#dddddd"
                        }
                        RowLayout {
                            visible: !entry.isDivider
                            anchors.fill: parent
                            spacing: 12

                            Label {
                                visible: !entry.isDivider && entry.entryIconText !== ""
                                         && entry.entryIconName === ""
                                text: entry.entryIconText
                                color: "black"
                            }
                            AppIcon {
                                visible: !entry.isDivider && entry.entryIconName !== ""
                                name: entry.entryIconName
                                color: entry.palette.windowText
                                size: 20
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0

                                Label {
                                    text: entry.entryTitle
                                    textFormat: Text.PlainText
                                    font.pixelSize: 14
                                }
                                Label {
                                    visible: !entry.isDivider && entry.entrySubtitle !== ""
                                    text: entry.entrySubtitle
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
}
