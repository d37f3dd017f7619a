import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A checkbox option with its explanation; the owner decides what a tap does and what it shows.
ItemDelegate {
    id: root

    property string title: ""
    property string subtitle: ""
    // What the box shows; a tap only asks for the change.
    property bool ticked: false

    signal changeAsked()

    Layout.fillWidth: true
    onClicked: root.changeAsked()

    contentItem: RowLayout {
        spacing: 12

        CheckBox {
            objectName: "optionCheckBox"
            Layout.alignment: Qt.AlignTop
            checked: root.ticked
            // The state decides; a click only asks it.
            nextCheckState: () => checkState
            onClicked: root.changeAsked()
        }
        OptionTexts {
            title: root.title
            subtitle: root.subtitle
        }
    }
}
