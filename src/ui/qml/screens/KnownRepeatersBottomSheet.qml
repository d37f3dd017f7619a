pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The stored repeaters one hop byte may stand for, in name order, as a full screen.
Page {
    id: page

    // Each with name, shortKey, iconName and publicKeyHex.
    property var rows: []

    objectName: "knownRepeatersSheet"

    header: ScreenAppBar {
        title: "Known Repeaters"
        closeButton: true
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            InfoTextWidget {
                Layout.fillWidth: true
                Layout.margins: 12
                text: "Packet paths use the first byte of a repeater's public key to decide if they should repeat. Multiple repeaters can match the same first byte. We don't know which of the following repeaters repeated the packet."
            }
            ListView {
                objectName: "knownRepeatersList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: page.rows.length > 0
                clip: true
                model: page.rows

                delegate: AvatarListRow {
                    id: repeaterRow

                    required property var modelData
                    required property int index

                    objectName: "knownRepeaterRow"
                    focusPolicy: Qt.TabFocus
                    width: ListView.view.width
                    title: modelData.name
                    subtitle: modelData.shortKey
                    showDivider: index < page.rows.length - 1
                    onClicked: KnownRepeatersActions.openContact(modelData.publicKeyHex)

                    Rectangle {
                        width: 40
                        height: 40
                        radius: 20
                        color: "#607E8C"

                        AppIcon {
                            anchors.centerIn: parent
                            name: repeaterRow.modelData.iconName
                            color: "white"
                            size: 22
                        }
                    }
                }
            }
            EmptyStateActionWidget {
                objectName: "knownRepeatersEmpty"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: page.rows.length === 0
                iconName: "sensors"
                title: "No Repeaters"
                message: "There's no known repeaters for this hop."
            }
        }
    }
}
