import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// One choice of a group, with its explanation; selected as the owner says.
ItemDelegate {
    id: root

    property string title: ""
    property string subtitle: ""
    property bool selected: false

    signal chosen()

    Layout.fillWidth: true
    onClicked: root.chosen()

    contentItem: RowLayout {
        spacing: 12

        RadioButton {
            objectName: "optionRadio"
            Layout.alignment: Qt.AlignTop
            autoExclusive: false
            checked: root.selected
            onClicked: {
                root.chosen()
                checked = Qt.binding(() => root.selected)
            }
        }
        OptionTexts {
            title: root.title
            subtitle: root.subtitle
        }
    }
}
