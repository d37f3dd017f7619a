pragma ComponentBehavior: Bound
import QtQuick
import Quorvane.Ui
import QtQuick.Controls
import QtQuick.Layouts

// The order-and-filter menu; it changes no state itself, its owner rebuilds it with new values.
ToolButton {
    id: root

    property list<FilterPopupMenuItem> items
    property string iconText: "\u29E9"
    // A line icon in place of the text, when set.
    property string iconName: ""
    property color iconColour: palette.buttonText
    property bool badge: false
    // Made at the first tap: most screens' order menus are never opened.
    property Menu popup: null

    text: iconName === "" ? iconText : ""
    font.pixelSize: 20
    palette.buttonText: iconColour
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
    Rectangle {
        objectName: "filterBadge"
        visible: root.badge
        width: 8
        height: 8
        radius: 4
        color: "#f44336"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 8
    }

    Component {
        id: menuComponent

        AppMenu {
            id: menu

            objectName: "filterMenu"
            y: root.height

            Repeater {
                model: root.items

                delegate: AppMenuItem {
                    id: entry

                    required property FilterPopupMenuItem modelData
                    readonly property string kind: modelData.kind
                    readonly property bool chosen: kind !== "label" && modelData.chosen

                    objectName: "filterEntry_" + kind
                    height: 48
                    // Room for the label in bold, so choosing an entry never needs a wider menu.
                    implicitWidth: leftPadding + rightPadding + 22 + 12 + boldLabel.advanceWidth

                    TextMetrics {
                        id: boldLabel

                        font.family: entry.font.family
                        font.pixelSize: entry.font.pixelSize > 0 ? entry.font.pixelSize : 14
                        font.bold: true
                        text: entry.modelData.label
                    }
                    onPicked: if (kind !== "label") modelData.tapped()

                    contentItem: RowLayout {
                        spacing: 12

                        AppIcon {
                            objectName: "filterMark"
                            visible: entry.kind !== "label"
                            Layout.minimumWidth: size
                            size: 22
                            color: AppColours.ink
                            name: entry.kind === "radio" || entry.modelData.round ? (entry.chosen ? "check_circle" : "circle")
                                : entry.chosen ? "check_box" : "check_box_empty"
                        }
                        Label {
                            objectName: "filterLabel"
                            Layout.fillWidth: true
                            text: entry.modelData.label
                            textFormat: Text.PlainText
                            font.bold: entry.chosen
                        }
                    }
                }
            }
        }
    }
}
