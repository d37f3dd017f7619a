import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The information and text-input dialogs over the current screen; a tap outside answers Cancel.
Dialog {
    id: dialog

    readonly property bool isText: DialogHost.dialogKind === "text"
    property bool answered: false
    // Made by the first dialog: it opens once made, so that it opens as any later one does.
    property bool made: false

    parent: Overlay.overlay
    // Centred on whole pixels: a half-pixel place draws its edges as steps.
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: Math.min(parent ? parent.width - 48 : 360, 400)
    modal: true
    visible: made && DialogHost.dialogKind !== ""
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    title: DialogHost.dialogTitle
    font.pixelSize: 20

    onAboutToShow: {
        answered = false
        if (isText) {
            input.text = DialogHost.dialogText
            input.selectAll()
            input.forceActiveFocus()
        }
    }
    Component.onCompleted: made = true
    onClosed: if (!answered) DialogHost.closeDialog(false, "")

    function finish(accepted) {
        answered = true
        DialogHost.closeDialog(accepted, input.text)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(infoText.implicitHeight, 300)
            visible: !dialog.isText

            Label {
                id: infoText

                objectName: "infoDialogText"
                width: dialog.availableWidth
                text: dialog.isText ? "" : DialogHost.dialogText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 14
            }
        }
        TextField {
            id: input

            objectName: "textInputField"
            Layout.fillWidth: true
            visible: dialog.isText
            placeholderText: DialogHost.dialogHint
            inputMethodHints: DialogHost.dialogNumberKeyboard ? Qt.ImhDigitsOnly : Qt.ImhNone
            font.pixelSize: 14
            onAccepted: dialog.finish(true)
        }
    }

    // The style's own header reads its text as rich text; a title may be a radio's name. A long one
    // wraps: a narrow window cuts none of it.
    header: Label {
        objectName: "infoDialogTitle"
        text: dialog.title
        visible: dialog.title !== ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        padding: 24
        bottomPadding: 0
        font.bold: true
        font.pixelSize: 20
    }

    Overlay.modal: Rectangle {
        color: AppColours.modalDim
    }

    // A row of its own: a button box keeps the room of a hidden button, which pushed "Dismiss" inwards.
    footer: Item {
        implicitHeight: buttons.implicitHeight + 16

        RowLayout {
            id: buttons

            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Button {
                objectName: "dialogCancelButton"
                text: dialog.isText ? "Cancel" : "Dismiss"
                flat: true
                // The dialog's 20 is its title's; its buttons are the style's size.
                font.pixelSize: 14
                onClicked: dialog.isText ? dialog.finish(false) : dialog.finish(true)
            }
            Button {
                objectName: "dialogOkButton"
                text: "OK"
                flat: true
                font.pixelSize: 14
                visible: dialog.isText
                onClicked: dialog.finish(true)
            }
        }
    }
}
