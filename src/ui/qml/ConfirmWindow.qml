import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// The confirm question as a window of its own, with a title bar and two buttons.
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

    onVisibleChanged: if (visible) answered = false
    onClosing: if (!answered) DialogHost.answerConfirm(false)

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
                onClicked: dialog.answer(true)
            }
        }
    }
}
