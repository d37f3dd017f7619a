pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The login to a repeater, room server or sensor: the password, whether to remember it, and the
// login button with its path choices on a long press.
Page {
    id: page

    property alias openingToken: screenState.openingToken
    readonly property RemoteLoginScreenState state: screenState

    objectName: "remoteLoginScreen"

    RemoteLoginScreenState {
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
                objectName: "loginTitle"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                title: screenState.title
                subtitle: screenState.subtitle
            }
            CustomPopupMenu {
                id: menu

                readonly property TextMenuItem detailsEntry: TextMenuItem {
                    iconName: "person"
                    title: "Details"
                    onTapped: screenState.detailsPressed()
                }
                readonly property TextMenuItem setPathEntry: TextMenuItem {
                    iconName: "route"
                    title: "Set Path"
                    onTapped: screenState.setPathPressed()
                }
                readonly property TextMenuItem resetEntry: TextMenuItem {
                    iconName: "close"
                    title: "Reset Path"
                    onTapped: screenState.resetPathPressed()
                }
                readonly property TextMenuItem offlineEntry: TextMenuItem {
                    iconName: "cloud_off"
                    title: "View Messages Offline"
                    onTapped: screenState.viewOfflinePressed()
                }

                objectName: "loginMenu"
                items: screenState.isRoom ? [menu.detailsEntry, menu.setPathEntry, menu.resetEntry, menu.offlineEntry]
                                          : [menu.detailsEntry, menu.setPathEntry, menu.resetEntry]
            }
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Flickable {
            anchors.fill: parent
            contentWidth: width
            contentHeight: body.implicitHeight + 32
            clip: true

            ColumnLayout {
                id: body

                x: (parent.width - width) / 2
                y: 16
                width: Math.min(300, page.width - 32)
                spacing: 12

                AppIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: screenState.iconName
                    size: 56
                    color: page.palette.windowText
                }
                Label {
                    objectName: "loginHeading"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: screenState.heading
                    font.bold: true
                    font.pixelSize: 16
                }
                Label {
                    objectName: "loginPrompt"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: screenState.prompt
                }
                FieldLabel {
                    text: "Password"
                }
                TextField {
                    id: passwordField

                    objectName: "passwordField"
                    Layout.fillWidth: true
                    placeholderText: "Password"
                    leftPadding: 44
                    rightPadding: 44
                    echoMode: screenState.showPassword ? TextInput.Normal : TextInput.Password
                    passwordCharacter: "•"
                    text: screenState.password
                    onTextEdited: screenState.password = text
                    onAccepted: FocusUtil.dismissKeyboard(passwordField)

                    AppIcon {
                        anchors.left: parent.left
                        anchors.leftMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                        name: "lock"
                        size: 20
                        color: passwordField.palette.windowText
                    }
                    ToolButton {
                        objectName: "showPasswordButton"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                        onClicked: screenState.showPassword = !screenState.showPassword

                        AppIcon {
                            anchors.centerIn: parent
                            name: screenState.showPassword ? "visibility_off" : "visibility"
                            size: 20
                            color: passwordField.palette.windowText
                        }
                    }
                }
                ItemDelegate {
                    objectName: "rememberRow"
                    Layout.fillWidth: true
                    padding: 0
                    onClicked: screenState.remember = !screenState.remember

                    contentItem: RowLayout {
                        spacing: 4

                        CheckBox {
                            objectName: "rememberBox"
                            checked: screenState.remember
                            onToggled: screenState.remember = checked
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "Remember Password?"
                        }
                    }
                }
                ProgressButton {
                    objectName: "loginButton"
                    Layout.fillWidth: true
                    busy: screenState.busy
                    label: screenState.loginLabel
                    onPressAction: {
                        FocusUtil.dismissKeyboard(page)
                        screenState.loginPressed(RemoteLoginScreenState.Current)
                    }
                    onLongPressStart: {
                        FocusUtil.dismissKeyboard(page)
                        pathMenu.popup()
                    }
                }
                Label {
                    objectName: "loginHint"
                    Layout.fillWidth: true
                    visible: text !== ""
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: screenState.hint
                    font.pixelSize: 12
                    opacity: 0.7
                }
            }
        }
    }

    AppMenu {
        id: pathMenu

        objectName: "loginPathMenu"

        Repeater {
            model: [
                { title: "Log In", subtitle: "Log in via current path.", path: RemoteLoginScreenState.Current, icon: "lock" },
                { title: "Log In • Direct", subtitle: screenState.directSubtitle, path: RemoteLoginScreenState.Direct, icon: "route" },
                { title: "Log In • Flood", subtitle: "Log in via all repeaters.", path: RemoteLoginScreenState.Flood, icon: "wifi" }
            ]

            delegate: AppMenuItem {
                id: pathEntry

                required property var modelData

                objectName: "loginPathEntry"
                height: 56
                onPicked: screenState.loginPressed(modelData.path)

                contentItem: RowLayout {
                    spacing: 12

                    AppIcon {
                        name: pathEntry.modelData.icon
                        size: 20
                        color: pathEntry.palette.windowText
                    }
                    // Texts that fill the column: a column only as wide as its widest text would leave
                    // the rest of a wider menu to the icon, and move the shorter entries' texts right.
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0

                        Label {
                            objectName: "loginPathTitle"
                            Layout.fillWidth: true
                            text: OneLine.of(pathEntry.modelData.title)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 14
                        }
                        Label {
                            Layout.fillWidth: true
                            text: pathEntry.modelData.subtitle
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
