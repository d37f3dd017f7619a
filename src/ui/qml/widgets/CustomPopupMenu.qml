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

    // Just before the menu first opens: a list row makes its entries here rather than up front.
    signal aboutToOpen()

    text: iconName === "" ? iconText : ""
    font.pixelSize: 20
    palette.buttonText: iconColour
    // The Material tool button draws its text in the foreground colour, not the palette's.
    Material.foreground: iconColour
    onClicked: {
        root.aboutToOpen()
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

        AppMenu {
            id: menu

            objectName: "popupMenu"
            y: root.height

            Repeater {
                model: root.items

                delegate: AppMenuItem {
                    id: entry

                    required property PopupMenuItem modelData
                    // The entries may go before their delegates when a whole list row is destroyed.
                    readonly property bool isDivider: modelData?.isDivider ?? false
                    readonly property string entryTitle: modelData?.title ?? ""
                    readonly property string entrySubtitle: modelData?.subtitle ?? ""
                    readonly property string entryIconText: modelData?.iconText ?? ""
                    readonly property string entryIconName: modelData?.iconName ?? ""

                    objectName: isDivider ? "menuDivider" : "menuEntry"
                    enabled: !isDivider && !(entry.menu as AppMenu)?.closing
                    height: isDivider ? 9 : 48
                    onPicked: if (!isDivider && modelData) modelData.tapped()

                    contentItem: RowLayout {
                        implicitHeight: entry.isDivider ? 1 : 32
                        spacing: 12

                        Rectangle {
                            objectName: "menuDividerLine"
                            visible: entry.isDivider
                            Layout.fillWidth: true
                            Layout.preferredHeight: 1
                            color: AppColours.divider
                        }
                        // In the titles' colour: black would sink into the dark theme's menu.
                        Label {
                            objectName: "menuEntryGlyph"
                            visible: !entry.isDivider && entry.entryIconText !== ""
                                     && entry.entryIconName === ""
                            text: entry.entryIconText
                        }
                        AppIcon {
                            objectName: "menuEntryIcon"
                            visible: !entry.isDivider && entry.entryIconName !== ""
                            name: entry.entryIconName
                            color: entry.palette.windowText
                            size: 20
                        }
                        ColumnLayout {
                            visible: !entry.isDivider
                            Layout.fillWidth: true
                            spacing: 0

                            Label {
                                objectName: "menuEntryTitle"
                                Layout.fillWidth: true
                                text: entry.entryTitle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: 14
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: !entry.isDivider && entry.entrySubtitle !== ""
                                text: entry.entrySubtitle
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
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
