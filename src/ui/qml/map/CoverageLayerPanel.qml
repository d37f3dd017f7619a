pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// The coverage tool's list of points over the map: a header that folds it, and a row per point.
Pane {
    id: root

    required property CoverageMapToolScreenState screenState

    signal rowMenuRequested(int index, Item item, real x, real y)

    padding: 0
    Material.elevation: 4
    background: Rectangle {
        color: root.palette.base
        radius: 8

        MapPanelMouseArea {
            anchors.fill: parent
        }
    }

    ColumnLayout {
        width: root.availableWidth
        spacing: 0

        RowLayout {
            objectName: "coveragePanelHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            spacing: 4

            MouseArea {
                Layout.fillWidth: true
                Layout.fillHeight: true
                objectName: "coveragePanelToggle"
                onClicked: root.screenState.panelExpanded = !root.screenState.panelExpanded

                RowLayout {
                    anchors.fill: parent
                    spacing: 4

                    Label {
                        objectName: "coveragePanelArrow"
                        text: root.screenState.panelExpanded ? "\u25BE" : "\u25B8"
                        font.pixelSize: 16
                    }
                    Label {
                        objectName: "coveragePanelTitle"
                        Layout.fillWidth: true
                        text: root.screenState.panelTitle
                        textFormat: Text.PlainText
                        font.pixelSize: 15
                        font.bold: true
                        elide: Text.ElideRight
                    }
                }
            }
            BusyIndicator {
                objectName: "coveragePanelSpinner"
                // The accent is lost on the dark panel; the page's ink reads in both themes.
                Material.accent: AppColours.ink
                visible: root.screenState.anyLoading
                running: visible
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
            }
            CustomPopupMenu {
                objectName: "coveragePanelMenu"
                visible: !root.screenState.anyLoading
                iconName: "more_vert"
                iconColour: root.palette.windowText
                items: [
                    TextMenuItem {
                        title: "Add Point"
                        onTapped: root.screenState.addPointByLatLon()
                    },
                    TextMenuItem {
                        title: "Import JSON"
                        onTapped: root.screenState.importLayers()
                    },
                    TextMenuItem {
                        title: "Export JSON"
                        onTapped: root.screenState.exportLayers()
                    }
                ]
            }
            ToolButton {
                objectName: "coverageClearButton"
                onClicked: root.screenState.clear()

                AppIcon {
                    anchors.centerIn: parent
                    name: "delete"
                    color: root.palette.windowText
                }
            }
        }
        Rectangle {
            visible: root.screenState.panelExpanded && pointList.count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: AppColours.divider
        }
        ListView {
            id: pointList

            objectName: "coveragePointList"
            visible: root.screenState.panelExpanded && count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 4 * 56)
            clip: true
            model: root.screenState.points
            boundsBehavior: Flickable.StopAtBounds

            delegate: ItemDelegate {
                id: row

                required property int index
                required property string letter
                required property string name
                required property string subtitle
                required property bool failed
                required property bool hasLayer
                required property bool layerVisible
                required property string badgeColour

                objectName: "coveragePointRow"
                focusPolicy: Qt.TabFocus
                width: ListView.view.width
                height: 56
                onClicked: root.screenState.rowTapped(index)

                ToolButton {
                    id: rowMenuButton

                    objectName: "coveragePointMenu"
                    anchors.right: parent.right
                    anchors.rightMargin: row.rightPadding
                    anchors.verticalCenter: parent.verticalCenter
                    onClicked: root.rowMenuRequested(row.index, rowMenuButton, 0, rowMenuButton.height)

                    AppIcon {
                        anchors.centerIn: parent
                        name: "more_vert"
                        color: row.palette.windowText
                    }
                }

                contentItem: RowLayout {
                    spacing: 8

                    Rectangle {
                        Layout.preferredWidth: 25
                        Layout.preferredHeight: 25
                        radius: 12.5
                        color: row.badgeColour

                        Label {
                            anchors.centerIn: parent
                            text: row.letter
                            textFormat: Text.PlainText
                            color: "white"
                            font.pixelSize: 12
                            font.bold: true
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0

                        Label {
                            objectName: "coveragePointName"
                            Layout.fillWidth: true
                            text: OneLine.of(row.name)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 14
                        }
                        Label {
                            objectName: "coveragePointSubtitle"
                            Layout.fillWidth: true
                            text: row.subtitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: row.failed ? "#F44336" : row.palette.windowText
                            opacity: row.failed ? 1 : 0.7
                        }
                    }
                    CheckBox {
                        objectName: "coveragePointVisible"
                        visible: row.hasLayer
                        checked: row.layerVisible
                        onClicked: root.screenState.toggleVisible(row.index)
                    }
                    // Room for the menu button, which lies over the row (ids stay out of contentItem).
                    Item {
                        Layout.preferredWidth: 48
                    }
                }
            }
        }
    }
}
