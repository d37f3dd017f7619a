import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// How messages are sent, confirmed and kept; the acknowledgements are the radio's and are sent at once.
Page {
    id: page

    objectName: "messageSettingsScreen"

    MessageSettingsScreenState {
        id: screenState
    }

    Component.onCompleted: screenState.start()

    header: ScreenAppBar {
        title: "Message Settings"
    }

    OptionsBody {
        anchors.fill: parent
        loading: screenState.isLoading

        OptionCheckRow {
            objectName: "autoRetryRow"
            title: "Auto Retry"
            subtitle: "If a direct message fails to send, it will retry up to a maximum of 5 attempts for a direct path or 3 attempts when flooding."
            ticked: screenState.checked[0] === true
            onChangeAsked: screenState.togglePressed(0)
        }
        OptionCheckRow {
            objectName: "autoResetPathRow"
            title: "Auto Reset Path"
            subtitle: "If auto retry is enabled, and a direct message keeps failing to send, the last retry will reset the path and send it as a flood message instead."
            ticked: screenState.checked[1] === true
            onChangeAsked: screenState.togglePressed(1)
        }
        // Not a tap target: the drop-down below is.
        OptionTexts {
            Layout.margins: 12
            title: "Direct Message Acks"
            subtitle: "When you receive a direct message, your companion sends an ack to the sender. If it's lost, the sender may see the message as failed. Sending multiple acks improves reliability of delivery reports, but adds network congestion."
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            text: "Direct Message Acks"
            font.pixelSize: 12
            opacity: 0.7
        }
        ComboBox {
            id: acksBox

            objectName: "acksBox"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            model: screenState.ackLabels
            currentIndex: screenState.ackIndex
            onActivated: index => {
                screenState.ackPicked(index)
                // Shows what the radio holds until it has taken the new value.
                acksBox.currentIndex = Qt.binding(() => screenState.ackIndex)
            }
        }
        OptionCheckRow {
            objectName: "markDeliveredRow"
            title: "Mark Delivered Faster"
            subtitle: "When enabled, outgoing messages will show as delivered as soon as an ack is heard. Normally, acks must pass through all intended repeaters before marking delivered, but this setting skips the wait and marks the message as delivered earlier."
            ticked: screenState.checked[2] === true
            onChangeAsked: screenState.togglePressed(2)
        }
        OptionCheckRow {
            objectName: "saveDraftsRow"
            title: "Save Draft Messages"
            subtitle: "When enabled, messages you haven't sent will be saved when you navigate away from a conversation and will be restored when you come back."
            ticked: screenState.checked[3] === true
            onChangeAsked: screenState.togglePressed(3)
        }
        OptionCheckRow {
            objectName: "channelHopsRow"
            title: "Show Channel Message Hops"
            subtitle: "When enabled, hop count will be shown underneath channel messages."
            ticked: screenState.checked[4] === true
            onChangeAsked: screenState.togglePressed(4)
        }
    }
}
