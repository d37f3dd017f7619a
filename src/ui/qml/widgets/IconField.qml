import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quorvane.Ui

// A text input with a line icon in front of it.
TextField {
    id: field

    property string iconName: ""

    Layout.fillWidth: true
    leftPadding: iconName !== "" ? 36 : 12

    AppIcon {
        visible: field.iconName !== ""
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        // On the text's line: the style's bottom padding is the larger.
        anchors.verticalCenterOffset: (field.topPadding - field.bottomPadding) / 2
        name: field.iconName
        size: 20
        color: field.palette.placeholderText
    }
}
