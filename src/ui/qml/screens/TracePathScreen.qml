pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A trace along hop bytes that the user writes or picks, with every link's SNR of the round trip.
Page {
    id: page

    readonly property TracePathScreenState state: screenState

    objectName: "tracePathScreen"

    TracePathScreenState {
        id: screenState

        onKeyboardDismissRequested: FocusUtil.dismissKeyboard(page)
        onSelectionClearRequested: pathField.deselect()
    }

    header: ScreenAppBar {
        title: "Trace Path"
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            InfoBannerWidget {
                objectName: "tracePathBanner"
                Layout.fillWidth: true
                text: "Select repeaters to trace. You must be able to hear the last repeater directly."
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.topMargin: 12
                text: "Path"
                font.pixelSize: 12
                opacity: 0.7
            }
            IconField {
                id: pathField

                objectName: "tracePathField"
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                iconName: "route"
                placeholderText: "e.g: f2,d2,c3"
                rightPadding: clearButton.width + 8
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                text: screenState.pathText
                onTextEdited: screenState.pathText = text
                onAccepted: pathField.nextItemInFocusChain().forceActiveFocus()

                ToolButton {
                    id: clearButton

                    objectName: "clearTracePathButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: (parent.topPadding - parent.bottomPadding) / 2
                    onClicked: screenState.clearPressed()

                    AppIcon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 18
                        color: pathField.palette.windowText
                    }
                }
            }
            ProgressButton {
                objectName: "runTraceButton"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.topMargin: 12
                Layout.bottomMargin: 8
                label: "Run Trace"
                busy: screenState.busy
                onPressAction: screenState.tracePressed()
                onLongPressStart: screenState.cancelPressed()
            }
            Flickable {
                objectName: "traceResultList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: screenState.hasResult
                contentWidth: width
                contentHeight: rows.implicitHeight + 88
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                ColumnLayout {
                    id: rows

                    width: parent.width
                    spacing: 0

                    TraceRow {
                        objectName: "traceOwnRow"
                        title: screenState.ownTitle
                        subtitle: "Started the trace"
                        secondLine: "\u2193 " + screenState.ownSnrText
                        linkSnr: screenState.ownSnr
                        showDivider: true

                        TraceAvatar {
                            iconName: "person"
                        }
                    }
                    Repeater {
                        model: screenState.hops

                        delegate: TraceRow {
                            id: hopRow

                            required property int index
                            required property string hashText
                            required property string rowTitle
                            required property string hopText
                            required property string snrText
                            required property real snr

                            objectName: "traceHopRow"
                            title: rowTitle
                            subtitle: hopText
                            secondLine: "\u2193 " + snrText
                            linkSnr: hopRow.snr
                            onClicked: screenState.openHop(hopRow.index)

                            HashAvatar {
                                radius: 18
                                implicitWidth: 36
                                implicitHeight: 36
                                hashText: hopRow.hashText
                            }
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 0.75
                        color: AppColours.divider
                    }
                    AvatarListRow {
                        objectName: "traceEndRow"
                        Layout.fillWidth: true
                        title: screenState.ownTitle
                        subtitle: "Received trace response"
                        secondLine: screenState.durationText

                        TraceAvatar {
                            iconName: "check"
                        }
                    }
                }
            }
            Item {
                Layout.fillHeight: true
                visible: !screenState.hasResult
            }
        }
    }

    FloatingActionButton {
        objectName: "addTraceRepeatersButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        onClicked: screenState.addPressed()

        AppIcon {
            anchors.centerIn: parent
            name: "add"
        }
    }

    // A node of the trace; its SNR (the link to the next node) under a downward arrow and as a bar.
    component TraceRow: AvatarListRow {
        id: traceRow

        property real linkSnr: 0

        Layout.fillWidth: true
        trailing: [
            SnrSignalBar {
                snr: traceRow.linkSnr
            }
        ]
    }
    component TraceAvatar: Rectangle {
        id: traceAvatar

        property string iconName: ""

        implicitWidth: 36
        implicitHeight: 36
        radius: 18
        color: "#607E8C"

        AppIcon {
            anchors.centerIn: parent
            name: traceAvatar.iconName
            size: 20
        }
    }
}
