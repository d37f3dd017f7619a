pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// The version, credits, change log and the project's links; the icon is the door to developer mode.
Page {
    id: page

    readonly property AboutScreenState state: screenState

    objectName: "aboutScreen"
    Component.onCompleted: screenState.loadAppInfo()

    AboutScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: "About"
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Flickable {
            id: flick

            objectName: "aboutFlick"
            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 48
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: column

                x: 16
                y: 24
                width: flick.width - 32
                spacing: 8

                Item {
                    objectName: "aboutIcon"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 112
                    implicitHeight: 112

                    Image {
                        anchors.fill: parent
                        source: "qrc:/assets/images/icon.png"
                        sourceSize.width: 224
                        sourceSize.height: 224
                        fillMode: Image.PreserveAspectFit
                        smooth: true
                        mipmap: true
                    }
                    // Rounded corners without a shader: a ring in the page's colour whose inner edge
                    // is a rounded rectangle covers the picture's corners.
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -24
                        radius: 48
                        color: "transparent"
                        border.width: 24
                        border.color: page.Material.backgroundColor
                    }
                    TapHandler {
                        onTapped: screenState.tap()
                        onLongPressed: screenState.longPress()
                    }
                }
                Label {
                    objectName: "versionLine"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    horizontalAlignment: Text.AlignHCenter
                    text: screenState.versionLine
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.weight: 700
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Application by the Quorvane app developers"
                    opacity: 0.8
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Radio firmware by the Quorvane firmware developers"
                    opacity: 0.8
                }
                Button {
                    objectName: "viewChangeLogButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 4
                    flat: true
                    onClicked: screenState.viewChangeLogPressed()

                    contentItem: RowLayout {
                        spacing: 8

                        AppIcon {
                            name: "history"
                            size: 20
                            color: page.palette.windowText
                        }
                        Label {
                            text: "View Change Log"
                            font.pixelSize: 15
                        }
                    }
                }
                Repeater {
                    model: screenState.items

                    delegate: ColumnLayout {
                        id: entry

                        required property var modelData
                        required property int index
                        readonly property bool isHeading: modelData.kind === "heading"

                        Layout.fillWidth: true
                        spacing: 0

                        ListViewHeaderWidget {
                            objectName: "aboutHeading"
                            Layout.fillWidth: true
                            Layout.topMargin: 8
                            visible: entry.isHeading
                            margin: 4
                            title: entry.modelData.title
                        }
                        BottomSheetActionCard {
                            objectName: "aboutCard"
                            Layout.fillWidth: true
                            visible: !entry.isHeading
                            iconName: entry.modelData.iconName
                            title: entry.modelData.title
                            subtitle: entry.modelData.subtitle
                            onActivated: screenState.itemPressed(entry.index)
                        }
                    }
                }
            }
        }
    }
}
