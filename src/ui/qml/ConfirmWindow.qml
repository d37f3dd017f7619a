import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quorvane.Ui

// The confirm question as a window of its own, centred over the main window in its colours, with
// its title both on the title bar and inside (a window without a window manager has no title bar).
ApplicationWindow {
    id: dialog

    // Closing the window by any other way than the confirm button answers no.
    property bool answered: false

    visible: DialogHost.confirmVisible
    title: DialogHost.confirmTitle
    flags: Qt.Dialog
    modality: Qt.ApplicationModal
    width: 360
    height: Math.max(160, body.implicitHeight + 40)

    Component.onCompleted: WindowPlacement.keepCentred(dialog)

    // A raised surface with an edge of its own: without a window manager's frame the question would
    // read as printed over the page behind it.
    background: Rectangle {
        color: dialog.Material.dialogColor
        border.width: 1
        border.color: AppColours.divider
    }

    // Without a window manager nothing hands the keyboard back to the main window once the question goes.
    onVisibleChanged: {
        if (visible)
            answered = false
        else if (transientParent)
            transientParent.requestActivate()
    }
    onClosing: if (!answered) DialogHost.answerConfirm(false)

    // Escape and the mouse's back button are the back action here too: they answer no.
    Shortcut {
        sequence: "Esc"
        onActivated: NavigationHost.escapeBack()
    }
    WindowInputWatcher {
        window: dialog
    }
    FocusRing {
        focusItem: dialog.activeFocusItem
    }

    function answer(confirmed) {
        answered = true
        DialogHost.answerConfirm(confirmed)
    }

    ColumnLayout {
        id: body

        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        Label {
            objectName: "confirmTitle"
            Layout.fillWidth: true
            text: DialogHost.confirmTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.bold: true
        }
        Label {
            objectName: "confirmText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: DialogHost.confirmText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            Button {
                objectName: "cancelButton"
                text: DialogHost.cancelButtonText
                flat: true
                onClicked: dialog.answer(false)
            }
            Button {
                objectName: "confirmButton"
                text: DialogHost.confirmButtonText
                highlighted: true
                Material.accent: AppColours.accentFill
                onClicked: dialog.answer(true)
            }
        }
    }
}
