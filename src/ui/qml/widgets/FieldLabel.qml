import QtQuick.Controls
import QtQuick.Layouts

// The label above a field: Material's placeholder does not float, so it goes once the field holds text.
Label {
    Layout.fillWidth: true
    Layout.bottomMargin: -6
    font.pixelSize: 12
    opacity: 0.7
}
