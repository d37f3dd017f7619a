pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The body of the configuration export and import: a hint, the two bulk buttons and one checkbox
// row for each section of the loaded configuration.
Flickable {
    id: root

    // A ConfigSectionsState.
    property var sections: null
    property string infoText: ""

    contentWidth: width
    contentHeight: column.implicitHeight + 32
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    ColumnLayout {
        id: column

        x: 16
        y: 16
        width: root.width - 32
        spacing: 8

        InfoTextWidget {
            objectName: "configInfo"
            Layout.fillWidth: true
            text: root.infoText
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Button {
                objectName: "selectAllButton"
                Layout.fillWidth: true
                flat: true
                text: "Select All"
                onClicked: root.sections.selectAll()
            }
            Button {
                objectName: "deselectAllButton"
                Layout.fillWidth: true
                flat: true
                text: "Deselect All"
                onClicked: root.sections.deselectAll()
            }
        }
        Repeater {
            model: root.sections ? root.sections.sectionRows : []

            delegate: ItemDelegate {
                id: row

                required property var modelData

                objectName: "sectionRow"
                Layout.fillWidth: true
                onClicked: root.sections.setChecked(row.modelData.section, !row.modelData.checked)

                contentItem: RowLayout {
                    spacing: 12

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Label {
                            objectName: "sectionTitle"
                            Layout.fillWidth: true
                            text: row.modelData.title
                            textFormat: Text.PlainText
                            font.pixelSize: 16
                            wrapMode: Text.Wrap
                        }
                        Label {
                            objectName: "sectionSubtitle"
                            Layout.fillWidth: true
                            text: row.modelData.subtitle
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            opacity: 0.7
                            wrapMode: Text.Wrap
                        }
                    }
                    CheckBox {
                        objectName: "sectionBox"
                        checked: row.modelData.checked
                        onToggled: root.sections.setChecked(row.modelData.section, checked)
                    }
                }
            }
        }
    }
}
