pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// Sets by hand the hops a contact's direct messages take, typed or picked from the repeaters.
Page {
    id: page

    property alias rowTicket: screenState.rowTicket
    readonly property SetContactPathScreenState state: screenState

    objectName: "setContactPathScreen"

    SetContactPathScreenState {
        id: screenState
    }

    header: ToolBar {
        RowLayout {
            anchors.fill: parent
            spacing: 4

            ToolButton {
                objectName: "backButton"
                onClicked: NavigationHost.goBack()

                AppIcon {
                    anchors.centerIn: parent
                    name: "back"
                }
            }
            AppBarTitle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                title: "Set Path"
                subtitle: screenState.displayName
            }
            ProgressActionButtonWidget {
                objectName: "saveButton"
                busy: screenState.isSaving
                enabled: !screenState.isSaving
                onPressAction: {
                    FocusUtil.dismissKeyboard(page)
                    screenState.savePressed()
                }

                AppIcon {
                    anchors.centerIn: parent
                    visible: !screenState.isSaving
                    name: "check"
                }
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 12

                InfoTextWidget {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.topMargin: 16
                    text: "Use the plus button to select the repeaters your messages should go through to reach this contact. Alternatively, you can manually enter the first two characters from the start of each repeaters public key if you haven't received an advert from it."
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.bottomMargin: -10
                    text: "Path"
                    font.pixelSize: 12
                    opacity: 0.7
                }
                TextField {
                    id: pathField

                    objectName: "pathField"
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.bottomMargin: 8
                    placeholderText: "e.g: a1,b2,c3"
                    rightPadding: clearButton.width + 8
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    text: screenState.pathText
                    onTextEdited: screenState.pathText = text
                    onAccepted: FocusUtil.dismissKeyboard(pathField)

                    ToolButton {
                        id: clearButton

                        objectName: "clearPathButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                        visible: pathField.text !== ""
                        onClicked: screenState.pathText = ""

                        AppIcon {
                            anchors.centerIn: parent
                            name: "close"
                            size: 18
                            color: pathField.palette.windowText
                        }
                    }
                }
            }
            ListView {
                id: hopList

                objectName: "hopList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                bottomMargin: 88
                model: screenState.hops

                delegate: ItemDelegate {
                    id: hopRow

                    required property var modelData

                    objectName: "hopRow"
                    focusPolicy: Qt.TabFocus
                    width: hopList.width
                    padding: 12
                    leftPadding: 16
                    rightPadding: hopMenu.width + 8
                    onClicked: screenState.hopPressed(hopRow.modelData.index)

                    CustomPopupMenu {
                        id: hopMenu

                        readonly property TextMenuItem removeEntry: TextMenuItem {
                            title: "Remove from Path"
                            onTapped: screenState.removeHop(hopRow.modelData.index)
                        }

                        objectName: "hopMenu"
                        anchors.right: parent.right
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        iconColour: hopRow.palette.windowText
                        items: [hopMenu.removeEntry]
                    }

                    contentItem: RowLayout {
                        spacing: 16

                        Rectangle {
                            implicitWidth: 40
                            implicitHeight: 40
                            radius: 20
                            color: "#9e9e9e"

                            Label {
                                objectName: "hopByte"
                                anchors.centerIn: parent
                                text: hopRow.modelData.hopHex
                                color: "white"
                                font.pixelSize: 15
                                font.bold: true
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2

                            Label {
                                objectName: "hopTitle"
                                Layout.fillWidth: true
                                text: OneLine.of(hopRow.modelData.title)
                                textFormat: Text.PlainText
                                font.pixelSize: 16
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "hopSubtitle"
                                Layout.fillWidth: true
                                text: hopRow.modelData.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                opacity: 0.7
                            }
                        }
                    }
                }

                ScrollBar.vertical: ScrollBar {}
            }
        }
    }

    FloatingActionButton {
        objectName: "addRepeatersButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        onClicked: screenState.addPressed()

        Label {
            anchors.centerIn: parent
            text: "+"
            color: "white"
            font.pixelSize: 28
        }
    }
}
