pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// Every packet the radio reports hearing, oldest at the top; the list follows new packets while it is
// at its end.
Page {
    id: page

    readonly property RxLogScreenState state: screenState
    // The list follows new packets until the user moves it short of the end (wheel, drag, scroll bar,
    // keys), and again once it reaches the end by any means. The list's own corrections (estimated
    // row heights becoming real ones) are no move of the user's and never stop the following.
    property bool pinnedToEnd: true
    // A follow of the end is pending or under way.
    readonly property bool scrolling: scrollTimer.running || scrollAnimation.running
    // The page itself is moving the list, so the move says nothing of where the user wants to be.
    property bool positioning: false
    // A key is moving the list.
    property bool keyMoving: false
    readonly property bool userMoving: logList.moving || scrollBar.pressed || page.keyMoving
    // Up and Down move the view by this much.
    readonly property real keyStep: 48

    objectName: "rxLogScreen"

    RxLogScreenState {
        id: screenState

        // Started before the rows change, so the height change on the way waits for the animation.
        onEntriesAboutToChange: {
            if (logList.count === 0 || page.pinnedToEnd)
                page.scrollToBottom()
        }
    }

    function scrollToBottom() {
        page.pinnedToEnd = true
        scrollTimer.restart()
    }

    // Rows settling their heights while the list should show its end: back to the end.
    function keepEnd() {
        if (page.pinnedToEnd && !page.scrolling && !page.userMoving && logList.count > 0 && !logList.atYEnd)
            page.positionAtEnd()
    }

    function positionAtEnd() {
        page.positioning = true
        logList.positionViewAtEnd()
        page.positioning = false
    }

    // Only the user's moves decide where the list stays; the end reached by any means is followed.
    function followMove() {
        if (page.positioning || page.scrolling)
            return
        if (logList.atYEnd)
            page.pinnedToEnd = true
        else if (page.userMoving)
            page.pinnedToEnd = false
    }

    // The user takes the list: a follow on its way gives way.
    function yieldToUser() {
        scrollTimer.stop()
        scrollAnimation.stop()
    }

    // The user let go: still at the end (packets may have come meanwhile), the list follows on.
    function userMoveEnded() {
        if (page.pinnedToEnd && !logList.atYEnd)
            page.scrollToBottom()
    }

    // From where the view is, never from a current row.
    function moveByKey(key) {
        const first = logList.originY
        const last = Math.max(first, logList.originY + logList.contentHeight - logList.height)
        let target
        switch (key) {
        case Qt.Key_Up: target = logList.contentY - page.keyStep; break
        case Qt.Key_Down: target = logList.contentY + page.keyStep; break
        case Qt.Key_PageUp: target = logList.contentY - logList.height; break
        case Qt.Key_PageDown: target = logList.contentY + logList.height; break
        case Qt.Key_Home: target = first; break
        case Qt.Key_End: target = last; break
        default: return false
        }
        page.yieldToUser()
        page.keyMoving = true
        if (target >= last) {
            // Rows brought into view settle a frame later: the pin keeps the end.
            page.pinnedToEnd = true
            page.positionAtEnd()
        } else {
            if (target <= first)
                logList.positionViewAtBeginning()
            else
                logList.contentY = target
            page.pinnedToEnd = logList.atYEnd
        }
        page.keyMoving = false
        return true
    }

    // After the new row is in the model, so it has its place.
    Timer {
        id: scrollTimer

        interval: 0
        onTriggered: {
            // A user still moving the list is followed once the move ends.
            if (logList.count === 0 || page.userMoving)
                return
            page.positioning = true
            logList.forceLayout()
            scrollAnimation.stop()
            scrollAnimation.to = Math.max(logList.originY, logList.originY + logList.contentHeight - logList.height)
            scrollAnimation.start()
            page.positioning = false
        }
    }

    Component.onCompleted: page.scrollToBottom()
    StackView.onActivated: logList.forceActiveFocus()

    header: ScreenAppBar {
        title: "Rx Log"
        subtitle: screenState.subtitle

        ToolButton {
            objectName: "clearRxLogButton"
            onClicked: screenState.clearPressed()

            AppIcon {
                anchors.centerIn: parent
                name: "delete"
            }
        }
        CustomPopupMenu {
            objectName: "rxLogMenu"
            items: [
                TextMenuItem { title: "Copy Log"; iconName: "copy"; onTapped: screenState.copyPressed() },
                TextMenuItem { title: "Save Log"; iconName: "download"; onTapped: screenState.savePressed() }
            ]
        }
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            InfoBannerWidget {
                objectName: "rxLogDisconnected"
                Layout.fillWidth: true
                visible: !screenState.connected
                colour: "#F44336"
                text: "Device disconnected. Not updating."
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListView {
                    id: logList

                    objectName: "rxLogList"
                    anchors.fill: parent
                    visible: screenState.count > 0
                    clip: true
                    model: screenState.model
                    boundsBehavior: Flickable.StopAtBounds
                    // The keys move the view, never a current row.
                    keyNavigationEnabled: false
                    currentIndex: -1
                    ScrollBar.vertical: ScrollBar {
                        id: scrollBar

                        objectName: "rxLogScrollBar"
                        onPressedChanged: {
                            if (pressed)
                                page.yieldToUser()
                            else
                                page.userMoveEnded()
                        }
                    }
                    Keys.onPressed: event => {
                        if (event.modifiers === Qt.NoModifier && page.moveByKey(event.key))
                            event.accepted = true
                    }
                    onVisibleChanged: if (visible && page.StackView.status === StackView.Active) forceActiveFocus()
                    onMovementStarted: page.yieldToUser()
                    onMovementEnded: page.userMoveEnded()
                    onContentYChanged: page.followMove()
                    onContentHeightChanged: page.keepEnd()
                    onOriginYChanged: page.keepEnd()
                    onHeightChanged: page.keepEnd()

                    NumberAnimation {
                        id: scrollAnimation

                        target: logList
                        property: "contentY"
                        duration: 200
                        easing.type: Easing.InOutQuad
                        // Row heights are estimated until built: land exactly on the end.
                        onFinished: page.positionAtEnd()
                    }

                    delegate: ItemDelegate {
                        id: row

                        required property int index
                        required property string chipLetter
                        required property string chipColour
                        required property string rowTitle
                        required property string subtitle
                        required property string rawHex
                        required property real snr
                        required property bool expanded

                        objectName: "rxLogRow"
                        focusPolicy: Qt.TabFocus
                        // A row Tab brings into view holds the list there, as the user's own move does.
                        onVisualFocusChanged: if (visualFocus) page.pinnedToEnd = logList.atYEnd
                        width: ListView.view.width
                        padding: 0
                        onClicked: screenState.model.setExpanded(row.index, !row.expanded)

                        contentItem: ColumnLayout {
                            spacing: 0

                            RowLayout {
                                Layout.fillWidth: true
                                Layout.leftMargin: 12
                                Layout.rightMargin: 8
                                Layout.topMargin: 8
                                Layout.bottomMargin: 8
                                spacing: 12

                                Rectangle {
                                    objectName: "rxLogRouteChip"
                                    Layout.alignment: Qt.AlignTop
                                    Layout.topMargin: 2
                                    width: 20
                                    height: 20
                                    radius: 3
                                    color: row.chipColour

                                    Text {
                                        anchors.centerIn: parent
                                        text: row.chipLetter
                                        textFormat: Text.PlainText
                                        color: "white"
                                        font.bold: true
                                        font.pixelSize: 12
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2

                                    Label {
                                        objectName: "rxLogRowTitle"
                                        Layout.fillWidth: true
                                        text: OneLine.of(row.rowTitle)
                                        textFormat: Text.PlainText
                                        elide: Text.ElideRight
                                        font.pixelSize: 15
                                        font.bold: true
                                    }
                                    Label {
                                        objectName: "rxLogRowSubtitle"
                                        Layout.fillWidth: true
                                        text: row.subtitle
                                        textFormat: Text.PlainText
                                        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                        font.pixelSize: 12
                                        opacity: 0.8
                                    }
                                }
                                SnrSignalBar {
                                    Layout.alignment: Qt.AlignVCenter
                                    snr: row.snr
                                    showLabel: true
                                }
                            }
                            TextArea {
                                objectName: "rxLogRawHex"
                                Layout.fillWidth: true
                                Layout.leftMargin: 12
                                Layout.rightMargin: 12
                                Layout.bottomMargin: 8
                                visible: row.expanded
                                readOnly: true
                                text: row.rawHex
                                textFormat: TextEdit.PlainText
                                wrapMode: TextEdit.WrapAnywhere
                                font.family: "monospace"
                                font.pixelSize: 12
                                leftPadding: 8
                                rightPadding: 48
                                topPadding: 24
                                background: Rectangle {
                                    radius: 4
                                    color: Material.theme === Material.Dark ? "#2a2a2a" : "#eeeeee"
                                }

                                Label {
                                    x: 12
                                    y: 4
                                    text: "Raw Packet Hex"
                                    font.pixelSize: 11
                                    opacity: 0.7
                                }
                                ToolButton {
                                    objectName: "rxLogCopyHex"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                                    onClicked: screenState.copyHexPressed(row.index)

                                    AppIcon {
                                        anchors.centerIn: parent
                                        name: "copy"
                                        color: page.palette.windowText
                                        size: 20
                                    }
                                }
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                height: 1
                                color: AppColours.divider
                            }
                        }
                    }
                }
                EmptyStateActionWidget {
                    objectName: "rxLogEmpty"
                    anchors.fill: parent
                    visible: screenState.count === 0
                    iconName: "sensors"
                    title: "No Packet Logs"
                    message: "App must be connected to companion to receive packets. Only 500 recent packets are shown. Logs are cleared when the app restarts."
                }
            }
        }
    }
}
