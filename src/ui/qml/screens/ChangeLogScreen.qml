import QtQuick
import QtQuick.Controls
import Quorvane.Ui

// The shipped change log; its links are not followed and it shows no pictures.
Page {
    id: page

    readonly property ChangeLogScreenState state: screenState

    objectName: "changeLogScreen"
    Component.onCompleted: screenState.loadChangeLog()

    ChangeLogScreenState {
        id: screenState
    }

    header: ScreenAppBar {
        title: "Change Log"
    }

    AutoDismissKeyboard {
        anchors.fill: parent

        Flickable {
            id: flick

            objectName: "changeLogFlick"
            anchors.fill: parent
            contentWidth: width
            contentHeight: changeLogText.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            Text {
                id: changeLogText

                objectName: "changeLogText"
                x: 16
                y: 16
                width: flick.width - 32
                text: screenState.changeLogHtml
                textFormat: Text.RichText
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: page.palette.windowText
            }
        }
    }
}
